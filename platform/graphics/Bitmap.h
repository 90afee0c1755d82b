#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/PixelStorage.h"

namespace platform::graphics {

// An immutable decoded image: premultiplied BGRA, 8 bits per component, sRGB, top row first,
// rows of exactly 4 x width bytes. At creation it also builds a chain of levels, each half the
// size of the one before (box-filtered), so that drawing it much smaller stays cheap and free
// of aliasing. Safe to share between threads.
class Bitmap {
public:
    struct Level {
        std::size_t width = 0;
        std::size_t height = 0;
        PixelStorage pixels;

        std::size_t bytesPerRow() const { return width * 4; }
    };

    // Takes `pixels` as described above; nullptr when a size is 0 or the byte count does not
    // match width x height x 4.
    static std::shared_ptr<const Bitmap> create(std::size_t width, std::size_t height, PixelStorage pixels);
    static std::shared_ptr<const Bitmap> create(std::size_t width, std::size_t height,
                                                const std::vector<std::uint8_t>& pixels);

    std::size_t width() const { return levels_.front().width; }
    std::size_t height() const { return levels_.front().height; }
    std::size_t bytesPerRow() const { return levels_.front().bytesPerRow(); }
    const std::uint8_t* data() const { return levels_.front().pixels.data(); }

    // True when every pixel has alpha 255.
    bool isOpaque() const { return opaque_; }

    // Level 0 is the image itself; the last level is 1 x 1.
    std::size_t levelCount() const { return levels_.size(); }
    const Level& level(std::size_t index) const { return levels_.at(index); }

private:
    Bitmap() = default;

    std::vector<Level> levels_;
    bool opaque_ = false;
};

} // namespace platform::graphics
