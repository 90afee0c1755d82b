/*
 * Implements pixel buffers whose memory is released with std::free and whose base address is
 * exposed only while a lock count is above zero, together with the sizing and allocation of
 * row-aligned BGRA memory.
 */
#include "corevideo/PixelBuffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace platform::corevideo {

void PixelBuffer::FreeMemory::operator()(std::byte* memory) const noexcept { std::free(memory); }

PixelBuffer::PixelBuffer(std::size_t width, std::size_t height, std::uint32_t pixelFormat, std::size_t bytesPerRow,
                         Memory memory)
    : width_(width), height_(height), pixelFormat_(pixelFormat), bytesPerRow_(bytesPerRow), memory_(std::move(memory))
{
}

Return PixelBuffer::lockBaseAddress(LockFlags)
{
    lockCount_.fetch_add(1, std::memory_order_acq_rel);
    return returnSuccess;
}

Return PixelBuffer::unlockBaseAddress(LockFlags)
{
    // The compare-exchange loop only decrements a positive count, so an unmatched unlock leaves it
    // at zero and reports returnNotLocked.
    int count = lockCount_.load(std::memory_order_acquire);
    while (count > 0) {
        if (lockCount_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) return returnSuccess;
    }
    return returnNotLocked;
}

void* PixelBuffer::baseAddress() const { return isLocked() ? memory_.get() : nullptr; }

PixelBuffer::Memory PixelBuffer::allocate(std::size_t bytesPerRow, std::size_t height)
{
    if (bytesPerRow == 0 || height == 0) return nullptr;
    // One spare aligned block at the end lets vectorised readers run past the last pixel.
    if (height > (std::numeric_limits<std::size_t>::max() - rowAlignment) / bytesPerRow) return nullptr;
    // A bytesPerRow from alignedBytesPerRow is a multiple of 64, which makes size one too, as
    // aligned_alloc requires.
    const std::size_t size = bytesPerRow * height + rowAlignment;
    Memory memory(static_cast<std::byte*>(std::aligned_alloc(rowAlignment, size)));
    if (memory) std::memset(memory.get(), 0, size);
    return memory;
}

std::size_t alignedBytesPerRow(std::size_t width)
{
    constexpr std::size_t limit = std::numeric_limits<std::size_t>::max() / 4 - rowAlignment;
    if (width == 0 || width > limit) return 0;
    // Rounds 4 bytes per pixel up to a multiple of 64: width 100 gives 400 and then 448. The limit
    // keeps width x 4 + 63 from overflowing.
    return (width * 4 + rowAlignment - 1) / rowAlignment * rowAlignment;
}

} // namespace platform::corevideo
