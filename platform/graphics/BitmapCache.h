#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/Bitmap.h"

namespace platform::graphics {

// The one store of decoded levels of deferred bitmaps, shared by the process. A drawing holds
// only the level it draws. The cache holds levels within its byte limit, together with the
// memory of decodes in flight (see Reservation): when room is needed, it drops the levels
// needed furthest in the future (as a BitmapSchedule tells; levels that none schedules count as
// needed last, the least recently drawn first). Levels needed by the step a schedule is at are
// never dropped for room; drawing them, or one decode when nothing else runs, may exceed the
// limit.
class BitmapCache {
public:
    struct Statistics {
        std::size_t byteLimit = 0;
        std::size_t residentBytes = 0; // decoded levels held, and decodes in flight
        std::size_t peakBytes = 0;     // the most residentBytes has been since resetPeak
        std::uint64_t decodes = 0;     // times a source was asked for pixels
        std::uint64_t waits = 0;       // times a level was asked for before it was made
        double waitSeconds = 0;        // and the time those calls took
    };

    // Memory that a decode outside the cache (loading an image) takes while it runs, counted
    // within the byte limit: made once the bytes fit, after dropping levels not needed now, or
    // once no other decode is in flight; given back when destroyed.
    class Reservation {
    public:
        explicit Reservation(std::size_t bytes);
        ~Reservation();
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;

    private:
        std::size_t bytes_;
    };

    // 128 MiB: at 1080p, ten 12-megapixel photos at the size they are drawn (12 MB each): the
    // two on screen and those being decoded ahead of them.
    static constexpr std::size_t kDefaultByteLimit = std::size_t{128} << 20;

    static void setByteLimit(std::size_t bytes);
    static Statistics statistics();
    static void resetPeak();
    // Drops every level not needed by a schedule's current step, and for a while has schedules
    // decode ahead only what their next step needs. Memory pressure (dispatch::MemoryPressure)
    // does this too.
    static void purge();
};

} // namespace platform::graphics
