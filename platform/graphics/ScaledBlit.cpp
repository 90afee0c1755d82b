#include "graphics/ScaledBlit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if (defined(__x86_64__) || defined(__i386__)) && !defined(PLOVEX_PORTABLE_PIXELS)
#include <immintrin.h>
#define PLOVEX_X86_SIMD 1
#endif

namespace platform::graphics {
namespace {

// Bilinear weights have 7 bits: a sample is (a * (127 - w) + b * w) / 127, the division done as
// (v * 258 + 2^14) >> 15, which is exact to rounding for every v <= 255 * 127.
constexpr int kWeightTotal = 127;

inline unsigned divide127(unsigned v) { return (v * 258 + 16384) >> 15; }

inline unsigned div255(unsigned v) // rounded v / 255 for v <= 255 * 255
{
    v += 128;
    return (v + (v >> 8)) >> 8;
}

// A sample along one axis: the pair (index, index + 1) weighted 127 - weight : weight.
struct Tap {
    std::int32_t index;
    std::int32_t weight;
};

// The sample of destination pixel p; positions outside the source repeat its edge pixels.
// Indices stay within [0, size - 1]; index + 1 may equal size, always with weight 0.
Tap tapFor(std::int64_t p, AxisMapping map, std::size_t size)
{
    const double position = (static_cast<double>(p) + 0.5 - map.origin) * map.scale - 0.5;
    const double last = static_cast<double>(size - 1);
    if (!(position > 0)) {
        return {0, 0};
    }
    if (position >= last) {
        return {static_cast<std::int32_t>(size - 1), 0};
    }
    const double whole = std::floor(position);
    auto index = static_cast<std::int32_t>(whole);
    auto weight = static_cast<std::int32_t>(std::lround((position - whole) * kWeightTotal));
    if (weight == kWeightTotal) {
        ++index;
        weight = 0;
    }
    return {index, weight};
}

// One row of the blit: the two source rows blended vertically into a row buffer, then sampled
// horizontally and composited onto the destination row.
struct RowJob {
    const std::uint8_t* row0;
    const std::uint8_t* row1;
    int verticalWeight;
    std::size_t firstColumn;
    std::size_t columns;
    const std::uint8_t* buffer; // the vertically blended row: columns + 1 pixels
    const std::vector<Tap>* taps;
    std::uint8_t* dst;
    unsigned mask8;
    bool sourceOpaque;
};

void blendRowsScalar(const RowJob& job, std::uint8_t* out, std::size_t fromByte)
{
    const std::uint8_t* a = job.row0 + job.firstColumn * 4;
    const std::uint8_t* b = job.row1 + job.firstColumn * 4;
    const int w = job.verticalWeight;
    for (std::size_t i = fromByte; i < job.columns * 4; ++i) {
        out[i] = static_cast<std::uint8_t>(divide127(a[i] * (kWeightTotal - w) + b[i] * w));
    }
}

void compositeScalar(const RowJob& job, std::size_t fromPixel)
{
    const bool scaled = job.mask8 < 255;
    const auto& taps = *job.taps;
    for (std::size_t x = fromPixel; x < taps.size(); ++x) {
        const std::uint8_t* p = job.buffer + static_cast<std::size_t>(taps[x].index) * 4;
        const int w = taps[x].weight;
        std::uint8_t src[4];
        for (int c = 0; c < 4; ++c) {
            const unsigned v = divide127(p[c] * (kWeightTotal - w) + p[c + 4] * w);
            src[c] = static_cast<std::uint8_t>(scaled ? div255(v * job.mask8) : v);
        }
        std::uint8_t* d = job.dst + x * 4;
        if (!scaled && job.sourceOpaque) {
            std::memcpy(d, src, 4);
            continue;
        }
        const unsigned inverse = 255u - src[3];
        for (int c = 0; c < 4; ++c) {
            d[c] = static_cast<std::uint8_t>(std::min(255u, src[c] + div255(d[c] * inverse)));
        }
    }
}

#if defined(PLOVEX_X86_SIMD)
#define PLOVEX_SSSE3 __attribute__((target("ssse3")))

// Per pair of destination pixels, the byte weights (127 - w, w) of each channel.
struct alignas(16) PairWeights {
    std::uint8_t bytes[16];
};

// A coverage below 255 is folded into the weights, so sampling also applies it.
std::vector<PairWeights> pairWeightsFor(const std::vector<Tap>& taps, unsigned mask8)
{
    std::vector<PairWeights> weights((taps.size() + 1) / 2);
    for (std::size_t i = 0; i < taps.size(); ++i) {
        const auto w = static_cast<std::uint8_t>(div255(static_cast<unsigned>(taps[i].weight) * mask8));
        const auto rest =
            static_cast<std::uint8_t>(div255(static_cast<unsigned>(kWeightTotal - taps[i].weight) * mask8));
        std::uint8_t* bytes = weights[i / 2].bytes + (i % 2) * 8;
        for (int c = 0; c < 4; ++c) {
            bytes[2 * c] = rest;
            bytes[2 * c + 1] = w;
        }
    }
    return weights;
}

PLOVEX_SSSE3 inline __m128i divide127x8(__m128i v) { return _mm_mulhrs_epi16(v, _mm_set1_epi16(258)); }

PLOVEX_SSSE3 inline __m128i div255x8(__m128i v)
{
    v = _mm_add_epi16(v, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
}

PLOVEX_SSSE3 void blendRowsSsse3(const RowJob& job, std::uint8_t* out)
{
    const std::uint8_t* a = job.row0 + job.firstColumn * 4;
    const std::uint8_t* b = job.row1 + job.firstColumn * 4;
    const std::size_t bytes = job.columns * 4;
    const int w = job.verticalWeight;
    const __m128i weights = _mm_set1_epi16(static_cast<short>((w << 8) | (kWeightTotal - w)));
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i lo = divide127x8(_mm_maddubs_epi16(_mm_unpacklo_epi8(va, vb), weights));
        const __m128i hi = divide127x8(_mm_maddubs_epi16(_mm_unpackhi_epi8(va, vb), weights));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
    blendRowsScalar(job, out, i);
}

// Two horizontally sampled pixels as eight 16-bit lanes.
PLOVEX_SSSE3 inline __m128i samplePair(const std::uint8_t* row, const Tap* taps, __m128i weights)
{
    const __m128i interleave = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const auto at = [row](const Tap& tap) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + static_cast<std::size_t>(tap.index) * 4));
    };
    const __m128i first = at(taps[0]);
    const __m128i second = at(taps[1]);
    const __m128i pairs = _mm_shuffle_epi8(_mm_unpacklo_epi64(first, second), interleave);
    return divide127x8(_mm_maddubs_epi16(pairs, weights));
}

PLOVEX_SSSE3 inline __m128i overPixels(__m128i src, __m128i dst)
{
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, 0xFF), 0xFF);
    const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
    return _mm_add_epi16(src, div255x8(_mm_mullo_epi16(dst, inverse)));
}

PLOVEX_SSSE3 void compositeSsse3(const RowJob& job, const std::vector<PairWeights>& pairWeights)
{
    const auto& taps = *job.taps;
    const bool copy = job.mask8 == 255 && job.sourceOpaque;
    const __m128i zero = _mm_setzero_si128();
    std::size_t x = 0;
    const auto weightsAt = [&](std::size_t pair) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(pairWeights[pair].bytes));
    };
    for (; x + 4 <= taps.size(); x += 4) {
        __m128i lo = samplePair(job.buffer, &taps[x], weightsAt(x / 2));
        __m128i hi = samplePair(job.buffer, &taps[x + 2], weightsAt(x / 2 + 1));
        auto* d = reinterpret_cast<__m128i*>(job.dst + x * 4);
        if (!copy) {
            const __m128i old = _mm_loadu_si128(d);
            lo = overPixels(lo, _mm_unpacklo_epi8(old, zero));
            hi = overPixels(hi, _mm_unpackhi_epi8(old, zero));
        }
        _mm_storeu_si128(d, _mm_packus_epi16(lo, hi));
    }
    compositeScalar(job, x);
}

bool hasSsse3()
{
    static const bool supported = __builtin_cpu_supports("ssse3");
    return supported;
}
#endif

} // namespace

void blitScaled(std::uint8_t* canvas, std::size_t canvasBytesPerRow, const PixelPlane& source, bool sourceOpaque,
                AxisMapping horizontal, AxisMapping vertical, PixelRange range, unsigned mask8)
{
    if (range.x1 <= range.x0 || range.y1 <= range.y0 || mask8 == 0 || source.width == 0 || source.height == 0) {
        return;
    }
    mask8 = std::min(mask8, 255u);
    // Taps relative to the first source column used, into a row buffer with one pixel to spare.
    std::vector<Tap> taps(static_cast<std::size_t>(range.x1 - range.x0));
    for (std::size_t i = 0; i < taps.size(); ++i) {
        taps[i] = tapFor(range.x0 + static_cast<std::int64_t>(i), horizontal, source.width);
    }
    const std::int32_t first = taps.front().index;
    const std::int32_t last =
        std::min<std::int32_t>(taps.back().index + 1, static_cast<std::int32_t>(source.width) - 1);
    for (Tap& tap : taps) {
        tap.index -= first;
    }
    const auto columns = static_cast<std::size_t>(last - first + 1);
    std::vector<std::uint8_t> buffer((columns + 1) * 4);
#if defined(PLOVEX_X86_SIMD)
    const bool simd = hasSsse3();
    const std::vector<PairWeights> pairWeights = simd ? pairWeightsFor(taps, mask8) : std::vector<PairWeights>();
#endif
    for (std::int64_t y = range.y0; y < range.y1; ++y) {
        const Tap tap = tapFor(y, vertical, source.height);
        RowJob job{};
        job.row0 = source.pixels + static_cast<std::size_t>(tap.index) * source.bytesPerRow;
        job.row1 = tap.weight == 0 ? job.row0 : job.row0 + source.bytesPerRow;
        job.verticalWeight = tap.weight;
        job.firstColumn = static_cast<std::size_t>(first);
        job.columns = columns;
        job.buffer = buffer.data();
        job.taps = &taps;
        job.dst = canvas + static_cast<std::size_t>(y) * canvasBytesPerRow + static_cast<std::size_t>(range.x0) * 4;
        job.mask8 = mask8;
        job.sourceOpaque = sourceOpaque;
#if defined(PLOVEX_X86_SIMD)
        if (simd) {
            // The pixel after the last column is read with weight 0: from the source itself
            // while it lies inside the source memory, else from the buffer's spare pixel.
            const bool spareInSource =
                job.firstColumn + columns < source.width || static_cast<std::size_t>(tap.index) + 1 < source.height;
            if (tap.weight == 0 && spareInSource) {
                job.buffer = const_cast<std::uint8_t*>(job.row0 + job.firstColumn * 4);
            } else {
                if (tap.weight != 0) {
                    blendRowsSsse3(job, buffer.data());
                } else {
                    std::memcpy(buffer.data(), job.row0 + job.firstColumn * 4, columns * 4);
                }
                std::memcpy(buffer.data() + columns * 4, buffer.data() + (columns - 1) * 4, 4);
            }
            compositeSsse3(job, pairWeights);
            continue;
        }
#endif
        if (tap.weight == 0) {
            std::memcpy(buffer.data(), job.row0 + job.firstColumn * 4, columns * 4);
        }
        if (tap.weight != 0) {
            blendRowsScalar(job, buffer.data(), 0);
        }
        std::memcpy(buffer.data() + columns * 4, buffer.data() + (columns - 1) * 4, 4);
        compositeScalar(job, 0);
    }
}

} // namespace platform::graphics
