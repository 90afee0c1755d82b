/*
 * Implements the public side of the cache: creating deferred bitmaps, fetching their levels,
 * reserving memory for decodes outside the cache, and the limit, statistics and purge controls.
 * Each entry point takes the one CacheCore's lock and works through its rules. A Garbage vector
 * declared before the lock collects dropped levels, so they are freed only after the lock is
 * released at the end of the scope. A level request first looks for held pixels, then waits while
 * a thread makes the same level or a larger one it could be halved from. Otherwise it runs a
 * LevelJob itself, and tries once more after a failure that may pass.
 */
#include "graphics/BitmapCache.h"

#include "graphics/BitmapCacheCore.h"

#include <chrono>

namespace platform::graphics {

using detail::CacheCore;
using detail::CacheLock;
using detail::DeferredPixels;
using detail::Garbage;
using detail::LevelJob;
using detail::LevelPointer;

namespace {

// Counts a call that finds its level not made yet, from then until it returns.
class WaitClock {
public:
    explicit WaitClock(CacheCore& core) : core_(core) {}
    ~WaitClock()
    {
        // An epoch time point marks a clock that was never started, so a call that found its level
        // already held records nothing.
        if (start_ == std::chrono::steady_clock::time_point{}) {
            return;
        }
        core_.waits.fetch_add(1, std::memory_order_relaxed);
        core_.waitNanoseconds.fetch_add(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count(),
            std::memory_order_relaxed);
    }
    WaitClock(const WaitClock&) = delete;
    WaitClock& operator=(const WaitClock&) = delete;

    void start()
    {
        // Only the first start counts, so a wait through several wake-ups and a second attempt is
        // timed once, from the first miss.
        if (start_ == std::chrono::steady_clock::time_point{}) {
            start_ = std::chrono::steady_clock::now();
        }
    }

private:
    CacheCore& core_;
    std::chrono::steady_clock::time_point start_{};
};

// Drops every level not needed by a schedule's current step.
void dropAllNotNeededNow(CacheCore& core, const CacheLock& lock, Garbage& garbage)
{
    auto& state = core.state(lock);
    // With the limit at 0 nothing fits, so makeRoom drops every held level whose next drawing is
    // not the current step and then returns false, which is ignored; the real limit is put back
    // afterwards.
    const std::size_t limit = state.limit;
    state.limit = 0;
    core.makeRoom(lock, 0, 0, garbage);
    state.limit = limit;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Deferred bitmaps.

std::shared_ptr<const Bitmap> Bitmap::createDeferred(std::size_t width, std::size_t height, bool opaque,
                                                     std::shared_ptr<const BitmapSource> source)
{
    if (!source) {
        return nullptr;
    }
    std::shared_ptr<Bitmap> bitmap(new Bitmap());
    if (!bitmap->setSizes(width, height)) {
        return nullptr;
    }
    bitmap->opaque_ = opaque;
    bitmap->deferred_ = std::make_shared<DeferredPixels>(std::move(source), bitmap->sizes_);
    return bitmap;
}

Bitmap::~Bitmap()
{
    if (!deferred_) {
        return;
    }
    CacheCore& core = CacheCore::instance();
    // Declared before the lock so that the dropped levels are freed after the mutex is released.
    Garbage garbage;
    const CacheLock lock = core.lock();
    // Marked gone first, so a job still making a level of this bitmap does not store it when it
    // finishes.
    deferred_->state(lock).gone = true;
    core.dropAll(lock, *deferred_, garbage);
}

std::shared_ptr<const Bitmap::Level> Bitmap::level(std::size_t index) const
{
    if (index >= sizes_.size()) {
        return nullptr;
    }
    if (!deferred_) {
        return levels_[index];
    }
    DeferredPixels& photo = *deferred_;
    CacheCore& core = CacheCore::instance();
    WaitClock waitClock(core);
    Garbage garbage;
    CacheLock lock = core.lock();
    // A failure that may pass is tried once more, after dropping what is not needed now.
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (;;) {
            detail::PhotoState& p = photo.state(lock);
            const detail::LevelState& l = p.levels[index];
            if (l.pixels) {
                // Each drawing takes the next clock value, which eviction reads as lastDrawn for
                // levels no schedule needs soon.
                p.lastDrawn = ++core.state(lock).clock;
                return l.pixels;
            }
            if (p.failed) {
                return nullptr;
            }
            waitClock.start();
            // Waits rather than decodes while this level, or a larger level with the same direct
            // level, is being made. The generation is read before waitForChange frees garbage
            // unlocked, so a change in that window ends the wait at once.
            if (!core.beingMade(lock, photo, index)) {
                break;
            }
            core.waitForChange(lock, garbage, core.state(lock).generation);
        }
        try {
            // Budget::now may wait here for room; the job marks the level as being made first, so
            // other callers wait for it instead of decoding it too.
            LevelJob job(lock, photo, index, LevelJob::recipe(lock, photo, index), LevelJob::Budget::now, garbage);
            LevelPointer made = job.run();
            if (made) {
                photo.state(lock).lastDrawn = ++core.state(lock).clock;
            }
            return made;
        } catch (...) {
            dropAllNotNeededNow(core, lock, garbage);
            lock.freeUnlocked(garbage);
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The cache.

BitmapCache::Reservation::Reservation(std::size_t bytes) : bytes_(bytes)
{
    CacheCore& core = CacheCore::instance();
    Garbage garbage;
    CacheLock lock = core.lock();
    // Waits until the bytes fit, dropping only levels no current step needs, or until no other
    // reservation is in force.
    core.reserveForNow(lock, bytes_, garbage);
}

BitmapCache::Reservation::~Reservation()
{
    CacheCore& core = CacheCore::instance();
    const CacheLock lock = core.lock();
    core.release(lock, bytes_);
}

void BitmapCache::setByteLimit(std::size_t bytes)
{
    CacheCore& core = CacheCore::instance();
    Garbage garbage;
    const CacheLock lock = core.lock();
    core.state(lock).limit = bytes;
    // Drops to a lowered limit whatever no current step needs; changed wakes waiters, because a
    // raised limit may let a waiting reservation fit.
    core.makeRoom(lock, 0, 0, garbage);
    core.changed(lock);
}

BitmapCache::Statistics BitmapCache::statistics()
{
    CacheCore& core = CacheCore::instance();
    const CacheLock lock = core.lock();
    const auto& state = core.state(lock);
    return Statistics{state.limit,       state.heldBytes + state.reservedBytes,
                      state.peak,        core.decodes.load(),
                      core.waits.load(), static_cast<double>(core.waitNanoseconds.load()) / 1e9};
}

void BitmapCache::resetPeak()
{
    CacheCore& core = CacheCore::instance();
    const CacheLock lock = core.lock();
    auto& state = core.state(lock);
    state.peak = state.heldBytes + state.reservedBytes;
}

void BitmapCache::purge()
{
    CacheCore& core = CacheCore::instance();
    Garbage garbage;
    const CacheLock lock = core.lock();
    dropAllNotNeededNow(core, lock, garbage);
    // During the lean period a finished job keeps its level only when it is needed within one
    // step, or by no schedule.
    core.startLeanPeriod(lock);
    core.changed(lock);
}

} // namespace platform::graphics
