#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::graphics {

// What decides which held level the bitmap cache drops first.
struct EvictionCandidate {
    // Steps until its schedule draws it next (0: the step being drawn), or the largest value when
    // no schedule draws it again. Each schedule counts from its own current step.
    std::size_t distance = 0;
    std::uint64_t lastDrawn = 0; // a clock that grows with every drawing
};

// Whether `a` goes before `b`: the one needed furthest in the future, and of two needed equally
// far, the one drawn least recently.
inline bool evictsBefore(const EvictionCandidate& a, const EvictionCandidate& b)
{
    if (a.distance != b.distance) {
        return a.distance > b.distance;
    }
    return a.lastDrawn < b.lastDrawn;
}

} // namespace platform::graphics
