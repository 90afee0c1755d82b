#pragma once

#include "application/Rect.h"

#include <memory>

namespace platform::application {

// The device screen. This platform has one, with fixed portrait bounds in points.
class Screen {
public:
    explicit Screen(Rect bounds);

    static std::shared_ptr<const Screen> mainScreen();
    static constexpr Rect defaultBounds{0, 0, 390, 844};

    Rect bounds() const { return bounds_; }

private:
    Rect bounds_;
};

} // namespace platform::application
