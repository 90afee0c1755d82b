/*
 * Pools same-sized BGRA pixel buffers. Each buffer is a shared_ptr whose deleter returns its
 * memory to a Shelf, which counts the buffers handed out and keeps a bounded list of idle blocks.
 * The pool owns the Shelf through a shared_ptr while deleters hold only a weak_ptr, so a buffer
 * released after the pool is gone just frees its memory.
 */
#include "corevideo/PixelBufferPool.h"

#include <limits>
#include <new>
#include <utility>

namespace platform::corevideo {

std::shared_ptr<PixelBufferPool> PixelBufferPool::create(std::size_t width, std::size_t height,
                                                         std::uint32_t pixelFormat, std::size_t maximumIdle,
                                                         std::size_t maximumBuffers)
{
    if (pixelFormat != pixelFormat32BGRA || width == 0 || height == 0) return nullptr;
    const std::size_t bytesPerRow = alignedBytesPerRow(width);
    // Keeps the total bytes below half the size_t range, which also keeps allocate's own overflow
    // check from failing later.
    if (bytesPerRow == 0 || height > std::numeric_limits<std::size_t>::max() / 2 / bytesPerRow) return nullptr;
    // Uses new rather than make_shared, because the constructor is private.
    return std::shared_ptr<PixelBufferPool>(
        new PixelBufferPool(width, height, pixelFormat, bytesPerRow, maximumIdle, maximumBuffers));
}

PixelBufferPool::PixelBufferPool(std::size_t width, std::size_t height, std::uint32_t pixelFormat,
                                 std::size_t bytesPerRow, std::size_t maximumIdle, std::size_t maximumBuffers)
    : width_(width), height_(height), pixelFormat_(pixelFormat), bytesPerRow_(bytesPerRow),
      shelf_(std::make_shared<Shelf>())
{
    shelf_->maximumIdle = maximumIdle;
    shelf_->maximumBuffers = maximumBuffers;
}

std::size_t PixelBufferPool::outstandingCount() const
{
    std::lock_guard lock(shelf_->mutex);
    return shelf_->outstanding;
}

std::size_t PixelBufferPool::idleCount() const
{
    std::lock_guard lock(shelf_->mutex);
    return shelf_->idle.size();
}

Return PixelBufferPool::createPixelBuffer(std::shared_ptr<PixelBuffer>& out)
{
    out.reset();
    PixelBuffer::Memory memory;
    {
        std::lock_guard lock(shelf_->mutex);
        // The slot is counted before the lock is dropped, so concurrent callers cannot together
        // pass maximumBuffers; every failure below hands the slot back.
        if (shelf_->outstanding >= shelf_->maximumBuffers) return returnWouldExceedAllocationThreshold;
        ++shelf_->outstanding;
        if (!shelf_->idle.empty()) {
            memory = std::move(shelf_->idle.back());
            shelf_->idle.pop_back();
        }
    }
    std::weak_ptr<Shelf> weakShelf = shelf_;
    // Captures weakShelf by reference, which is fine because it is only called before this
    // function returns.
    auto giveBack = [&weakShelf] {
        if (const auto shelf = weakShelf.lock()) {
            std::lock_guard lock(shelf->mutex);
            --shelf->outstanding;
        }
    };
    // Allocates outside the lock, so a slow allocation does not hold up other callers or buffers
    // being returned.
    if (!memory) memory = PixelBuffer::allocate(bytesPerRow_, height_);
    if (!memory) {
        giveBack();
        return returnAllocationFailed;
    }

    try {
        auto* buffer = new PixelBuffer(width_, height_, pixelFormat_, bytesPerRow_, std::move(memory));
        // The deleter takes the memory out before deleting the buffer. If the Shelf still exists,
        // it frees the slot and keeps the block when fewer than maximumIdle are idle; otherwise
        // memoryBack frees the block when it goes out of scope.
        out = std::shared_ptr<PixelBuffer>(buffer, [weakShelf](PixelBuffer* released) {
            auto memoryBack = released->releaseMemory();
            delete released;
            if (const auto shelf = weakShelf.lock()) {
                std::lock_guard lock(shelf->mutex);
                --shelf->outstanding;
                if (shelf->idle.size() < shelf->maximumIdle) shelf->idle.push_back(std::move(memoryBack));
            }
        });
    } catch (const std::bad_alloc&) {
        // Still holding the memory means the buffer was never made, so its deleter never ran.
        if (memory) giveBack();
        return returnAllocationFailed;
    }
    return returnSuccess;
}

Return createPixelBuffer(const std::shared_ptr<PixelBufferPool>& pool, std::shared_ptr<PixelBuffer>& out)
{
    if (!pool) {
        out.reset();
        return returnInvalidArgument;
    }
    return pool->createPixelBuffer(out);
}

} // namespace platform::corevideo
