#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::corevideo {

// Four-character code of 32-bit pixels stored blue, green, red, alpha.
inline constexpr std::uint32_t pixelFormat32BGRA = 0x42475241;

// Status of pixel-buffer operations; 0 is success.
using Return = std::int32_t;
inline constexpr Return returnSuccess = 0;
inline constexpr Return returnInvalidArgument = -6661;
inline constexpr Return returnAllocationFailed = -6662;
inline constexpr Return returnUnsupportedFormat = -6680;
inline constexpr Return returnNotLocked = -6690;
inline constexpr Return returnWouldExceedAllocationThreshold = -6689;

enum LockFlags : std::uint32_t {
    lockFlagsNone = 0, // read and write
    lockReadOnly = 1,
};

// Rows of a pixel buffer start on this boundary.
inline constexpr std::size_t rowAlignment = 64;

// One image of pixel memory. Its base address is handed out only between
// lockBaseAddress and the matching unlockBaseAddress.
class PixelBuffer {
public:
    struct FreeMemory {
        void operator()(std::byte* memory) const noexcept;
    };
    using Memory = std::unique_ptr<std::byte, FreeMemory>;

    PixelBuffer(std::size_t width, std::size_t height, std::uint32_t pixelFormat, std::size_t bytesPerRow,
                Memory memory);
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    std::uint32_t pixelFormatType() const { return pixelFormat_; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    std::size_t dataSize() const { return bytesPerRow_ * height_; }

    Return lockBaseAddress(LockFlags flags);
    Return unlockBaseAddress(LockFlags flags);
    bool isLocked() const { return lockCount_.load(std::memory_order_acquire) > 0; }
    // The pixel memory while the buffer is locked; nullptr otherwise.
    void* baseAddress() const;

    // Allocates zeroed, row-aligned memory for `height` rows of `bytesPerRow`.
    static Memory allocate(std::size_t bytesPerRow, std::size_t height);
    Memory releaseMemory() { return std::move(memory_); }

private:
    std::size_t width_;
    std::size_t height_;
    std::uint32_t pixelFormat_;
    std::size_t bytesPerRow_;
    Memory memory_;
    std::atomic<int> lockCount_{0};
};

// Bytes per row for a BGRA buffer of `width` pixels, or 0 when it overflows.
std::size_t alignedBytesPerRow(std::size_t width);

} // namespace platform::corevideo
