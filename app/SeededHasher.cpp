/*
 * Implements SipHash-1-3 as a streaming hasher. Bytes gather little-endian into a 64-bit tail, and
 * every eighth byte compresses that tail with one round. finalize runs one more message round and
 * three finishing rounds on a copy of the state. The second key half comes from processKey, drawn
 * once from std::random_device.
 */
#include "app/SeededHasher.h"

#include <bit>
#include <random>

namespace plovex {
namespace {

std::uint64_t processKey()
{
    static const std::uint64_t key = [] {
        std::random_device device;
        // Joins two 32-bit draws into 64 bits. As a function-local static, this runs once even
        // when several threads make the first call at the same time.
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }();
    return key;
}

void sipRound(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3)
{
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
}

} // namespace

SeededHasher::SeededHasher(std::int64_t seed)
{
    const std::uint64_t k0 = static_cast<std::uint64_t>(seed);
    const std::uint64_t k1 = processKey();
    // Mixes the seed and the process key into the four state words with SipHash's fixed
    // initialisation constants.
    v0_ = k0 ^ 0x736f6d6570736575ULL;
    v1_ = k1 ^ 0x646f72616e646f6dULL;
    v2_ = k0 ^ 0x6c7967656e657261ULL;
    v3_ = k1 ^ 0x7465646279746573ULL;
}

void SeededHasher::compress(std::uint64_t block)
{
    v3_ ^= block;
    sipRound(v0_, v1_, v2_, v3_);
    v0_ ^= block;
}

void SeededHasher::combineByte(std::uint8_t byte)
{
    // Byte n lands at bit 8*(n%8): feeding 0x01 and then 0x02 leaves the tail at 0x0201.
    tail_ |= static_cast<std::uint64_t>(byte) << (8 * (length_ % 8));
    ++length_;
    if (length_ % 8 == 0) {
        compress(tail_);
        tail_ = 0;
    }
}

void SeededHasher::combine(std::uint64_t value)
{
    for (int i = 0; i < 8; ++i) combineByte(static_cast<std::uint8_t>(value >> (8 * i)));
}

void SeededHasher::combineText(std::string_view text)
{
    combine(static_cast<std::uint64_t>(text.size()));
    for (char c : text) combineByte(static_cast<std::uint8_t>(c));
}

std::int64_t SeededHasher::finalize() const
{
    std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    // SipHash's final block puts the low byte of the total length in its top byte, above the
    // leftover bytes.
    const std::uint64_t block = tail_ | (length_ << 56);
    v3 ^= block;
    sipRound(v0, v1, v2, v3);
    v0 ^= block;
    v2 ^= 0xff;
    for (int i = 0; i < 3; ++i) sipRound(v0, v1, v2, v3);
    return static_cast<std::int64_t>(v0 ^ v1 ^ v2 ^ v3);
}

} // namespace plovex
