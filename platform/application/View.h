#pragma once

#include "application/Rect.h"

#include <string>

namespace platform::application {

// A rectangular area of the user interface. This platform draws nothing; the
// view keeps its geometry and a name for diagnostics.
class View {
public:
    explicit View(Rect frame = {}, std::string name = {});
    virtual ~View() = default;

    Rect frame() const { return frame_; }
    void setFrame(Rect frame) { frame_ = frame; }
    const std::string& name() const { return name_; }

private:
    Rect frame_;
    std::string name_;
};

} // namespace platform::application
