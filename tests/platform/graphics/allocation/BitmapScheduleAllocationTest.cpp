/*
 * Tests BitmapSchedule when memory runs out. A schedule built from drawings of deferred bitmaps
 * starts workers that decode ahead. A construction hit by failing allocations, with
 * FailingAllocations given a growing allowance, must either throw or finish. It must leave no
 * extra threads, and every bitmap must still draw with the same pixels as one created directly. A
 * Watchdog aborts the process if any stage stalls, and thread counts are read from
 * /proc/self/task.
 */
#include "graphics/BitmapSchedule.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/Bitmap.h"
#include "support/allocation/FailingAllocations.h"

namespace {

using namespace std::chrono_literals;
using platform::graphics::Bitmap;
using platform::graphics::BitmapSchedule;
using platform::graphics::BitmapSource;
using platform::graphics::PixelStorage;
using plovex::testing::FailingAllocations;

// Ends the program, with a message, when a stage does not finish within the limit: a hang fails
// the test rather than stalling the run.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit) : limit_(limit), thread_([this] { watch(); }) {}
    // cancelled_ is set under the lock before notifying, so watch() wakes from wait_until and
    // exits its loop, and join returns at once rather than at the deadline.
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // A new stage begins, with the whole limit before it.
    void stage(std::string what)
    {
        std::lock_guard lock(mutex_);
        what_ = std::move(what);
        // Each stage restarts the full limit; the notify makes watch() wait again until the new
        // deadline.
        deadline_ = std::chrono::steady_clock::now() + limit_;
        changed_.notify_all();
    }

private:
    void watch()
    {
        std::unique_lock lock(mutex_);
        while (!cancelled_) {
            // Checked after every wake, including spurious ones and deadline changes, so only a
            // stage that is really overdue aborts.
            if (std::chrono::steady_clock::now() >= deadline_) {
                std::fprintf(stderr, "watchdog: no progress in %lld s while %s; aborting\n",
                             static_cast<long long>(limit_.count()), what_.c_str());
                std::fflush(stderr);
                // An abort rather than a test failure, because a hung worker or join would never
                // return to report one.
                std::abort();
            }
            changed_.wait_until(lock, deadline_);
        }
    }

    const std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string what_ = "starting";
    // limit_ is declared earlier, so it is already set here, and the first deadline is the limit
    // counted from construction.
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + limit_;
    bool cancelled_ = false;
    std::thread thread_; // last: it starts once the rest is ready
};

// Opaque, repeatable pixels that vary with the seed, so each photo's levels differ. The uint8_t
// casts wrap every channel modulo 256.
std::vector<std::uint8_t> patternPixels(std::size_t width, std::size_t height, int seed)
{
    std::vector<std::uint8_t> pixels(width * height * 4);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.data() + (y * width + x) * 4;
            p[0] = static_cast<std::uint8_t>(x * 7 + static_cast<std::size_t>(seed) * 31);
            p[1] = static_cast<std::uint8_t>(y * 5 + (x ^ y));
            p[2] = static_cast<std::uint8_t>(seed * 17 + static_cast<int>((x * y) % 251));
            p[3] = 255;
        }
    }
    return pixels;
}

// Gives level 0 of a fixed pattern; records the threads that asked.
class PatternSource : public BitmapSource {
public:
    explicit PatternSource(std::vector<std::uint8_t> pixels) : pixels_(std::move(pixels)) {}

    // The level index is ignored. Each call returns level 0 with a fresh copy of the pixels, after
    // recording the calling thread.
    std::optional<Pixels> decode(std::size_t) const override
    {
        {
            std::lock_guard lock(mutex_);
            threads_.insert(std::this_thread::get_id());
        }
        return Pixels{0, PixelStorage(pixels_.begin(), pixels_.end())};
    }

    // True once any decode ran on a thread other than the caller's. Called from the test thread,
    // that means a worker decoded.
    bool decodedOnAnotherThread() const
    {
        std::lock_guard lock(mutex_);
        return std::any_of(threads_.begin(), threads_.end(),
                           [](std::thread::id id) { return id != std::this_thread::get_id(); });
    }

private:
    std::vector<std::uint8_t> pixels_;
    // Mutable so the const decode can record threads; the mutex guards threads_ against concurrent
    // workers.
    mutable std::mutex mutex_;
    mutable std::set<std::thread::id> threads_;
};

struct Photo {
    std::shared_ptr<const PatternSource> source;
    std::shared_ptr<const Bitmap> bitmap;    // deferred
    std::shared_ptr<const Bitmap> reference; // made from the same pixels
};

// Drawings use steps 0 to 5: photo i appears at steps i, i + 1 and i + 2, with i up to 3.
constexpr std::size_t kSteps = 6;

// Four photos (as many as the schedule has workers at most), so that several workers start.
std::vector<Photo> makePhotos()
{
    const std::pair<std::size_t, std::size_t> sizes[] = {{64, 48}, {40, 40}, {90, 30}, {33, 77}};
    std::vector<Photo> photos;
    int seed = 1;
    for (const auto& [width, height] : sizes) {
        std::vector<std::uint8_t> pixels = patternPixels(width, height, seed++);
        auto source = std::make_shared<const PatternSource>(pixels);
        photos.push_back(
            Photo{source, Bitmap::createDeferred(width, height, true, source), Bitmap::create(width, height, pixels)});
    }
    return photos;
}

// Each photo drawn whole, at half and at a fifth of its size, on three consecutive steps.
std::vector<BitmapSchedule::Drawing> drawingsOf(const std::vector<Photo>& photos)
{
    std::vector<BitmapSchedule::Drawing> drawings;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        const double width = static_cast<double>(photos[i].bitmap->width());
        const double height = static_cast<double>(photos[i].bitmap->height());
        const double scales[] = {1.0, 0.5, 0.2};
        for (std::size_t k = 0; k < 3; ++k) {
            // Fields in order: bitmap, step, drawn width and drawn height. Photo 0 covers steps 0
            // to 2 and photo 3 covers steps 3 to 5, so photos overlap in time.
            drawings.push_back({photos[i].bitmap, i + k, width * scales[k], height * scales[k]});
        }
    }
    return drawings;
}

const Photo& photoOf(const std::vector<Photo>& photos, const BitmapSchedule::Drawing& drawing)
{
    // Matches by bitmap pointer. The drawings here are built from these photos, so the search
    // finds one.
    return *std::find_if(photos.begin(), photos.end(), [&](const Photo& p) { return p.bitmap == drawing.bitmap; });
}

::testing::AssertionResult drawsAsItsPixels(const Photo& photo, double width, double height)
{
    // The deferred bitmap and the reference made from the same pixels must pick the same level for
    // this size and hold identical bytes.
    const auto level = photo.bitmap->levelFor(width, height);
    const auto expected = photo.reference->levelFor(width, height);
    if (!level) {
        return ::testing::AssertionFailure() << "no pixels at " << width << " x " << height;
    }
    if (level->width != expected->width || level->height != expected->height) {
        return ::testing::AssertionFailure()
               << "level of " << level->width << " x " << level->height << " at " << width << " x " << height
               << ", expected " << expected->width << " x " << expected->height;
    }
    if (!std::equal(level->pixels.begin(), level->pixels.end(), expected->pixels.begin(), expected->pixels.end())) {
        return ::testing::AssertionFailure() << "other pixels at " << width << " x " << height;
    }
    return ::testing::AssertionSuccess();
}

void expectEveryDrawingWorks(const std::vector<Photo>& photos, const std::vector<BitmapSchedule::Drawing>& drawings)
{
    for (const auto& drawing : drawings) {
        EXPECT_TRUE(drawsAsItsPixels(photoOf(photos, drawing), drawing.width, drawing.height));
    }
}

void expectScheduleWorks(const std::vector<Photo>& photos, const std::vector<BitmapSchedule::Drawing>& drawings)
{
    BitmapSchedule schedule(drawings);
    // Advances one step at a time and checks each drawing at its own step.
    for (std::size_t step = 0; step < kSteps; ++step) {
        schedule.advanceTo(step);
        for (const auto& drawing : drawings) {
            if (drawing.step == step) {
                EXPECT_TRUE(drawsAsItsPixels(photoOf(photos, drawing), drawing.width, drawing.height))
                    << "at step " << step;
            }
        }
    }
}

// Counts this process's threads: each is an entry under /proc/self/task.
std::size_t threadCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

// Threads that were joined may linger in /proc for a moment.
bool threadsSettleTo(std::size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (threadCount() > count) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(BitmapScheduleAllocation, StartsWorkersThatDecodeAhead)
{
    // The sweep below fails each allocation of the construction in turn; starting the workers
    // is among them.
    Watchdog watchdog(60s);
    const std::vector<Photo> photos = makePhotos();
    const std::vector<BitmapSchedule::Drawing> drawings = drawingsOf(photos);
    watchdog.stage("waiting for a worker to decode");
    BitmapSchedule schedule(drawings);
    // Workers run on their own schedule, so this polls for up to 30 s until the first photo's
    // source sees a decode from another thread.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!photos[0].source->decodedOnAnotherThread() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(photos[0].source->decodedOnAnotherThread());
}

TEST(BitmapScheduleAllocation, ConstructionThatRunsOutOfMemoryLeavesNoTrace)
{
    Watchdog watchdog(60s);
    const std::vector<Photo> photos = makePhotos();
    const std::vector<BitmapSchedule::Drawing> drawings = drawingsOf(photos);
    // Taken after the photos are built and before any schedule exists: every failed construction
    // must return to this count.
    const std::size_t threadsBefore = threadCount();

    // Each allocation of the construction fails in turn, until one gets through without a failure.
    std::size_t failedConstructions = 0;
    for (std::size_t allowed = 0;; ++allowed) {
        // The bound stops a construction that never succeeds from looping forever.
        ASSERT_LT(allowed, 100000u) << "construction never got through";
        const std::string when = " with " + std::to_string(allowed) + " allocations allowed";
        watchdog.stage("constructing a schedule" + when);

        // An optional, so a failed emplace leaves nothing to destroy, while a successful one is
        // destroyed by reset() outside the failing scope.
        std::optional<BitmapSchedule> schedule;
        bool threw = false;
        bool anyFailed = false;
        {
            // Allocations fail only inside this scope; reset() and the checks below allocate
            // normally.
            FailingAllocations failing(allowed);
            try {
                schedule.emplace(drawings);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            // Read before the scope ends, because failing is destroyed with it.
            anyFailed = failing.anyFailed();
        }
        watchdog.stage("ending a schedule" + when);
        schedule.reset();
        // No allocation failed under this allowance, so construction ran to completion: it must
        // not have thrown, and the sweep ends here.
        if (!anyFailed) {
            EXPECT_FALSE(threw);
            break;
        }
        // A failed allocation may be absorbed without a throw; only constructions that threw are
        // counted.
        failedConstructions += threw ? 1 : 0;

        watchdog.stage("drawing after a construction" + when);
        // Any workers started before the failure must have been joined.
        EXPECT_TRUE(threadsSettleTo(threadsBefore)) << "workers left running" << when;
        expectEveryDrawingWorks(photos, drawings);
        watchdog.stage("using a new schedule after a construction" + when);
        expectScheduleWorks(photos, drawings);
        // Stops the sweep at the first allowance that broke something and names it.
        if (::testing::Test::HasFailure()) {
            FAIL() << "after a construction" << when;
        }
    }
    // At least one allowance must have made construction throw; otherwise the sweep tested no
    // failing path.
    EXPECT_GT(failedConstructions, 0u);
    // After all the failed attempts, the bitmaps still draw correctly and a new schedule still
    // works.
    watchdog.stage("drawing after the sweep");
    expectEveryDrawingWorks(photos, drawings);
    expectScheduleWorks(photos, drawings);
}

} // namespace
