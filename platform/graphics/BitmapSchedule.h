#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "graphics/Bitmap.h"

namespace platform::graphics {

namespace detail {
class SchedulePlan;
}

// When each of a set of bitmaps will be drawn, and how large, for the steps 0, 1, 2, ... of a
// piece of work (frames of a video): a hint to the BitmapCache. While the schedule lives, worker
// threads make the levels that deferred bitmaps are drawn from ahead of the step that needs
// them, the nearest first, as far as the cache's limit allows; each level is released after the
// last step that draws it. Drawing works the same without a schedule, or when the hint is wrong;
// it only waits more.
class BitmapSchedule {
public:
    struct Drawing {
        std::shared_ptr<const Bitmap> bitmap;
        std::size_t step = 0;
        double width = 0; // drawn size in pixels
        double height = 0;
    };

    // Starts making what step 0 needs at once.
    explicit BitmapSchedule(const std::vector<Drawing>& drawings);
    ~BitmapSchedule();
    BitmapSchedule(const BitmapSchedule&) = delete;
    BitmapSchedule& operator=(const BitmapSchedule&) = delete;

    // The drawing of `step` begins: what it needs is kept, what no later step needs is released.
    void advanceTo(std::size_t step);

private:
    std::unique_ptr<detail::SchedulePlan> plan_;
};

} // namespace platform::graphics
