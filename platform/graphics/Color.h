#pragma once

namespace platform::graphics {

// A device RGB colour with straight (not premultiplied) components in 0...1.
struct Color {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    static constexpr Color black() { return Color{0, 0, 0, 1}; }
};

} // namespace platform::graphics
