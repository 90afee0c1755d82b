#pragma once

#include "corevideo/PixelBuffer.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::corevideo {

// Hands out pixel buffers of one size and format and takes their memory back
// when the last reference to a buffer goes, keeping at most `maximumIdle`
// blocks for reuse. At most `maximumBuffers` buffers are out at a time.
// Buffers may outlive the pool.
class PixelBufferPool {
public:
    // nullptr for a zero size, an unsupported format or a size whose memory
    // cannot be addressed.
    static std::shared_ptr<PixelBufferPool>
    create(std::size_t width, std::size_t height, std::uint32_t pixelFormat = pixelFormat32BGRA,
           std::size_t maximumIdle = 4, std::size_t maximumBuffers = std::numeric_limits<std::size_t>::max());

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    std::uint32_t pixelFormatType() const { return pixelFormat_; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    std::size_t idleCount() const;
    std::size_t outstandingCount() const;

    Return createPixelBuffer(std::shared_ptr<PixelBuffer>& out);

private:
    struct Shelf {
        mutable std::mutex mutex;
        std::vector<PixelBuffer::Memory> idle;
        std::size_t maximumIdle = 0;
        std::size_t maximumBuffers = 0;
        std::size_t outstanding = 0;
    };

    PixelBufferPool(std::size_t width, std::size_t height, std::uint32_t pixelFormat, std::size_t bytesPerRow,
                    std::size_t maximumIdle, std::size_t maximumBuffers);

    std::size_t width_;
    std::size_t height_;
    std::uint32_t pixelFormat_;
    std::size_t bytesPerRow_;
    std::shared_ptr<Shelf> shelf_;
};

// Takes a buffer from `pool` into `out`; returnSuccess (0) and a buffer, or a
// failure status and no buffer.
Return createPixelBuffer(const std::shared_ptr<PixelBufferPool>& pool, std::shared_ptr<PixelBuffer>& out);

} // namespace platform::corevideo
