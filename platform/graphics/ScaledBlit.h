#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::graphics {

// Premultiplied BGRA pixels, top row first.
struct PixelPlane {
    const std::uint8_t* pixels = nullptr;
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t bytesPerRow = 0;
};

// How destination pixels map to continuous source positions along one axis: pixel p (its
// centre at p + 0.5) samples the source at (p + 0.5 - origin) * scale.
struct AxisMapping {
    double origin = 0;
    double scale = 1;
};

// Destination pixels [x0, x1) x [y0, y1), all inside the canvas.
struct PixelRange {
    std::int64_t x0 = 0;
    std::int64_t y0 = 0;
    std::int64_t x1 = 0;
    std::int64_t y1 = 0;
};

// Bilinear-samples `source` (edges extended) into the range of the canvas and composites it
// source-over at coverage mask8/255. Positions are computed in double precision per pixel, so
// any finite mapping is safe.
void blitScaled(std::uint8_t* canvas, std::size_t canvasBytesPerRow, const PixelPlane& source, bool sourceOpaque,
                AxisMapping horizontal, AxisMapping vertical, PixelRange range, unsigned mask8);

} // namespace platform::graphics
