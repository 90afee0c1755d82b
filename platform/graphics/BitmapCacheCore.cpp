/*
 * Implements the cache's rules under its single mutex: a list of held levels with their byte
 * counts, reservations for decodes in flight, and a generation counter with a condition variable
 * that lets threads wait for a level or for room. Eviction ranks each held level by how far its
 * schedule's current step is from the next step that draws it, and never drops a level the current
 * step draws. A LevelJob marks its level as being made and reserves the bytes its recipe needs. It
 * then decodes or halves with the lock released, and retakes the lock to store the result or
 * record the failure and wake every waiter. Dropped pixels pass through Garbage so large buffers
 * are freed outside the lock.
 */
#include "graphics/BitmapCacheCore.h"

#include "graphics/BitmapCache.h"
#include "graphics/EvictionPolicy.h"

#include <new>

namespace platform::graphics::detail {

namespace {

// How long, after memory pressure, workers decode only what the next step needs.
constexpr std::chrono::seconds kLeanPeriod{10};

// Hands `pixels` to `garbage` to be freed later, or frees it at once when even that cannot be
// had.
void discard(Garbage& garbage, LevelPointer& pixels)
{
    // Pushing may throw bad_alloc; the pixels are then freed at once, under the lock.
    try {
        garbage.push_back(std::move(pixels));
    } catch (...) {
        pixels.reset();
    }
    pixels.reset();
}

} // namespace

void CacheLock::freeUnlocked(Garbage& garbage)
{
    if (garbage.empty()) {
        return;
    }
    // The mutex is released while the buffers are freed, so other threads are not held up by
    // deallocation.
    lock_.unlock();
    garbage.clear();
    lock_.lock();
}

DeferredPixels::DeferredPixels(std::shared_ptr<const BitmapSource> source,
                               std::vector<std::pair<std::size_t, std::size_t>> sizes)
    : source_(std::move(source)), sizes_(std::move(sizes))
{
    const CacheLock lock = CacheCore::instance().lock();
    // One LevelState per level, set up under the lock because the state can only be reached
    // through it.
    state_(lock).levels.resize(sizes_.size());
}

// Never destroyed: bitmaps and their levels may outlive every other static.
CacheCore& CacheCore::instance()
{
    static CacheCore* const core = new CacheCore;
    return *core;
}

// Memory pressure reaches the cache through the same path as an explicit purge.
CacheCore::CacheCore() : onPressure_([] { BitmapCache::purge(); })
{
    const CacheLock lock = this->lock();
    state_(lock).limit = BitmapCache::kDefaultByteLimit;
}

void CacheCore::changed(const CacheLock& lock)
{
    // Waiters compare this count with the one they read before waiting, so a notification between
    // their check and their wait is not lost, and spurious wake-ups go back to waiting.
    ++state(lock).generation;
    changed_.notify_all();
}

void CacheCore::waitForChange(CacheLock& lock, Garbage& garbage, std::uint64_t generation)
{
    lock.freeUnlocked(garbage);
    changed_.wait(lock.lock_, [&] { return state(lock).generation != generation; });
}

std::size_t CacheCore::distance(const CacheLock& lock, DeferredPixels& photo, std::size_t level)
{
    PhotoState& p = photo.state(lock);
    if (p.plan == nullptr) {
        return kNever;
    }
    LevelState& l = p.levels[level];
    const std::size_t current = p.plan->current;
    // The cursor only moves forward, so each step is skipped once. For example, steps {2, 5, 9} at
    // current step 4 leave the cursor on 5 and give a distance of 1; past step 9 the result is
    // kNever.
    while (l.cursor < l.steps.size() && l.steps[l.cursor] < current) {
        ++l.cursor;
    }
    return l.cursor < l.steps.size() ? l.steps[l.cursor] - current : kNever;
}

bool CacheCore::beingMade(const CacheLock& lock, DeferredPixels& photo, std::size_t level)
{
    const PhotoState& p = photo.state(lock);
    const std::size_t direct = photo.directLevel(level);
    // Visits level, then each larger level down to the direct one; with direct 0 and level 2 it
    // checks 2, 1, 0. A larger level with the same direct level counts because recipe would halve
    // this one from it once it is held.
    for (std::size_t i = level + 1; i-- > direct;) {
        if (p.levels[i].making && (i == level || photo.directLevel(i) == direct)) {
            return true;
        }
    }
    return false;
}

void CacheCore::store(const CacheLock& lock, DeferredPixels& photo, std::size_t level, LevelPointer pixels)
{
    PhotoState& p = photo.state(lock);
    LevelState& l = p.levels[level];
    // A destroyed bitmap keeps nothing, and a level made twice keeps the first copy; either way
    // the caller still has its pixels.
    if (p.gone || l.pixels) {
        return;
    }
    CacheState& c = state(lock);
    try {
        c.held.push_back(HeldLevel{&photo, level});
    } catch (const std::bad_alloc&) {
        return; // not kept: made again when needed
    }
    l.holderIndex = c.held.size() - 1;
    c.heldBytes += pixels->pixels.size();
    l.pixels = std::move(pixels);
    c.notePeak();
}

void CacheCore::drop(const CacheLock& lock, DeferredPixels& photo, std::size_t level, Garbage& garbage)
{
    LevelState& l = photo.state(lock).levels[level];
    if (!l.pixels) {
        return;
    }
    CacheState& c = state(lock);
    c.heldBytes -= l.pixels->pixels.size();
    discard(garbage, l.pixels);
    // Swap-remove: the last held entry takes the dropped one's slot and its holderIndex is
    // updated. With [A, B, C], dropping A leaves [C, B] with C at 0. Dropping the last entry
    // rewrites its own slot before it is popped.
    const HeldLevel last = c.held.back();
    c.held[l.holderIndex] = last;
    last.photo->state(lock).levels[last.level].holderIndex = l.holderIndex;
    c.held.pop_back();
    l.holderIndex = kNever;
}

void CacheCore::dropAll(const CacheLock& lock, DeferredPixels& photo, Garbage& garbage)
{
    for (std::size_t level = 0; level < photo.levelCount(); ++level) {
        drop(lock, photo, level, garbage);
    }
}

bool CacheCore::makeRoom(const CacheLock& lock, std::size_t bytes, std::size_t distance, Garbage& garbage)
{
    CacheState& c = state(lock);
    // Each round scans every held level and drops the one victim that ranks first, until the
    // request fits.
    while (c.heldBytes + c.reservedBytes + bytes > c.limit) {
        const HeldLevel* victim = nullptr;
        EvictionCandidate victimRank;
        for (const HeldLevel& held : c.held) {
            const EvictionCandidate rank{this->distance(lock, *held.photo, held.level),
                                         held.photo->state(lock).lastDrawn};
            if (rank.distance == 0 || rank.distance <= distance) {
                continue; // needed now, or no later than what the room is for
            }
            // evictsBefore decides from the distance and lastDrawn which of two levels goes first;
            // levels of a photo with no schedule have distance kNever.
            if (!victim || evictsBefore(rank, victimRank)) {
                victim = &held;
                victimRank = rank;
            }
        }
        if (!victim) {
            // Levels dropped in earlier rounds stay dropped even when the request still does not
            // fit.
            return false;
        }
        drop(lock, *victim->photo, victim->level, garbage);
    }
    return true;
}

void CacheCore::reserve(const CacheLock& lock, std::size_t bytes)
{
    CacheState& c = state(lock);
    // Not checked against the limit: the caller has found room, or is the one reservation allowed
    // to run over it.
    c.reservedBytes += bytes;
    ++c.inFlight;
    c.notePeak();
}

void CacheCore::reserveForNow(CacheLock& lock, std::size_t bytes, Garbage& garbage)
{
    for (;;) {
        const std::uint64_t generation = state(lock).generation;
        // The generation is read before makeRoom, so a release while garbage is freed during the
        // wait is not missed. Going ahead when nothing is in flight lets even a level larger than
        // the whole limit be made, one at a time.
        if (makeRoom(lock, bytes, 0, garbage) || state(lock).inFlight == 0) {
            break;
        }
        // Workers start nothing for later steps meanwhile.
        ++state(lock).waitingForNow;
        waitForChange(lock, garbage, generation);
        --state(lock).waitingForNow;
    }
    reserve(lock, bytes);
}

void CacheCore::release(const CacheLock& lock, std::size_t bytes)
{
    CacheState& c = state(lock);
    c.reservedBytes -= bytes;
    --c.inFlight;
    // Wakes threads in reserveForNow so they try makeRoom again.
    changed(lock);
}

// leanUntil starts at the epoch, so the cache is not lean until the first purge.
bool CacheCore::lean(const CacheLock& lock) const { return std::chrono::steady_clock::now() < state_(lock).leanUntil; }

void CacheCore::startLeanPeriod(const CacheLock& lock)
{
    state(lock).leanUntil = std::chrono::steady_clock::now() + kLeanPeriod;
}

// ---------------------------------------------------------------------------------------------

LevelJob::Recipe LevelJob::recipe(const CacheLock& lock, DeferredPixels& photo, std::size_t level)
{
    const std::size_t direct = photo.directLevel(level);
    PhotoState& p = photo.state(lock);
    Recipe recipe;
    // Searches from the nearest larger level upward, so halving starts from the smallest held
    // level that can serve; only levels sharing the direct level qualify.
    for (std::size_t i = level; i-- > direct;) {
        if (p.levels[i].pixels && photo.directLevel(i) == direct) {
            recipe.from = p.levels[i].pixels;
            recipe.fromLevel = i;
            break;
        }
    }
    const std::size_t first = recipe.from ? recipe.fromLevel + 1 : direct;
    if (!recipe.from) {
        // A decode holds its overhead and the direct level's pixels; a held source level is
        // already counted in heldBytes. Decoding direct level 0 for level 2 reserves the overhead
        // plus levels 0, 1 and 2; halving held level 1 into level 3 reserves levels 2 and 3.
        recipe.bytes = photo.source().decodeOverhead(level) + photo.levelBytes(direct);
    }
    // Each halving holds the level it halves and the one it makes.
    for (std::size_t i = first + (recipe.from ? 0 : 1); i <= level; ++i) {
        recipe.bytes += photo.levelBytes(i);
    }
    return recipe;
}

LevelJob::LevelJob(CacheLock& lock, DeferredPixels& photo, std::size_t level, Recipe recipe, Budget budget,
                   Garbage& garbage)
    : core_(CacheCore::instance()), lock_(lock), photo_(photo), level_(level), recipe_(std::move(recipe)),
      garbage_(garbage)
{
    LevelState& l = photo_.state(lock_).levels[level_];
    // Set before the reservation, which may wait, so other threads see the level as being made and
    // wait for it instead of starting the same work.
    l.making = true;
    try {
        if (budget == Budget::now) {
            core_.reserveForNow(lock_, recipe_.bytes, garbage_);
        } else {
            core_.reserve(lock_, recipe_.bytes);
        }
    } catch (...) {
        // Clears the mark and wakes the threads that waited on it, since no finish will run for
        // this job.
        l.making = false;
        core_.changed(lock_);
        throw;
    }
    reserved_ = true;
}

LevelJob::~LevelJob()
{
    if (finished_) {
        return;
    }
    // run throws with the lock released when the decode or a halving fails, so the lock is taken
    // back before the outcome is recorded.
    if (!lock_.ownsLock()) {
        lock_.relock();
    }
    // Not lasting: the failure may pass, so it is recorded against the current step instead of
    // failing the whole photo.
    finish(false, nullptr);
}

void LevelJob::finish(bool lasting, LevelPointer made)
{
    finished_ = true;
    PhotoState& p = photo_.state(lock_);
    LevelState& l = p.levels[level_];
    l.making = false;
    if (reserved_) {
        core_.release(lock_, recipe_.bytes);
    }
    discard(garbage_, recipe_.from); // may be the last reference to a level dropped meanwhile
    if (made) {
        // Success clears an earlier failure that may pass.
        l.passingFailureStep = kNever;
        // Made ahead before memory ran short, for a step further than is now made ahead.
        const std::size_t distance = core_.distance(lock_, photo_, level_);
        if (!core_.lean(lock_) || distance <= 1 || distance == kNever) {
            // Whether or not it is kept, the caller of run still gets the level.
            core_.store(lock_, photo_, level_, std::move(made));
        }
    } else if (lasting) {
        // From then on every request for a level of this photo returns null without asking the
        // source.
        p.failed = true;
    } else {
        l.passingFailureStep = p.plan != nullptr ? p.plan->current : 0;
    }
    // Wakes callers waiting in beingMade, and waiters for the room just released.
    core_.changed(lock_);
}

LevelPointer LevelJob::run()
{
    lock_.unlock();
    garbage_.clear(); // what was dropped to make room goes before the new level is made
    std::optional<Bitmap::Level> level;
    if (recipe_.from) {
        level = Bitmap::halve(*recipe_.from);
        // The first halving gives fromLevel + 1; from level 1 to level 3 that is one halving here
        // and one in the loop.
        for (std::size_t i = recipe_.fromLevel + 2; i <= level_; ++i) {
            level = Bitmap::halve(*level);
        }
    } else {
        // Counted before decoding, so decodes that throw are counted too.
        core_.decodes.fetch_add(1, std::memory_order_relaxed);
        // An exception here propagates with the lock released; the destructor retakes it and
        // records a failure that may pass.
        std::optional<BitmapSource::Pixels> decoded = photo_.source().decode(level_);
        // A decode at a smaller level than asked, past the last level, or with the wrong byte
        // count is treated as no pixels: level stays empty and the photo is marked failed.
        if (decoded && decoded->level <= level_ && decoded->level < photo_.levelCount()) {
            const auto [width, height] = photo_.levelSize(decoded->level);
            if (decoded->pixels.size() == width * height * 4) {
                level.emplace(Bitmap::Level{width, height, std::move(decoded->pixels)});
                for (std::size_t i = decoded->level; i < level_; ++i) {
                    level = Bitmap::halve(*level);
                }
            }
        }
    }
    LevelPointer made = level ? std::make_shared<const Bitmap::Level>(std::move(*level)) : nullptr;
    lock_.relock();
    // lasting only takes effect when made is null.
    finish(true, made);
    return made;
}

} // namespace platform::graphics::detail
