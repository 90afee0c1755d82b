#pragma once

namespace platform::graphics {

// A rectangle in drawing coordinates: one unit per pixel, origin at the bottom-left corner.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

} // namespace platform::graphics
