/*
 * Tests PixelBufferPool and PixelBuffer on several points: row sizes and alignment, refusal of
 * zero or overflowing sizes, and base-address access only under a lock, with nested locks counted.
 * They also cover the reuse of released buffers up to a bound, buffers that outlive their pool or
 * cross threads, and a cap on buffers handed out. The fourth argument to create bounds how many
 * released buffers stay idle, and the fifth caps how many are outstanding at once, as the
 * expectations below show.
 */
#include "corevideo/PixelBufferPool.h"
#include "corevideo/PixelBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

using namespace platform::corevideo;

TEST(PixelBufferPoolTest, BuffersHaveTheRequestedShapeAndAlignedRows)
{
    struct Case {
        std::size_t width, height, bytesPerRow;
    };
    // bytesPerRow is width * 4 rounded up to a multiple of 64: 17 gives 68, which rounds to 128,
    // and 33 gives 132, which rounds to 192.
    for (const Case c :
         {Case{1, 1, 64}, Case{16, 3, 64}, Case{17, 2, 128}, Case{1920, 1080, 7680}, Case{33, 17, 192}}) {
        const auto pool = PixelBufferPool::create(c.width, c.height);
        ASSERT_TRUE(pool);
        std::shared_ptr<PixelBuffer> buffer;
        ASSERT_EQ(createPixelBuffer(pool, buffer), returnSuccess);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->width(), c.width);
        EXPECT_EQ(buffer->height(), c.height);
        EXPECT_EQ(buffer->pixelFormatType(), 0x42475241u);
        EXPECT_EQ(buffer->bytesPerRow(), c.bytesPerRow);
        ASSERT_EQ(buffer->lockBaseAddress(lockFlagsNone), returnSuccess);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer->baseAddress()) % rowAlignment, 0u);
        EXPECT_EQ(buffer->unlockBaseAddress(lockFlagsNone), returnSuccess);
    }
}

TEST(PixelBufferPoolTest, RefusesImpossiblePools)
{
    EXPECT_FALSE(PixelBufferPool::create(0, 10));
    EXPECT_FALSE(PixelBufferPool::create(10, 0));
    // A different pixel format code is refused.
    EXPECT_FALSE(PixelBufferPool::create(10, 10, 0x32767579));
    // Width * 4 bytes per row does not fit in size_t.
    EXPECT_FALSE(PixelBufferPool::create(SIZE_MAX / 2, 10));
    // A 4 MiB row times SIZE_MAX / 4 rows overflows the total size.
    EXPECT_FALSE(PixelBufferPool::create(1u << 20, SIZE_MAX / 4));
    std::shared_ptr<PixelBuffer> buffer;
    // A null pool fails and leaves the output pointer empty.
    EXPECT_NE(createPixelBuffer(nullptr, buffer), returnSuccess);
    EXPECT_FALSE(buffer);
}

TEST(PixelBufferPoolTest, BaseAddressOnlyWhileLocked)
{
    const auto pool = PixelBufferPool::create(8, 8);
    std::shared_ptr<PixelBuffer> buffer;
    ASSERT_EQ(createPixelBuffer(pool, buffer), returnSuccess);
    EXPECT_EQ(buffer->baseAddress(), nullptr);
    buffer->lockBaseAddress(lockFlagsNone);
    // A read-only lock nested in a writable lock; locks are counted, so the address stays valid
    // until the last unlock.
    buffer->lockBaseAddress(lockReadOnly);
    void* base = buffer->baseAddress();
    EXPECT_NE(base, nullptr);
    buffer->unlockBaseAddress(lockReadOnly);
    EXPECT_EQ(buffer->baseAddress(), base);
    buffer->unlockBaseAddress(lockFlagsNone);
    EXPECT_EQ(buffer->baseAddress(), nullptr);
    // An unlock with no lock held reports returnNotLocked.
    EXPECT_EQ(buffer->unlockBaseAddress(lockFlagsNone), returnNotLocked);
}

TEST(PixelBufferPoolTest, ReleasedBuffersAreRecycledUpToTheBound)
{
    const auto pool = PixelBufferPool::create(64, 4, pixelFormat32BGRA, 2);
    std::vector<std::shared_ptr<PixelBuffer>> held(4);
    std::vector<void*> addresses;
    for (auto& buffer : held) {
        ASSERT_EQ(createPixelBuffer(pool, buffer), returnSuccess);
        buffer->lockBaseAddress(lockFlagsNone);
        addresses.push_back(buffer->baseAddress());
        buffer->unlockBaseAddress(lockFlagsNone);
    }
    EXPECT_EQ(pool->idleCount(), 0u);
    // Releasing all four returns each to the pool, but only 2 are kept idle, so the other two are
    // dropped.
    held.clear();
    EXPECT_EQ(pool->idleCount(), 2u);

    std::shared_ptr<PixelBuffer> again;
    ASSERT_EQ(createPixelBuffer(pool, again), returnSuccess);
    again->lockBaseAddress(lockFlagsNone);
    // The next request reuses one of the kept buffers rather than allocating, so idle falls to 1.
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), again->baseAddress()), addresses.end());
    again->unlockBaseAddress(lockFlagsNone);
    EXPECT_EQ(pool->idleCount(), 1u);
}

TEST(PixelBufferPoolTest, BuffersMayOutliveThePoolAndMoveBetweenThreads)
{
    std::shared_ptr<PixelBuffer> buffer;
    {
        auto pool = PixelBufferPool::create(32, 32);
        ASSERT_EQ(createPixelBuffer(pool, buffer), returnSuccess);
    }
    std::thread([moved = std::move(buffer)]() mutable {
        moved->lockBaseAddress(lockFlagsNone);
        static_cast<std::uint8_t*>(moved->baseAddress())[0] = 1;
        moved->unlockBaseAddress(lockFlagsNone);
        // The last reference is dropped on the other thread, after the pool is gone.
        moved.reset();
    }).join();

    const auto pool = PixelBufferPool::create(16, 16);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Four threads each take and release 200 buffers at once. Each thread holds at most one
        // buffer at a time, so no more than four can be idle afterwards.
        threads.emplace_back([pool] {
            for (int i = 0; i < 200; ++i) {
                std::shared_ptr<PixelBuffer> b;
                ASSERT_EQ(createPixelBuffer(pool, b), returnSuccess);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_LE(pool->idleCount(), 4u);
}

TEST(PixelBufferPoolTest, AtMostTheAllowedNumberOfBuffersAreOut)
{
    const auto pool = PixelBufferPool::create(8, 8, pixelFormat32BGRA, 1, 2);
    std::shared_ptr<PixelBuffer> first, second, third;
    EXPECT_EQ(createPixelBuffer(pool, first), returnSuccess);
    EXPECT_EQ(createPixelBuffer(pool, second), returnSuccess);
    // A third request past the cap of 2 fails and leaves third empty.
    EXPECT_EQ(createPixelBuffer(pool, third), returnWouldExceedAllocationThreshold);
    EXPECT_FALSE(third);
    EXPECT_EQ(pool->outstandingCount(), 2u);
    // Releasing a buffer frees room under the cap for the next request.
    first.reset();
    EXPECT_EQ(pool->outstandingCount(), 1u);
    EXPECT_EQ(createPixelBuffer(pool, third), returnSuccess);

    // A cap of 0 refuses every request.
    const auto none = PixelBufferPool::create(8, 8, pixelFormat32BGRA, 1, 0);
    EXPECT_EQ(createPixelBuffer(none, first), returnWouldExceedAllocationThreshold);
}
