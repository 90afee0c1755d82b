#include "graphics/BitmapCache.h"
#include "dispatch/MemoryPressure.h"
#include "graphics/BitmapContext.h"
#include "graphics/BitmapSchedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "support/TestPixels.h"

namespace {

using platform::graphics::Bitmap;
using platform::graphics::BitmapCache;
using platform::graphics::BitmapSchedule;
using platform::graphics::BitmapSource;
using platform::graphics::PixelStorage;
using platform::graphics::Rect;

// Pixels made from a seed, always at full size (as a format without scaled decoding), counting
// how often it is asked; or nothing, once `broken` is set.
class TestSource : public BitmapSource {
public:
    TestSource(std::size_t width, std::size_t height, int seed) : width_(width), height_(height), seed_(seed) {}

    std::optional<Pixels> decode(std::size_t) const override
    {
        ++decodes;
        if (broken) return std::nullopt;
        if (failFirst > 0) {
            --failFirst;
            failure();
        }
        if (onDecode) onDecode();
        PixelStorage pixels(width_ * height_ * 4);
        for (std::size_t y = 0; y < height_; ++y) {
            for (std::size_t x = 0; x < width_; ++x) {
                std::uint8_t* p = pixels.data() + (y * width_ + x) * 4;
                p[0] = static_cast<std::uint8_t>(x * 7 + static_cast<std::size_t>(seed_) * 31);
                p[1] = static_cast<std::uint8_t>(y * 5 + (x ^ y));
                p[2] = static_cast<std::uint8_t>(seed_ * 17 + static_cast<int>((x * y) % 251));
                p[3] = 255;
            }
        }
        return Pixels{0, std::move(pixels)};
    }

    mutable std::atomic<int> decodes{0};
    std::atomic<bool> broken{false};
    mutable std::atomic<int> failFirst{0}; // this many decodes call `failure`, which throws
    std::function<void()> failure;
    std::function<void()> onDecode;

private:
    std::size_t width_, height_;
    int seed_;
};

struct Deferred {
    std::shared_ptr<TestSource> source;
    std::shared_ptr<const Bitmap> bitmap;
};

Deferred deferred(std::size_t width, std::size_t height, int seed)
{
    auto source = std::make_shared<TestSource>(width, height, seed);
    return {source, Bitmap::createDeferred(width, height, true, source)};
}

// Sets the cache's byte limit for one test and forgets what it held before.
class CacheLimit {
public:
    explicit CacheLimit(std::size_t bytes) : before_(BitmapCache::statistics().byteLimit)
    {
        BitmapCache::setByteLimit(bytes);
        BitmapCache::resetPeak();
    }
    ~CacheLimit() { BitmapCache::setByteLimit(before_); }

private:
    std::size_t before_;
};

std::vector<std::uint8_t> draw(const Bitmap& bitmap, Rect rect, std::size_t width, std::size_t height)
{
    testpixels::Canvas canvas(width, height);
    auto context = testpixels::contextOver(canvas);
    context->setFillColor(platform::graphics::Color::black());
    context->fillRect(Rect{0, 0, double(width), double(height)});
    context->drawImage(rect, bitmap);
    return canvas.snapshot();
}

TEST(BitmapCacheTest, ALevelIsNeverSmallerThanTheDrawnSize)
{
    struct Case {
        const char* name;
        double hintWidth, hintHeight; // 0: no schedule
        double width, height;
    };
    const Case cases[] = {
        {"no schedule, small", 0, 0, 40, 30},
        {"no schedule, whole", 0, 0, 300, 200},
        {"hinted small, drawn larger", 40, 30, 150, 100},
        {"hinted small, drawn whole", 40, 30, 299.5, 199.5},
        {"hinted small, drawn tall and thin", 40, 30, 10, 199},
        {"hinted large, drawn small", 300, 200, 20, 13},
        {"hinted large, drawn larger than the image", 300, 200, 900, 600},
    };
    for (const Case& c : cases) {
        auto d = deferred(300, 200, 1);
        std::unique_ptr<BitmapSchedule> schedule;
        if (c.hintWidth > 0) {
            schedule = std::make_unique<BitmapSchedule>(
                std::vector<BitmapSchedule::Drawing>{{d.bitmap, 0, c.hintWidth, c.hintHeight}});
            schedule->advanceTo(0);
            ASSERT_NE(d.bitmap->levelFor(c.hintWidth, c.hintHeight), nullptr) << c.name;
        }
        const auto level = d.bitmap->levelFor(c.width, c.height);
        ASSERT_NE(level, nullptr) << c.name;
        const std::size_t index = d.bitmap->levelIndexFor(c.width, c.height);
        EXPECT_EQ(level->width, d.bitmap->levelWidth(index)) << c.name;
        EXPECT_EQ(level->height, d.bitmap->levelHeight(index)) << c.name;
        EXPECT_EQ(level->pixels.size(), level->width * level->height * 4) << c.name;
        if (c.width <= 300 && c.height <= 200) {
            EXPECT_GE(double(level->width), c.width) << c.name;
            EXPECT_GE(double(level->height), c.height) << c.name;
        } else {
            EXPECT_EQ(index, 0u) << c.name;
        }
        if (index + 1 < d.bitmap->levelCount()) { // and it is the smallest such level
            EXPECT_TRUE(double(d.bitmap->levelWidth(index + 1)) < c.width ||
                        double(d.bitmap->levelHeight(index + 1)) < c.height)
                << c.name;
        }
    }
}

// A deferred bitmap's levels are those of a bitmap made from the same pixels.
TEST(BitmapCacheTest, DeferredLevelsEqualTheLevelsOfTheSamePixels)
{
    auto d = deferred(45, 31, 2);
    auto pixels = d.source->decode(0);
    auto eager = Bitmap::create(45, 31, std::move(pixels->pixels));
    ASSERT_EQ(d.bitmap->levelCount(), eager->levelCount());
    for (std::size_t i = d.bitmap->levelCount(); i-- > 0;) {
        EXPECT_EQ(d.bitmap->level(i)->pixels, eager->level(i)->pixels) << "level " << i;
    }
    EXPECT_EQ(d.bitmap->level(d.bitmap->levelCount()), nullptr);
}

TEST(BitmapCacheTest, AnEvictedBitmapIsDecodedAgainAndDrawnIdentically)
{
    constexpr std::size_t kSide = 64;
    const CacheLimit limit(kSide * kSide * 4); // one bitmap
    // The first bitmap is drawn at steps 0 and 11; ten others, each at one step, come between.
    std::vector<Deferred> bitmaps;
    std::vector<BitmapSchedule::Drawing> drawings;
    for (int i = 0; i < 11; ++i) {
        bitmaps.push_back(deferred(kSide, kSide, i));
        drawings.push_back({bitmaps.back().bitmap, std::size_t(i), 50, 40});
    }
    drawings.push_back({bitmaps[0].bitmap, 11, 50, 40});
    const Rect rect{3.25, 4.5, 50, 40};
    std::vector<std::vector<std::uint8_t>> frames;
    {
        BitmapSchedule schedule(drawings);
        for (std::size_t step = 0; step < drawings.size(); ++step) {
            schedule.advanceTo(step);
            frames.push_back(draw(*drawings[step].bitmap, rect, 60, 50));
            EXPECT_LE(BitmapCache::statistics().residentBytes, kSide * kSide * 4) << "step " << step;
        }
    }
    EXPECT_EQ(bitmaps[0].source->decodes.load(), 2);
    EXPECT_EQ(frames[0], frames[11]);
    EXPECT_NE(frames[0], frames[1]);
}

TEST(BitmapCacheTest, TheByteLimitIsHeldAndEachBitmapIsReleasedAfterItsLastStep)
{
    constexpr std::size_t kWidth = 64, kHeight = 48, kBytes = kWidth * kHeight * 4;
    const CacheLimit limit(5 * kBytes);
    std::vector<Deferred> bitmaps;
    std::vector<BitmapSchedule::Drawing> drawings;
    for (int i = 0; i < 30; ++i) { // each drawn on three steps in a row, twice
        bitmaps.push_back(deferred(kWidth, kHeight, i));
        for (std::size_t k = 0; k < 3; ++k) {
            drawings.push_back({bitmaps.back().bitmap, std::size_t(i) * 3 + k, kWidth, kHeight});
            drawings.push_back({bitmaps.back().bitmap, std::size_t(i) * 3 + k, kWidth / 2.0, kHeight / 2.0});
        }
    }
    {
        BitmapSchedule schedule(drawings);
        for (const auto& drawing : drawings) {
            schedule.advanceTo(drawing.step);
            ASSERT_NE(drawing.bitmap->levelFor(drawing.width, drawing.height), nullptr);
        }
        schedule.advanceTo(90);
        EXPECT_EQ(BitmapCache::statistics().residentBytes, 0u) << "every bitmap is past its last step";
    }
    const auto stats = BitmapCache::statistics();
    // Two levels per bitmap: the drawn size and its half.
    EXPECT_LE(stats.peakBytes, 5 * kBytes);
    EXPECT_GE(stats.peakBytes, kBytes + kBytes / 4);
    for (const auto& d : bitmaps) EXPECT_EQ(d.source->decodes.load(), 1) << "decoded once, never dropped early";
}

TEST(BitmapCacheTest, MemoryPressureDropsTheDecodedPixelsAndTheyAreMadeAgainAlike)
{
    auto d = deferred(96, 80, 5);
    const Rect rect{1.5, 2.25, 60, 50};
    const auto before = draw(*d.bitmap, rect, 64, 56);
    ASSERT_GT(BitmapCache::statistics().residentBytes, 0u);
    platform::dispatch::MemoryPressure::notify();
    EXPECT_EQ(BitmapCache::statistics().residentBytes, 0u);
    EXPECT_EQ(draw(*d.bitmap, rect, 64, 56), before);
    EXPECT_EQ(d.source->decodes.load(), 2);
}

TEST(BitmapCacheTest, OnlyADrawingThatFindsItsPixelsMissingCountsAsWaiting)
{
    auto d = deferred(96, 80, 6);
    const auto before = BitmapCache::statistics();
    ASSERT_NE(d.bitmap->levelFor(60, 50), nullptr); // decodes
    ASSERT_NE(d.bitmap->levelFor(60, 50), nullptr); // ready
    ASSERT_NE(d.bitmap->levelFor(30, 25), nullptr); // halves the one held
    const auto after = BitmapCache::statistics();
    EXPECT_EQ(after.waits - before.waits, 2u);
    EXPECT_GT(after.waitSeconds, before.waitSeconds);
    EXPECT_EQ(d.source->decodes.load(), 1);
}

TEST(BitmapCacheTest, ASourceThatGivesNothingIsReportedByTheDrawingAndDrawsNothing)
{
    auto d = deferred(20, 20, 3);
    d.source->broken = true;
    EXPECT_EQ(d.bitmap->level(0), nullptr);
    testpixels::Canvas canvas(10, 10);
    auto context = testpixels::contextOver(canvas);
    const auto before = canvas.snapshot();
    EXPECT_FALSE(context->drawImage(Rect{0, 0, 10, 10}, *d.bitmap));
    EXPECT_EQ(canvas.snapshot(), before);
    EXPECT_EQ(d.source->decodes.load(), 1) << "a source that can never give pixels is asked once";
}

// Runs `body` on a thread of its own; a call that never returns fails the test and ends the
// program instead of hanging it.
template <class Body>
void withinSeconds(int seconds, const char* what, Body body)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([done, body] {
        body();
        done->set_value();
    }).detach();
    if (finished.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        ADD_FAILURE() << what << ": still waiting after " << seconds << " s";
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

// A failure that may pass (out of memory, too many open files, or whatever a decoder throws)
// is not kept: the drawing tries once more at once, and the next drawing tries again.
TEST(BitmapCacheTest, AFailureThatMayPassIsTriedAgainAndNeverLeavesTheBitmapStuck)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
    };
    const Case cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }},
        {"too many open files", [] { throw std::system_error(EMFILE, std::generic_category()); }},
        {"not a std::exception", [] { throw 42; }},
    };
    for (const Case& c : cases) {
        for (const int failures : {1, 2, 3}) {
            withinSeconds(60, c.name, [&] {
                auto d = deferred(40, 30, 7);
                d.source->failFirst = failures;
                d.source->failure = c.fail;
                const auto first = d.bitmap->level(1);
                // Two attempts per drawing: one failure is absorbed, two fail this drawing only.
                EXPECT_EQ(first != nullptr, failures < 2) << c.name << ", " << failures;
                std::shared_ptr<const Bitmap::Level> later;
                for (int i = 0; i < 2 && !later; ++i) later = d.bitmap->level(1);
                ASSERT_NE(later, nullptr) << c.name << ", " << failures;
                auto pixels = d.source->decode(0);
                EXPECT_EQ(later->pixels, Bitmap::create(40, 30, std::move(pixels->pixels))->level(1)->pixels);
            });
        }
    }
}

// A photo drawn small on every step and large on one holds the large level only around that
// step: levels, not photos, are what a drawing holds.
TEST(BitmapCacheTest, ALargeLevelIsReleasedAfterItsLastUseWhileTheSmallOneStays)
{
    constexpr std::size_t kWidth = 400, kHeight = 300;
    const CacheLimit limit(64 << 20);
    auto d = deferred(kWidth, kHeight, 8);
    std::vector<BitmapSchedule::Drawing> drawings;
    for (std::size_t step = 0; step < 10; ++step) drawings.push_back({d.bitmap, step, 50, 37.5});
    drawings.push_back({d.bitmap, 5, double(kWidth), double(kHeight)});
    const std::size_t small = d.bitmap->levelIndexFor(50, 37.5);
    const std::size_t smallBytes = d.bitmap->levelWidth(small) * d.bitmap->levelHeight(small) * 4;
    BitmapSchedule schedule(drawings);
    for (std::size_t step = 0; step < 10; ++step) {
        schedule.advanceTo(step);
        ASSERT_NE(d.bitmap->levelFor(50, 37.5), nullptr);
        if (step == 5) {
            ASSERT_NE(d.bitmap->level(0), nullptr);
        }
        if (step > 5) {
            EXPECT_EQ(BitmapCache::statistics().residentBytes, smallBytes) << "step " << step;
        }
    }
}

// Two schedules at very different steps: each level's next use counts from its own schedule's
// step, so a photo needed in one step of one (at step 1005) stays while one needed in 49 steps of
// the other (at step 50) goes.
TEST(BitmapCacheTest, EvictionCountsEachScheduleFromItsOwnStep)
{
    constexpr std::size_t kSide = 32, kBytes = kSide * kSide * 4;
    const CacheLimit limit(2 * kBytes);
    auto x = deferred(kSide, kSide, 10);
    auto y = deferred(kSide, kSide, 11);
    auto z = deferred(kSide, kSide, 12);
    BitmapSchedule far({{x.bitmap, 1000, kSide, kSide}, {x.bitmap, 1005, kSide, kSide}});
    far.advanceTo(1000);
    ASSERT_NE(x.bitmap->level(0), nullptr);
    far.advanceTo(1004);
    BitmapSchedule near({{y.bitmap, 0, kSide, kSide}, {z.bitmap, 1, kSide, kSide}, {y.bitmap, 50, kSide, kSide}});
    near.advanceTo(0);
    ASSERT_NE(y.bitmap->level(0), nullptr);
    near.advanceTo(1);
    ASSERT_NE(z.bitmap->level(0), nullptr);
    far.advanceTo(1005);
    ASSERT_NE(x.bitmap->level(0), nullptr);
    EXPECT_EQ(x.source->decodes.load(), 1) << "needed in 1 step, it was kept";
    near.advanceTo(50);
    ASSERT_NE(y.bitmap->level(0), nullptr);
    EXPECT_EQ(y.source->decodes.load(), 2) << "needed in 49 steps, it made room";
}

// After memory pressure, a schedule decodes ahead only what its next step needs for a while,
// instead of filling the whole limit again at once.
TEST(BitmapCacheTest, AfterMemoryPressureOnlyTheNextStepIsMadeAhead)
{
    constexpr std::size_t kWidth = 64, kHeight = 48, kBytes = kWidth * kHeight * 4;
    const CacheLimit limit(64 * kBytes);
    std::vector<Deferred> bitmaps;
    std::vector<BitmapSchedule::Drawing> drawings;
    for (int i = 0; i < 20; ++i) {
        bitmaps.push_back(deferred(kWidth, kHeight, 20 + i));
        drawings.push_back({bitmaps.back().bitmap, std::size_t(i), double(kWidth), double(kHeight)});
    }
    BitmapSchedule schedule(drawings);
    schedule.advanceTo(0);
    ASSERT_NE(bitmaps[0].bitmap->level(0), nullptr);
    platform::dispatch::MemoryPressure::notify();
    const auto decodes = [&] {
        int total = 0;
        for (const auto& d : bitmaps) total += d.source->decodes.load();
        return total;
    };
    const int before = decodes();
    schedule.advanceTo(1);
    ASSERT_NE(bitmaps[1].bitmap->level(0), nullptr);
    // Time for the workers to decode whatever they would; they only make step 2's photo.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(BitmapCache::statistics().residentBytes, 2 * kBytes);
    EXPECT_LE(decodes() - before, 2) << "photos 1 and 2";
}

// A level dropped to make room is freed before the level that needed the room is made, so that
// the two are never in memory at once.
TEST(BitmapCacheTest, WhatIsDroppedForRoomIsFreedBeforeTheNewLevelIsMade)
{
    constexpr std::size_t kSide = 64;
    const CacheLimit limit(kSide * kSide * 4); // one level
    auto first = deferred(kSide, kSide, 30);
    auto second = deferred(kSide, kSide, 31);
    std::weak_ptr<const Bitmap::Level> dropped = first.bitmap->level(0);
    ASSERT_FALSE(dropped.expired());
    bool freedFirst = false;
    second.source->onDecode = [&] { freedFirst = dropped.expired(); };
    ASSERT_NE(second.bitmap->level(0), nullptr);
    EXPECT_TRUE(freedFirst);
}

// Memory for decodes outside the cache counts within its limit: a reservation larger than the
// limit runs alone, and one that does not fit waits until it is given back.
TEST(BitmapCacheTest, AReservationBeyondTheLimitRunsAloneAndTheNextWaitsForIt)
{
    const CacheLimit limit(1000);
    auto first = std::make_unique<BitmapCache::Reservation>(5000);
    EXPECT_EQ(BitmapCache::statistics().residentBytes, 5000u);
    std::atomic<bool> second{false};
    std::thread other([&] {
        const BitmapCache::Reservation reservation(10);
        second = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(second.load());
    first.reset();
    other.join();
    EXPECT_TRUE(second.load());
    EXPECT_EQ(BitmapCache::statistics().residentBytes, 0u);
}

TEST(BitmapCacheTest, DrawingOnSeveralThreadsWhileThePixelsAreDroppedGivesTheSamePixels)
{
    const CacheLimit limit(1);
    auto d = deferred(96, 80, 4);
    const auto expected = d.bitmap->level(1)->pixels;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                const auto level = d.bitmap->levelFor(48 - t, 40);
                if (t == 0) BitmapCache::purge(); // while the others may be drawing from it
                if (!level || level->pixels != expected) ++mismatches;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GT(d.source->decodes.load(), 1);
}

} // namespace
