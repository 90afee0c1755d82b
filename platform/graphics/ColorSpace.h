#pragma once

#include <memory>

namespace platform::graphics {

// The device RGB colour space. Pixels drawn through a context are taken as sRGB.
class ColorSpace {
public:
    enum class Model { deviceRGB };

    static std::shared_ptr<ColorSpace> createDeviceRGB();

    Model model() const { return model_; }

private:
    explicit ColorSpace(Model model) : model_(model) {}

    Model model_;
};

} // namespace platform::graphics
