#include "graphics/BitmapCache.h"

#include "dispatch/MemoryPressure.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace platform::graphics {

using LevelPointer = std::shared_ptr<const Bitmap::Level>;

namespace detail {

constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

// The decoded side of a deferred bitmap. Every field below `sizes` is guarded by the cache's
// mutex; a level, once made, is never changed.
struct DeferredPixels {
    std::shared_ptr<const BitmapSource> source;
    std::vector<std::pair<std::size_t, std::size_t>> sizes;

    std::vector<LevelPointer> levels; // those held: one contiguous run of the chain
    std::size_t bytes = 0;
    std::size_t heldIndex = kNever; // position in the cache's list of holders
    bool busy = false;              // a thread is making levels of it
    bool failed = false;            // the source gave nothing
    bool gone = false;              // the bitmap has been destroyed
    std::uint64_t lastDrawn = 0;

    // The hint of the schedule it belongs to, if any.
    SchedulePlan* plan = nullptr;
    std::vector<std::size_t> steps; // the steps that draw it, ascending
    std::size_t cursor = 0;         // the first of them not yet past
    std::size_t top = 0;            // the largest level those drawings need
    std::size_t bottom = 0;         // and the smallest

    std::size_t levelBytes(std::size_t index) const { return sizes[index].first * sizes[index].second * 4; }
};

struct SchedulePlan {
    std::size_t current = 0;
    bool stopping = false;
    std::vector<std::shared_ptr<const Bitmap>> bitmaps;            // every deferred bitmap it draws
    std::vector<std::pair<std::size_t, DeferredPixels*>> order;    // every drawing, by step
    std::size_t orderCursor = 0;                                   // the first not yet past
    std::size_t scanFrom = 0;                                      // none before it needs decoding
    std::vector<std::pair<std::size_t, DeferredPixels*>> lastUses; // each bitmap's last step, ascending
    std::size_t lastCursor = 0;
    std::vector<std::jthread> workers;
};

} // namespace detail

namespace {

using detail::DeferredPixels;
using detail::kNever;
using detail::SchedulePlan;
using Garbage = std::vector<LevelPointer>;

struct Cache {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<DeferredPixels*> holders; // those holding levels
    std::size_t limit = BitmapCache::kDefaultByteLimit;
    std::size_t held = 0;     // bytes of levels held
    std::size_t reserved = 0; // bytes being decoded ahead
    std::size_t peak = 0;
    std::uint64_t clock = 0;
    std::atomic<std::uint64_t> decodes{0};
    std::atomic<std::uint64_t> waits{0};
    std::atomic<std::int64_t> waitNanoseconds{0};
    dispatch::MemoryPressure::Handler onPressure{[] { BitmapCache::purge(); }};

    void notePeak() { peak = std::max(peak, held + reserved); }
};

// Never destroyed: bitmaps and their levels may outlive every other static.
Cache& cache()
{
    static Cache* const instance = new Cache;
    return *instance;
}

std::size_t nextUse(DeferredPixels& e)
{
    if (e.plan == nullptr) {
        return kNever;
    }
    while (e.cursor < e.steps.size() && e.steps[e.cursor] < e.plan->current) {
        ++e.cursor;
    }
    return e.cursor < e.steps.size() ? e.steps[e.cursor] : kNever;
}

bool neededNow(DeferredPixels& e) { return e.plan != nullptr && nextUse(e) == e.plan->current; }

void drop(Cache& c, DeferredPixels& e, Garbage& garbage)
{
    for (auto& level : e.levels) {
        if (level) {
            garbage.push_back(std::move(level));
        }
        level = nullptr;
    }
    c.held -= e.bytes;
    e.bytes = 0;
    if (e.heldIndex != kNever) {
        DeferredPixels* last = c.holders.back();
        c.holders[e.heldIndex] = last;
        last->heldIndex = e.heldIndex;
        c.holders.pop_back();
        e.heldIndex = kNever;
    }
    if (e.plan != nullptr && nextUse(e) != kNever) {
        e.plan->scanFrom = e.plan->orderCursor; // it needs decoding again
    }
}

// Drops holders until `bytes` more fit the limit: only those needed later than `use`, never
// `keep`, one being made, or one its schedule's current step needs; the one needed furthest
// in the future first. False when not enough could be dropped.
bool makeRoom(Cache& c, std::size_t bytes, std::size_t use, const DeferredPixels* keep, Garbage& garbage)
{
    while (c.held + c.reserved + bytes > c.limit) {
        DeferredPixels* victim = nullptr;
        std::size_t victimUse = 0;
        for (DeferredPixels* e : c.holders) {
            if (e == keep || e->busy || neededNow(*e)) {
                continue;
            }
            const std::size_t eUse = nextUse(*e);
            if (eUse <= use) {
                continue;
            }
            if (!victim || eUse > victimUse || (eUse == victimUse && e->lastDrawn < victim->lastDrawn)) {
                victim = e;
                victimUse = eUse;
            }
        }
        if (!victim) {
            return false;
        }
        drop(c, *victim, garbage);
    }
    return true;
}

// Levels [first, last]: halved from `start` (level first - 1), or decoded when there is none.
// Runs without the lock. Empty when the source gives nothing or memory runs out.
std::vector<LevelPointer> makeLevels(const DeferredPixels& e, LevelPointer start, std::size_t first, std::size_t last)
{
    std::vector<LevelPointer> made;
    try {
        if (!start) {
            cache().decodes.fetch_add(1, std::memory_order_relaxed);
            std::optional<BitmapSource::Pixels> decoded = e.source->decode(first);
            if (!decoded || decoded->level > first) {
                return {};
            }
            const auto [width, height] = e.sizes[decoded->level];
            if (decoded->pixels.size() != width * height * 4) {
                return {};
            }
            Bitmap::Level level{width, height, std::move(decoded->pixels)};
            for (std::size_t i = decoded->level; i < first; ++i) {
                level = Bitmap::halve(level);
            }
            start = std::make_shared<const Bitmap::Level>(std::move(level));
            made.push_back(start);
            ++first;
        }
        for (std::size_t i = first; i <= last; ++i) {
            start = std::make_shared<const Bitmap::Level>(Bitmap::halve(*start));
            made.push_back(start);
        }
    } catch (const std::exception&) { // out of memory
        return {};
    }
    return made;
}

// Stores what makeLevels gave for levels from `first` on. A fresh decode replaces whatever
// was held, so that every level held derives from one decoded level.
void store(Cache& c, DeferredPixels& e, std::size_t first, std::vector<LevelPointer> made, bool decoded,
           Garbage& garbage)
{
    e.busy = false;
    c.changed.notify_all();
    if (made.empty()) {
        e.failed = true;
        return;
    }
    // Nothing to keep for a bitmap that is gone or that its schedule draws no more.
    if (e.gone || (e.plan != nullptr && nextUse(e) == kNever)) {
        return;
    }
    if (decoded) {
        drop(c, e, garbage);
    }
    for (std::size_t i = 0; i < made.size(); ++i) {
        e.bytes += made[i]->pixels.size();
        c.held += made[i]->pixels.size();
        e.levels[first + i] = std::move(made[i]);
    }
    if (e.heldIndex == kNever) {
        e.heldIndex = c.holders.size();
        c.holders.push_back(&e);
    }
    c.notePeak();
}

void work(SchedulePlan& plan)
{
    Cache& c = cache();
    Garbage garbage;
    std::unique_lock lock(c.mutex);
    while (!plan.stopping) {
        // The first drawing from the current step on whose bitmap is not decoded yet.
        DeferredPixels* e = nullptr;
        std::size_t& i = plan.scanFrom;
        i = std::max(i, plan.orderCursor);
        for (; i < plan.order.size(); ++i) {
            DeferredPixels* candidate = plan.order[i].second;
            if (candidate->plan == &plan && !candidate->busy && !candidate->failed && !candidate->gone &&
                !candidate->levels[candidate->top]) {
                e = candidate;
                break;
            }
        }
        std::size_t bytes = 0;
        if (e) {
            for (std::size_t level = e->top; level <= e->bottom; ++level) {
                bytes += e->levelBytes(level);
            }
        }
        if (!e || (!makeRoom(c, bytes, nextUse(*e), e, garbage) && !neededNow(*e))) {
            lock.unlock();
            garbage.clear();
            lock.lock();
            if (!plan.stopping) {
                c.changed.wait(lock);
            }
            continue;
        }
        e->busy = true;
        c.reserved += bytes;
        c.notePeak();
        const std::size_t top = e->top;
        const std::size_t bottom = e->bottom;
        lock.unlock();
        garbage.clear();
        std::vector<LevelPointer> made = makeLevels(*e, nullptr, top, bottom);
        lock.lock();
        c.reserved -= bytes;
        store(c, *e, top, std::move(made), true, garbage);
    }
    lock.unlock();
    garbage.clear();
}

std::size_t workerCount() { return std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 4); }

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
    auto deferred = std::make_shared<DeferredPixels>();
    deferred->source = std::move(source);
    deferred->sizes = bitmap->sizes_;
    deferred->levels.resize(bitmap->sizes_.size());
    bitmap->deferred_ = std::move(deferred);
    return bitmap;
}

Bitmap::~Bitmap()
{
    if (!deferred_) {
        return;
    }
    Cache& c = cache();
    Garbage garbage;
    std::lock_guard lock(c.mutex);
    deferred_->gone = true;
    drop(c, *deferred_, garbage);
}

std::shared_ptr<const Bitmap::Level> Bitmap::level(std::size_t index) const
{
    if (index >= sizes_.size()) {
        return nullptr;
    }
    if (!deferred_) {
        return levels_[index];
    }
    DeferredPixels& e = *deferred_;
    Cache& c = cache();
    // Counts a call that finds its level not made yet, from here until it returns.
    struct WaitClock {
        Cache& c;
        std::chrono::steady_clock::time_point start{};
        ~WaitClock()
        {
            if (start == std::chrono::steady_clock::time_point{}) {
                return;
            }
            c.waits.fetch_add(1, std::memory_order_relaxed);
            c.waitNanoseconds.fetch_add(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count(),
                std::memory_order_relaxed);
        }
    } waitClock{c};
    Garbage garbage;
    std::unique_lock lock(c.mutex);
    if (!e.levels[index] && !e.failed) {
        waitClock.start = std::chrono::steady_clock::now();
    }
    for (;;) {
        if (e.levels[index]) {
            e.lastDrawn = ++c.clock;
            return e.levels[index];
        }
        if (e.failed) {
            return nullptr;
        }
        if (!e.busy) {
            break;
        }
        c.changed.wait(lock);
    }
    // Halve from the nearest larger level held, or decode: at the size the schedule's largest
    // drawing needs when that serves this one too.
    std::size_t first = index;
    LevelPointer start;
    for (std::size_t i = index; i-- > 0;) {
        if (e.levels[i]) {
            start = e.levels[i];
            first = i + 1;
            break;
        }
    }
    if (!start && e.plan != nullptr) {
        first = std::min(e.top, index);
        e.top = first;
    }
    e.busy = true;
    const bool decoded = !start;
    std::size_t bytes = 0;
    for (std::size_t i = first; i <= index; ++i) {
        bytes += e.levelBytes(i);
    }
    makeRoom(c, bytes, e.plan != nullptr ? e.plan->current : 0, &e, garbage);
    c.reserved += bytes;
    c.notePeak();
    lock.unlock();
    garbage.clear();
    std::vector<LevelPointer> made = makeLevels(e, std::move(start), first, index);
    LevelPointer result = made.empty() ? nullptr : made.back();
    lock.lock();
    c.reserved -= bytes;
    e.lastDrawn = ++c.clock;
    store(c, e, first, std::move(made), decoded, garbage);
    makeRoom(c, 0, 0, &e, garbage);
    lock.unlock();
    return result;
}

// ---------------------------------------------------------------------------------------------
// The cache.

void BitmapCache::setByteLimit(std::size_t bytes)
{
    Cache& c = cache();
    Garbage garbage;
    std::lock_guard lock(c.mutex);
    c.limit = bytes;
    makeRoom(c, 0, 0, nullptr, garbage);
    c.changed.notify_all();
}

BitmapCache::Statistics BitmapCache::statistics()
{
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    return Statistics{c.limit,          c.held + c.reserved, c.peak,
                      c.decodes.load(), c.waits.load(),      static_cast<double>(c.waitNanoseconds.load()) / 1e9};
}

void BitmapCache::resetPeak()
{
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    c.peak = c.held + c.reserved;
}

void BitmapCache::purge()
{
    Cache& c = cache();
    Garbage garbage;
    std::lock_guard lock(c.mutex);
    const std::size_t limit = c.limit;
    c.limit = 0;
    makeRoom(c, 0, 0, nullptr, garbage);
    c.limit = limit;
}

// ---------------------------------------------------------------------------------------------
// Schedules.

BitmapSchedule::BitmapSchedule(const std::vector<Drawing>& drawings) : plan_(std::make_shared<SchedulePlan>())
{
    SchedulePlan& plan = *plan_;
    // Drawings of deferred bitmaps at a size that draws something; the others need nothing.
    std::vector<const Drawing*> scheduled;
    for (const Drawing& drawing : drawings) {
        if (drawing.bitmap && drawing.bitmap->deferred_ && std::isfinite(drawing.width) &&
            std::isfinite(drawing.height) && drawing.width > 0 && drawing.height > 0) {
            scheduled.push_back(&drawing);
        }
    }
    for (const Drawing* drawing : scheduled) {
        plan.bitmaps.push_back(drawing->bitmap);
        plan.order.emplace_back(drawing->step, drawing->bitmap->deferred_.get());
    }
    std::stable_sort(plan.order.begin(), plan.order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::sort(plan.bitmaps.begin(), plan.bitmaps.end());
    plan.bitmaps.erase(std::unique(plan.bitmaps.begin(), plan.bitmaps.end()), plan.bitmaps.end());

    Cache& c = cache();
    {
        std::lock_guard lock(c.mutex);
        for (const auto& bitmap : plan.bitmaps) {
            DeferredPixels& e = *bitmap->deferred_;
            e.plan = &plan;
            e.steps.clear();
            e.cursor = 0;
            e.top = bitmap->levelCount() - 1;
            e.bottom = 0;
        }
        for (const Drawing* drawing : scheduled) {
            DeferredPixels& e = *drawing->bitmap->deferred_;
            const std::size_t level = drawing->bitmap->levelIndexFor(drawing->width, drawing->height);
            e.top = std::min(e.top, level);
            e.bottom = std::max(e.bottom, level);
        }
        for (const auto& [step, e] : plan.order) {
            if (e->steps.empty() || e->steps.back() != step) {
                e->steps.push_back(step);
            }
        }
        for (const auto& bitmap : plan.bitmaps) {
            DeferredPixels* e = bitmap->deferred_.get();
            plan.lastUses.emplace_back(e->steps.back(), e);
        }
    }
    std::sort(plan.lastUses.begin(), plan.lastUses.end());

    const std::size_t workers = plan.bitmaps.empty() ? 0 : std::min(workerCount(), plan.bitmaps.size());
    for (std::size_t i = 0; i < workers; ++i) {
        try {
            plan.workers.emplace_back([&plan] { work(plan); });
        } catch (const std::system_error&) {
            break; // fewer workers only means more decoding while drawing
        }
    }
}

BitmapSchedule::~BitmapSchedule()
{
    Cache& c = cache();
    {
        std::lock_guard lock(c.mutex);
        plan_->stopping = true;
        c.changed.notify_all();
    }
    plan_->workers.clear(); // joins
    std::lock_guard lock(c.mutex);
    for (const auto& bitmap : plan_->bitmaps) {
        DeferredPixels& e = *bitmap->deferred_;
        if (e.plan == plan_.get()) {
            e.plan = nullptr;
            e.steps.clear();
            e.cursor = 0;
        }
    }
}

void BitmapSchedule::advanceTo(std::size_t step)
{
    SchedulePlan& plan = *plan_;
    Cache& c = cache();
    Garbage garbage;
    std::lock_guard lock(c.mutex);
    plan.current = step;
    while (plan.orderCursor < plan.order.size() && plan.order[plan.orderCursor].first < step) {
        ++plan.orderCursor;
    }
    while (plan.lastCursor < plan.lastUses.size() && plan.lastUses[plan.lastCursor].first < step) {
        DeferredPixels& e = *plan.lastUses[plan.lastCursor++].second;
        if (e.plan == &plan) {
            drop(c, e, garbage);
        }
    }
    c.changed.notify_all();
}

} // namespace platform::graphics
