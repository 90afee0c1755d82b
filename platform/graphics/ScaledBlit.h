#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

// The code paths that do the pixel work. All of them give the same bytes; the fastest one the
// CPU supports is used unless one is asked for.
enum class PixelKernel { portable, ssse3, avx2 };

// The portable path, and whichever of the others this build and this CPU can run.
std::vector<PixelKernel> availablePixelKernels();
PixelKernel fastestPixelKernel();

// Bilinear sampling of `source` (edges extended) composited source-over at coverage mask8/255
// onto the columns [x0, x1) of a canvas. The column work is done once; rows are then drawn in
// any order, from any number of threads at once, as long as they draw different rows.
// Positions are computed in double precision per pixel, so any finite mapping is safe: negative
// and zero scales, and origins far from the source, included.
class ScaledBlit {
public:
    ScaledBlit(const PixelPlane& source, bool sourceOpaque, AxisMapping horizontal, AxisMapping vertical,
               std::int64_t x0, std::int64_t x1, unsigned mask8, PixelKernel kernel = fastestPixelKernel());

    // Draws the rows [y0, y1), which must lie inside the canvas.
    void drawRows(std::uint8_t* canvas, std::size_t canvasBytesPerRow, std::int64_t y0, std::int64_t y1) const;

    // A column's sample: the pair (index, index + 1) weighted 127 - weight : weight, and the same
    // with the coverage folded in, rest : next.
    struct Tap {
        std::int32_t index;
        std::int32_t rest;
        std::int32_t next;
        std::int32_t weight;
    };

private:
    PixelPlane source_;
    bool sourceOpaque_;
    AxisMapping vertical_;
    std::int64_t x0_;
    unsigned mask8_;
    PixelKernel kernel_;
    std::size_t firstColumn_ = 0;
    std::size_t columns_ = 0;
    std::vector<Tap> taps_;
    std::vector<std::uint8_t> pairWeights_; // 16 bytes per pair of columns, for the SIMD paths
};

// Draws the whole range with one ScaledBlit.
void blitScaled(std::uint8_t* canvas, std::size_t canvasBytesPerRow, const PixelPlane& source, bool sourceOpaque,
                AxisMapping horizontal, AxisMapping vertical, PixelRange range, unsigned mask8,
                PixelKernel kernel = fastestPixelKernel());

} // namespace platform::graphics
