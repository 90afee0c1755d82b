#include "graphics/BitmapSchedule.h"

#include "graphics/BitmapCacheCore.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>

namespace platform::graphics {

namespace detail {

// One level of one photo drawn at one step.
struct LevelUse {
    std::size_t step = 0;
    DeferredPixels* photo = nullptr;
    std::size_t level = 0;
};

struct PlanState {
    ScheduleCursor cursor;    // what the photos it publishes to point at
    std::size_t nextUse = 0;  // the first use not yet past
    std::size_t nextLast = 0; // the first last use not yet past
    bool stopping = false;
};

class SchedulePlan {
public:
    explicit SchedulePlan(const std::vector<BitmapSchedule::Drawing>& drawings);
    ~SchedulePlan();
    SchedulePlan(const SchedulePlan&) = delete;
    SchedulePlan& operator=(const SchedulePlan&) = delete;

    void advanceTo(std::size_t step);

private:
    void publish();
    void startWorkers();
    void stop();
    void work();
    std::optional<LevelUse> nextToMake(const CacheLock& lock);

    CacheCore& core_ = CacheCore::instance();
    // Fixed once built.
    std::vector<std::shared_ptr<const Bitmap>> bitmaps_; // every deferred bitmap it draws
    std::vector<LevelUse> uses_;                         // by step, then from the largest level
    std::vector<LevelUse> lastUses_;                     // each level's last use, by step
    // For each level drawn, its steps, ascending; handed to the photos when published.
    std::vector<std::pair<LevelUse, std::vector<std::size_t>>> levelSteps_;
    Guarded<PlanState> state_;
    std::size_t workerCount_ = 0;
    std::vector<std::jthread> workers_;
};

namespace {

// Takes back from a photo the steps a schedule gave its levels.
void forgetSteps(PhotoState& photo)
{
    for (LevelState& level : photo.levels) {
        level.steps.clear();
        level.cursor = 0;
        level.passingFailureStep = kNever;
    }
}

std::size_t workerCount() { return std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 4); }

} // namespace

SchedulePlan::SchedulePlan(const std::vector<BitmapSchedule::Drawing>& drawings)
{
    // Everything is built before anything is published, so that a failure leaves no trace.
    for (const auto& drawing : drawings) {
        // Drawings of deferred bitmaps at a size that draws something; the others need nothing.
        if (drawing.bitmap && drawing.bitmap->deferred_ && std::isfinite(drawing.width) &&
            std::isfinite(drawing.height) && drawing.width > 0 && drawing.height > 0) {
            uses_.push_back(LevelUse{drawing.step, drawing.bitmap->deferred_.get(),
                                     drawing.bitmap->levelIndexFor(drawing.width, drawing.height)});
            bitmaps_.push_back(drawing.bitmap);
        }
    }
    std::sort(bitmaps_.begin(), bitmaps_.end());
    bitmaps_.erase(std::unique(bitmaps_.begin(), bitmaps_.end()), bitmaps_.end());

    const auto byLevel = [](const LevelUse& a, const LevelUse& b) {
        return std::tie(a.photo, a.level, a.step) < std::tie(b.photo, b.level, b.step);
    };
    const auto same = [](const LevelUse& a, const LevelUse& b) {
        return a.photo == b.photo && a.level == b.level && a.step == b.step;
    };
    std::sort(uses_.begin(), uses_.end(), byLevel);
    uses_.erase(std::unique(uses_.begin(), uses_.end(), same), uses_.end());
    for (std::size_t i = 0; i < uses_.size();) {
        std::size_t end = i;
        std::vector<std::size_t> steps;
        for (; end < uses_.size() && uses_[end].photo == uses_[i].photo && uses_[end].level == uses_[i].level; ++end) {
            steps.push_back(uses_[end].step);
        }
        lastUses_.push_back(uses_[end - 1]);
        levelSteps_.emplace_back(uses_[i], std::move(steps));
        i = end;
    }
    std::stable_sort(uses_.begin(), uses_.end(), [](const LevelUse& a, const LevelUse& b) {
        return std::tie(a.step, a.level) < std::tie(b.step, b.level);
    });
    std::stable_sort(lastUses_.begin(), lastUses_.end(),
                     [](const LevelUse& a, const LevelUse& b) { return a.step < b.step; });
    workerCount_ = bitmaps_.empty() ? 0 : std::min(workerCount(), bitmaps_.size());
    workers_.reserve(workerCount_);

    publish();
    startWorkers();
}

SchedulePlan::~SchedulePlan() { stop(); }

void SchedulePlan::publish()
{
    const CacheLock lock = core_.lock();
    ScheduleCursor* cursor = &state_(lock).cursor;
    for (const auto& bitmap : bitmaps_) {
        PhotoState& p = bitmap->deferred_->state(lock);
        p.plan = cursor;
        forgetSteps(p);
    }
    for (auto& [use, steps] : levelSteps_) {
        use.photo->state(lock).levels[use.level].steps = std::move(steps);
    }
    core_.changed(lock);
}

void SchedulePlan::startWorkers()
{
    try {
        for (std::size_t i = 0; i < workerCount_; ++i) {
            try {
                workers_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break; // fewer workers only means more decoding while drawing
            }
        }
    } catch (...) {
        stop();
        throw;
    }
}

// Stops the workers and takes the hint back from the photos that still follow it.
void SchedulePlan::stop()
{
    {
        const CacheLock lock = core_.lock();
        state_(lock).stopping = true;
        core_.changed(lock);
    }
    workers_.clear(); // joins
    const CacheLock lock = core_.lock();
    const ScheduleCursor* cursor = &state_(lock).cursor;
    for (const auto& bitmap : bitmaps_) {
        PhotoState& p = bitmap->deferred_->state(lock);
        if (p.plan != cursor) {
            continue;
        }
        p.plan = nullptr;
        forgetSteps(p);
    }
    core_.changed(lock);
}

void SchedulePlan::advanceTo(std::size_t step)
{
    Garbage garbage;
    const CacheLock lock = core_.lock();
    PlanState& s = state_(lock);
    s.cursor.current = step;
    while (s.nextUse < uses_.size() && uses_[s.nextUse].step < step) {
        ++s.nextUse;
    }
    while (s.nextLast < lastUses_.size() && lastUses_[s.nextLast].step < step) {
        const LevelUse& last = lastUses_[s.nextLast++];
        if (last.photo->state(lock).plan == &s.cursor) {
            core_.drop(lock, *last.photo, last.level, garbage);
        }
    }
    core_.changed(lock);
}

// The nearest use whose level is neither held nor being made, within what may be made ahead.
std::optional<LevelUse> SchedulePlan::nextToMake(const CacheLock& lock)
{
    PlanState& s = state_(lock);
    const std::size_t current = s.cursor.current;
    const std::size_t horizon = core_.lean(lock) ? current + 1 : kNever;
    for (std::size_t i = s.nextUse; i < uses_.size() && uses_[i].step <= horizon; ++i) {
        const LevelUse& use = uses_[i];
        const PhotoState& p = use.photo->state(lock);
        if (p.plan != &s.cursor || p.failed || p.gone) {
            continue;
        }
        const LevelState& level = p.levels[use.level];
        if (!level.pixels && level.passingFailureStep != current && !core_.beingMade(lock, *use.photo, use.level)) {
            return use;
        }
    }
    return std::nullopt;
}

void SchedulePlan::work()
{
    Garbage garbage;
    CacheLock lock = core_.lock();
    while (!state_(lock).stopping) {
        const std::uint64_t generation = core_.state(lock).generation;
        const std::optional<LevelUse> use = nextToMake(lock);
        if (!use) {
            core_.waitForChange(lock, garbage, generation);
            continue;
        }
        const std::size_t distance = use->step - state_(lock).cursor.current;
        if (distance > 0 && core_.state(lock).waitingForNow > 0) {
            core_.waitForChange(lock, garbage, generation);
            continue;
        }
        LevelJob::Recipe recipe = LevelJob::recipe(lock, *use->photo, use->level);
        // A level the current step needs is made even beyond the limit when nothing else is.
        const bool room =
            core_.makeRoom(lock, recipe.bytes, distance, garbage) || (distance == 0 && core_.state(lock).inFlight == 0);
        if (!room) {
            core_.waitForChange(lock, garbage, generation);
            continue;
        }
        try {
            LevelJob job(lock, *use->photo, use->level, std::move(recipe), LevelJob::Budget::ahead, garbage);
            job.run();
        } catch (...) {
            // Recorded by the job: a drawing that needs the level tries again itself.
        }
        lock.freeUnlocked(garbage);
    }
    lock.freeUnlocked(garbage);
}

} // namespace detail

BitmapSchedule::BitmapSchedule(const std::vector<Drawing>& drawings)
    : plan_(std::make_unique<detail::SchedulePlan>(drawings))
{
}

BitmapSchedule::~BitmapSchedule() = default;

void BitmapSchedule::advanceTo(std::size_t step) { plan_->advanceTo(step); }

} // namespace platform::graphics
