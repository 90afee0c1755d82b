#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "graphics/PixelStorage.h"

namespace platform::graphics {

namespace detail {
class DeferredPixels;
class SchedulePlan;
} // namespace detail

// Where the pixels of a deferred bitmap come from (a file, compressed bytes): asked again
// whenever pixels that were dropped are needed, from any thread.
class BitmapSource {
public:
    struct Pixels {
        std::size_t level = 0;
        PixelStorage pixels;
    };

    virtual ~BitmapSource() = default;

    // The pixels of directLevel(level) (see Bitmap::levelWidth), premultiplied BGRA of exactly
    // that level's size; the same level always gives the same pixels. Nothing when they can never
    // be made again (the file changed or went, the data does not decode). A failure that may pass
    // (out of memory, too many open files) throws instead, and the source is asked again later.
    virtual std::optional<Pixels> decode(std::size_t level) const = 0;

    // The level a decode for `level` makes directly: `level` itself, or a larger one that is then
    // halved. Every level with the same direct level is made from the same decoded pixels.
    virtual std::size_t directLevel(std::size_t /*level*/) const { return 0; }

    // Memory a decode for `level` takes while it runs beyond the pixels it returns: the
    // compressed bytes, a decoder's own buffers.
    virtual std::size_t decodeOverhead(std::size_t /*level*/) const { return 0; }
};

// An immutable image: premultiplied BGRA, 8 bits per component, sRGB, top row first, rows of
// exactly 4 x width bytes. It is drawn from a chain of levels, each half the size of the one
// before (box-filtered), so that drawing it much smaller stays cheap and free of aliasing.
// A bitmap made from pixels holds its whole chain from creation on. A deferred bitmap holds
// none: the shared BitmapCache decodes the levels it is asked for, from its source, and may
// drop them again. Safe to share between threads.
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
    // A bitmap whose pixels `source` decodes when they are needed; nullptr when a size is 0 or
    // the pixels could not be addressed.
    static std::shared_ptr<const Bitmap> createDeferred(std::size_t width, std::size_t height, bool opaque,
                                                        std::shared_ptr<const BitmapSource> source);

    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    std::size_t width() const { return levelWidth(0); }
    std::size_t height() const { return levelHeight(0); }
    std::size_t bytesPerRow() const { return width() * 4; }

    // True when every pixel has alpha 255.
    bool isOpaque() const { return opaque_; }

    // Level 0 is the image itself; the last level is 1 x 1.
    std::size_t levelCount() const { return sizes_.size(); }
    std::size_t levelWidth(std::size_t index) const { return sizes_.at(index).first; }
    std::size_t levelHeight(std::size_t index) const { return sizes_.at(index).second; }
    // The smallest level still at least as large as `width` x `height` (level 0 when none is).
    std::size_t levelIndexFor(double width, double height) const;

    // The pixels of a level, decoded first if need be; they stay valid while the pointer is
    // held. nullptr for an index past the last level, or when a deferred bitmap's source cannot
    // give them (for good, or for now even after a second try).
    std::shared_ptr<const Level> level(std::size_t index) const;
    // The level that serves drawing the bitmap into `width` x `height` pixels: sampling it
    // bilinearly then reduces by less than 2, which keeps fine detail from aliasing.
    std::shared_ptr<const Level> levelFor(double width, double height) const
    {
        return level(levelIndexFor(width, height));
    }

    // Halves a level: each pixel the rounded average of a 2 x 2 block (an odd last row or column
    // stands alone).
    static Level halve(const Level& level);
    // True when every pixel of premultiplied BGRA `pixels` has alpha 255.
    static bool allOpaque(const PixelStorage& pixels);

private:
    friend class detail::SchedulePlan;

    Bitmap() = default;
    bool setSizes(std::size_t width, std::size_t height);

    std::vector<std::pair<std::size_t, std::size_t>> sizes_;
    std::vector<std::shared_ptr<const Level>> levels_; // the whole chain, unless deferred
    std::shared_ptr<detail::DeferredPixels> deferred_;
    bool opaque_ = false;
};

} // namespace platform::graphics
