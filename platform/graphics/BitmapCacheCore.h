#pragma once

// The inside of the bitmap cache, shared by BitmapCache.cpp and BitmapSchedule.cpp. Everything
// that changes is reached only through a CacheLock: holding one is the proof that the cache's
// mutex is held.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "dispatch/MemoryPressure.h"
#include "graphics/Bitmap.h"

namespace platform::graphics::detail {

using LevelPointer = std::shared_ptr<const Bitmap::Level>;
// Levels dropped under the lock, freed after it is released.
using Garbage = std::vector<LevelPointer>;

constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

class CacheCore;

// What the cache's rules read of a schedule: the step it is at. Owned by the schedule, read and
// written with the cache's lock held.
struct ScheduleCursor {
    std::size_t current = 0;
};

// The cache's mutex, held.
class CacheLock {
public:
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

    // Frees `garbage` with the mutex released, then takes it again.
    void freeUnlocked(Garbage& garbage);
    bool ownsLock() const { return lock_.owns_lock(); }
    void unlock() { lock_.unlock(); }
    void relock() { lock_.lock(); }

private:
    friend class CacheCore;
    explicit CacheLock(std::mutex& mutex) : lock_(mutex) {}
    std::unique_lock<std::mutex> lock_;
};

// A value that only a holder of the cache's lock can reach.
template <typename T>
class Guarded {
public:
    T& operator()(const CacheLock&) { return value_; }
    const T& operator()(const CacheLock&) const { return value_; }

private:
    T value_{};
};

// One level of a deferred bitmap as the cache sees it.
struct LevelState {
    LevelPointer pixels;              // held, or null
    bool making = false;              // a thread is making it
    std::size_t holderIndex = kNever; // position in the cache's list of held levels
    // The steps of the schedule the bitmap follows that draw this level, ascending, and the
    // first of them not yet past.
    std::vector<std::size_t> steps;
    std::size_t cursor = 0;
    // The schedule step at which making it failed in a way that may pass; workers leave it
    // until the schedule moves on, a drawing tries again at once.
    std::size_t passingFailureStep = kNever;
};

struct PhotoState {
    std::vector<LevelState> levels;
    bool failed = false; // the source can never give pixels
    bool gone = false;   // the bitmap has been destroyed
    std::uint64_t lastDrawn = 0;
    ScheduleCursor* plan = nullptr; // the schedule whose hint it follows
};

// The deferred side of a bitmap: where its pixels come from, the sizes of its levels, and what
// the cache holds of it.
class DeferredPixels {
public:
    DeferredPixels(std::shared_ptr<const BitmapSource> source, std::vector<std::pair<std::size_t, std::size_t>> sizes);

    const BitmapSource& source() const { return *source_; }
    // The level a decode for `level` makes, never smaller than `level`.
    std::size_t directLevel(std::size_t level) const { return std::min(source_->directLevel(level), level); }
    std::size_t levelCount() const { return sizes_.size(); }
    std::size_t levelBytes(std::size_t index) const { return sizes_[index].first * sizes_[index].second * 4; }
    std::pair<std::size_t, std::size_t> levelSize(std::size_t index) const { return sizes_[index]; }

    PhotoState& state(const CacheLock& lock) { return state_(lock); }

private:
    std::shared_ptr<const BitmapSource> source_;
    std::vector<std::pair<std::size_t, std::size_t>> sizes_;
    Guarded<PhotoState> state_;
};

// A held level, as listed for eviction.
struct HeldLevel {
    DeferredPixels* photo = nullptr;
    std::size_t level = 0;
};

struct CacheState {
    std::vector<HeldLevel> held;
    std::size_t limit = 0;
    std::size_t heldBytes = 0;
    std::size_t reservedBytes = 0; // taken by decodes in flight
    std::size_t inFlight = 0;      // reservations in force
    std::size_t waitingForNow = 0; // threads waiting for room for a level needed now
    std::size_t peak = 0;
    std::uint64_t clock = 0;                           // counts drawings, for least-recently-drawn order
    std::uint64_t generation = 0;                      // changes whenever something a waiting thread may need changed
    std::chrono::steady_clock::time_point leanUntil{}; // after memory pressure: decode ahead little

    void notePeak() { peak = std::max(peak, heldBytes + reservedBytes); }
};

// The process's one cache: its lock, its state and the rules that keep the state consistent.
class CacheCore {
public:
    static CacheCore& instance();

    CacheLock lock() { return CacheLock(mutex_); }
    CacheState& state(const CacheLock& lock) { return state_(lock); }

    // Wakes every waiting thread.
    void changed(const CacheLock& lock);
    // Waits until something changes after `generation`; frees `garbage` first, unlocked.
    void waitForChange(CacheLock& lock, Garbage& garbage, std::uint64_t generation);

    // The next step that draws `level` of `photo` counted from its schedule's current step
    // (0: the current step draws it), or kNever when no schedule draws it again.
    std::size_t distance(const CacheLock& lock, DeferredPixels& photo, std::size_t level);

    // Whether `level` of `photo`, or a larger level it can be halved from, is being made.
    bool beingMade(const CacheLock& lock, DeferredPixels& photo, std::size_t level);

    // Holds `pixels` as `level` of `photo`, unless the photo is gone.
    void store(const CacheLock& lock, DeferredPixels& photo, std::size_t level, LevelPointer pixels);
    void drop(const CacheLock& lock, DeferredPixels& photo, std::size_t level, Garbage& garbage);
    void dropAll(const CacheLock& lock, DeferredPixels& photo, Garbage& garbage);
    // Drops held levels until `bytes` more fit the limit: only levels whose next drawing is
    // further away than `distance`, the furthest first (see EvictionPolicy). False when not
    // enough could be dropped.
    bool makeRoom(const CacheLock& lock, std::size_t bytes, std::size_t distance, Garbage& garbage);
    // Waits until `bytes` for a level needed now fit, dropping any level not needed now, or until
    // no other reservation is in force (one always runs), and takes them.
    void reserveForNow(CacheLock& lock, std::size_t bytes, Garbage& garbage);
    void release(const CacheLock& lock, std::size_t bytes);
    // Takes `bytes` that already fit.
    void reserve(const CacheLock& lock, std::size_t bytes);

    // Whether workers decode only what the next step needs, for a while after memory pressure.
    bool lean(const CacheLock& lock) const;
    void startLeanPeriod(const CacheLock& lock);

    std::atomic<std::uint64_t> decodes{0};
    std::atomic<std::uint64_t> waits{0};
    std::atomic<std::int64_t> waitNanoseconds{0};

private:
    CacheCore();

    std::mutex mutex_;
    std::condition_variable changed_;
    Guarded<CacheState> state_;
    dispatch::MemoryPressure::Handler onPressure_;
};

// Making one level of one photo, from marking it as being made to recording the outcome. Made
// with the lock held; the pixel work runs after unlocking. Whatever way the work ends, the
// level stops being made, the reserved bytes go back, the outcome is recorded and the waiting
// threads are woken.
class LevelJob {
public:
    enum class Budget {
        ahead, // bytes already found room for by the caller
        now,   // wait for room as a drawing that needs the level does
    };

    // How a level is made: halved from a held larger level with the same direct level, or
    // decoded; and the bytes that takes.
    struct Recipe {
        LevelPointer from;
        std::size_t fromLevel = 0;
        std::size_t bytes = 0;
    };
    static Recipe recipe(const CacheLock& lock, DeferredPixels& photo, std::size_t level);

    LevelJob(CacheLock& lock, DeferredPixels& photo, std::size_t level, Recipe recipe, Budget budget, Garbage& garbage);
    ~LevelJob();
    LevelJob(const LevelJob&) = delete;
    LevelJob& operator=(const LevelJob&) = delete;

    // Makes the level with the lock released; takes the lock again and records the outcome.
    // Null when the source cannot give it (for good: the photo is marked failed). A failure that
    // may pass propagates as an exception, and the job's end records it.
    LevelPointer run();

private:
    void finish(bool lasting, LevelPointer made);

    CacheCore& core_;
    CacheLock& lock_;
    DeferredPixels& photo_;
    std::size_t level_;
    Recipe recipe_;
    Garbage& garbage_;
    bool reserved_ = false;
    bool finished_ = false;
};

} // namespace platform::graphics::detail
