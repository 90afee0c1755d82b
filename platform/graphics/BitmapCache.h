#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/Bitmap.h"

namespace platform::graphics {

namespace detail {
struct SchedulePlan;
}

// The one store of decoded levels of deferred bitmaps, shared by the process. It holds at most
// its byte limit of them: when a level must be made beyond it, it drops those of the bitmap
// needed furthest in the future (as far as a BitmapSchedule tells; bitmaps that none schedules
// count as needed last, the least recently drawn first). Levels being drawn, or needed by the
// step a schedule is at, are never dropped; drawing them may exceed the limit.
class BitmapCache {
public:
    struct Statistics {
        std::size_t byteLimit = 0;
        std::size_t residentBytes = 0; // decoded levels held, and those being decoded ahead
        std::size_t peakBytes = 0;     // the most residentBytes has been since resetPeak
        std::uint64_t decodes = 0;     // times a source was asked for pixels
        std::uint64_t waits = 0;       // times a level was asked for before it was made
        double waitSeconds = 0;        // and the time those calls took
    };

    // 128 MiB: at 1080p, ten 12-megapixel photos at the size they are drawn (12 MB each): the
    // two on screen and those being decoded ahead of them.
    static constexpr std::size_t kDefaultByteLimit = std::size_t{128} << 20;

    static void setByteLimit(std::size_t bytes);
    static Statistics statistics();
    static void resetPeak();
    // Drops every level that is not being drawn or needed by a schedule's current step. Memory
    // pressure (dispatch::MemoryPressure) does this too.
    static void purge();
};

// When each of a set of bitmaps will be drawn, and how large, for the steps 0, 1, 2, ... of a
// piece of work (frames of a video): a hint to the cache. While the schedule lives, worker
// threads decode deferred bitmaps ahead of the step that first needs them, at the one size
// that serves their largest drawing, as far as the cache's limit allows; each bitmap's levels
// are released after the last step that draws it. Drawing works the same without a schedule,
// or when the hint is wrong; it only waits more.
class BitmapSchedule {
public:
    struct Drawing {
        std::shared_ptr<const Bitmap> bitmap;
        std::size_t step = 0;
        double width = 0; // drawn size in pixels
        double height = 0;
    };

    // Starts decoding for step 0 at once.
    explicit BitmapSchedule(const std::vector<Drawing>& drawings);
    ~BitmapSchedule();
    BitmapSchedule(const BitmapSchedule&) = delete;
    BitmapSchedule& operator=(const BitmapSchedule&) = delete;

    // The drawing of `step` begins: what it needs is kept, what no later step needs is released.
    void advanceTo(std::size_t step);

private:
    std::shared_ptr<detail::SchedulePlan> plan_;
};

} // namespace platform::graphics
