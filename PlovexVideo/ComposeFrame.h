#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/Bitmap.h"
#include "graphics/BitmapContext.h"
#include "graphics/ColorSpace.h"

namespace plovex {

// One placement of a frame, as drawn: the image index truncated toward zero and known to name a
// loaded image, the rectangle from the top-left corner, and the opacity clamped to 0...1.
struct Placement {
    std::size_t image = 0;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    double alpha = 1;
};

// The placements of a frame's numbers, in order: every whole group of six, except those whose
// index names none of `imageCount` images.
std::vector<Placement> readPlacements(const std::vector<double>& numbers, std::size_t imageCount);

// What composeFrame did: drew the whole frame; made no drawing context over the memory (nothing
// drawn); or stopped at a placement whose image could not give its pixels (`image`, its index).
struct ComposeResult {
    enum class Status { drawn, noContext, imageUnavailable };
    Status status = Status::drawn;
    std::size_t image = 0;

    bool drawn() const { return status == Status::drawn; }
};

// Draws one video frame into `base` (premultiplied BGRA rows of `bytesPerRow` bytes, top row
// first): opaque black, then every whole group of six numbers in `numbers` as a placement
// (image index, x, y, w, h, alpha) measured from the top-left corner, in order. Placements whose
// index names no image are skipped. Unless no context could be made, the context is handed to
// `contextOut` for the caller to release.
ComposeResult composeFrame(void* base, std::size_t bytesPerRow, std::int64_t width, std::int64_t height,
                           const std::shared_ptr<platform::graphics::ColorSpace>& colorSpace,
                           const std::vector<std::shared_ptr<const platform::graphics::Bitmap>>& images,
                           const std::vector<double>& numbers,
                           std::unique_ptr<platform::graphics::BitmapContext>& contextOut);

} // namespace plovex
