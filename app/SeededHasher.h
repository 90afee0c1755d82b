#pragma once

#include <cstdint>
#include <string_view>

namespace plovex {

// A streaming SipHash-1-3 hasher. The key is made of the caller's seed and a
// value chosen once per process, so results are stable within one run only.
// Equal sequences of fed values give equal states.
class SeededHasher {
public:
    explicit SeededHasher(std::int64_t seed = 0);

    void combine(std::uint64_t value);
    void combine(std::int64_t value) { combine(static_cast<std::uint64_t>(value)); }
    // Feeds the byte count and then the bytes, so that "ab","c" and "a","bc"
    // feed differently.
    void combineText(std::string_view text);

    // The hash of everything fed so far; the hasher itself is left unchanged.
    std::int64_t finalize() const;

    bool operator==(const SeededHasher&) const = default;

private:
    void combineByte(std::uint8_t byte);
    void compress(std::uint64_t block);

    std::uint64_t v0_;
    std::uint64_t v1_;
    std::uint64_t v2_;
    std::uint64_t v3_;
    std::uint64_t tail_ = 0;
    std::uint64_t length_ = 0;
};

} // namespace plovex
