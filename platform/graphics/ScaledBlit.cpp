#include "graphics/ScaledBlit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// A sample along one axis before any coverage is applied.
struct AxisTap {
    std::int32_t index;
    std::int32_t weight;
};

// The sample of destination pixel p; positions outside the source repeat its edge pixels.
// Indices stay within [0, size - 1]; index + 1 may equal size, always with weight 0.
AxisTap tapFor(std::int64_t p, AxisMapping map, std::size_t size)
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

using Tap = ScaledBlit::Tap;

// One row of the blit: the two source rows blended vertically into a row buffer, then sampled
// horizontally and composited onto the destination row.
struct RowJob {
    const std::uint8_t* row0;
    const std::uint8_t* row1;
    int verticalWeight;
    std::size_t columns;
    const std::uint8_t* buffer; // the vertically blended row: columns + 1 pixels
    const Tap* taps;
    std::size_t count;
    const std::uint8_t* pairWeights;
    std::uint8_t* dst;
    unsigned mask8;
    bool copy; // full coverage of an opaque source: the sample replaces the pixel
};

void blendRowsPortable(const RowJob& job, std::uint8_t* out, std::size_t fromByte)
{
    const int w = job.verticalWeight;
    for (std::size_t i = fromByte; i < job.columns * 4; ++i) {
        out[i] = static_cast<std::uint8_t>(divide127(job.row0[i] * (kWeightTotal - w) + job.row1[i] * w));
    }
}

// Pixels in whole groups of four from the start of the row take the coverage through the folded
// column weights; the last (count % 4) pixels of a row take it after sampling. Both roundings
// are kept as the drawing has always had them, so that every path gives the same bytes.
void compositePortable(const RowJob& job, std::size_t fromPixel)
{
    const std::size_t groupEnd = job.count - job.count % 4;
    for (std::size_t x = fromPixel; x < job.count; ++x) {
        const Tap& tap = job.taps[x];
        const std::uint8_t* p = job.buffer + static_cast<std::size_t>(tap.index) * 4;
        std::uint8_t src[4];
        for (int c = 0; c < 4; ++c) {
            if (x < groupEnd) {
                src[c] = static_cast<std::uint8_t>(divide127(p[c] * tap.rest + p[c + 4] * tap.next));
            } else {
                const unsigned v = divide127(p[c] * (kWeightTotal - tap.weight) + p[c + 4] * tap.weight);
                src[c] = static_cast<std::uint8_t>(job.mask8 < 255 ? div255(v * job.mask8) : v);
            }
        }
        std::uint8_t* d = job.dst + x * 4;
        if (job.copy) {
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
#define PLOVEX_AVX2 __attribute__((target("avx2")))

PLOVEX_SSSE3 inline __m128i divide127x8(__m128i v) { return _mm_mulhrs_epi16(v, _mm_set1_epi16(258)); }

PLOVEX_SSSE3 inline __m128i div255x8(__m128i v)
{
    v = _mm_add_epi16(v, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
}

PLOVEX_SSSE3 void blendRowsSsse3(const RowJob& job, std::uint8_t* out)
{
    const std::size_t bytes = job.columns * 4;
    const int w = job.verticalWeight;
    const __m128i weights = _mm_set1_epi16(static_cast<short>((w << 8) | (kWeightTotal - w)));
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(job.row0 + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(job.row1 + i));
        const __m128i lo = divide127x8(_mm_maddubs_epi16(_mm_unpacklo_epi8(va, vb), weights));
        const __m128i hi = divide127x8(_mm_maddubs_epi16(_mm_unpackhi_epi8(va, vb), weights));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
    blendRowsPortable(job, out, i);
}

// Pixel `tap.index` and the one after it, as a 64-bit lane.
PLOVEX_SSSE3 inline __m128i pixelPair(const std::uint8_t* row, const Tap& tap)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + static_cast<std::size_t>(tap.index) * 4));
}

PLOVEX_SSSE3 inline __m128i interleavePairs()
{
    return _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
}

// Two horizontally sampled pixels as eight 16-bit lanes.
PLOVEX_SSSE3 inline __m128i samplePair(const std::uint8_t* row, const Tap* taps, const std::uint8_t* weights)
{
    const __m128i pairs =
        _mm_shuffle_epi8(_mm_unpacklo_epi64(pixelPair(row, taps[0]), pixelPair(row, taps[1])), interleavePairs());
    return divide127x8(_mm_maddubs_epi16(pairs, _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights))));
}

PLOVEX_SSSE3 inline __m128i overPixels(__m128i src, __m128i dst)
{
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, 0xFF), 0xFF);
    const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
    return _mm_add_epi16(src, div255x8(_mm_mullo_epi16(dst, inverse)));
}

// Pixels x ... x + 3.
PLOVEX_SSSE3 inline void compositeFourSsse3(const RowJob& job, std::size_t x)
{
    __m128i lo = samplePair(job.buffer, job.taps + x, job.pairWeights + x * 8);
    __m128i hi = samplePair(job.buffer, job.taps + x + 2, job.pairWeights + x * 8 + 16);
    auto* d = reinterpret_cast<__m128i*>(job.dst + x * 4);
    if (!job.copy) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i old = _mm_loadu_si128(d);
        lo = overPixels(lo, _mm_unpacklo_epi8(old, zero));
        hi = overPixels(hi, _mm_unpackhi_epi8(old, zero));
    }
    _mm_storeu_si128(d, _mm_packus_epi16(lo, hi));
}

PLOVEX_SSSE3 void compositeSsse3(const RowJob& job)
{
    std::size_t x = 0;
    for (; x + 4 <= job.count; x += 4) {
        compositeFourSsse3(job, x);
    }
    compositePortable(job, x);
}

PLOVEX_AVX2 inline __m256i divide127x16(__m256i v) { return _mm256_mulhrs_epi16(v, _mm256_set1_epi16(258)); }

PLOVEX_AVX2 inline __m256i div255x16(__m256i v)
{
    v = _mm256_add_epi16(v, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_srli_epi16(v, 8)), 8);
}

PLOVEX_AVX2 void blendRowsAvx2(const RowJob& job, std::uint8_t* out)
{
    const std::size_t bytes = job.columns * 4;
    const int w = job.verticalWeight;
    const __m256i weights = _mm256_set1_epi16(static_cast<short>((w << 8) | (kWeightTotal - w)));
    std::size_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(job.row0 + i));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(job.row1 + i));
        const __m256i lo = divide127x16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(va, vb), weights));
        const __m256i hi = divide127x16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(va, vb), weights));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
    }
    blendRowsPortable(job, out, i);
}

// Four sampled pixels as sixteen 16-bit lanes: pixels 0 and 1 in the low half, 4 and 5 in the
// high half (so that packing two such results keeps the pixels in order).
PLOVEX_AVX2 inline __m256i sampleQuad(const std::uint8_t* row, const Tap* taps, const std::uint8_t* weights)
{
    const __m128i low = _mm_unpacklo_epi64(pixelPair(row, taps[0]), pixelPair(row, taps[1]));
    const __m128i high = _mm_unpacklo_epi64(pixelPair(row, taps[4]), pixelPair(row, taps[5]));
    const __m256i interleave = _mm256_broadcastsi128_si256(interleavePairs());
    const __m256i pairs =
        _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), interleave);
    const __m256i w =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weights))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 32)), 1);
    return divide127x16(_mm256_maddubs_epi16(pairs, w));
}

PLOVEX_AVX2 inline __m256i overPixels16(__m256i src, __m256i dst)
{
    const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(src, 0xFF), 0xFF);
    const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), alpha);
    return _mm256_add_epi16(src, div255x16(_mm256_mullo_epi16(dst, inverse)));
}

PLOVEX_AVX2 void compositeAvx2(const RowJob& job)
{
    const __m256i zero = _mm256_setzero_si256();
    std::size_t x = 0;
    for (; x + 8 <= job.count; x += 8) {
        __m256i lo = sampleQuad(job.buffer, job.taps + x, job.pairWeights + x * 8);
        __m256i hi = sampleQuad(job.buffer, job.taps + x + 2, job.pairWeights + x * 8 + 16);
        auto* d = reinterpret_cast<__m256i*>(job.dst + x * 4);
        if (!job.copy) {
            const __m256i old = _mm256_loadu_si256(d);
            lo = overPixels16(lo, _mm256_unpacklo_epi8(old, zero));
            hi = overPixels16(hi, _mm256_unpackhi_epi8(old, zero));
        }
        _mm256_storeu_si256(d, _mm256_packus_epi16(lo, hi));
    }
    if (x + 4 <= job.count) {
        compositeFourSsse3(job, x);
        x += 4;
    }
    compositePortable(job, x);
}

bool cpuHas(PixelKernel kernel)
{
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    static const bool avx2 = __builtin_cpu_supports("avx2");
    switch (kernel) {
    case PixelKernel::portable:
        return true;
    case PixelKernel::ssse3:
        return ssse3;
    case PixelKernel::avx2:
        return avx2;
    }
    return false;
}
#else
bool cpuHas(PixelKernel kernel) { return kernel == PixelKernel::portable; }
#endif

void drawRow(const RowJob& job, PixelKernel kernel, std::uint8_t* buffer)
{
    RowJob row = job;
    const bool blend = job.verticalWeight != 0;
#if defined(PLOVEX_X86_SIMD)
    if (kernel != PixelKernel::portable) {
        if (row.buffer == nullptr) {
            if (blend) {
                if (kernel == PixelKernel::avx2) {
                    blendRowsAvx2(row, buffer);
                } else {
                    blendRowsSsse3(row, buffer);
                }
            } else {
                std::memcpy(buffer, row.row0, row.columns * 4);
            }
            std::memcpy(buffer + row.columns * 4, buffer + (row.columns - 1) * 4, 4);
            row.buffer = buffer;
        }
        if (kernel == PixelKernel::avx2) {
            compositeAvx2(row);
        } else {
            compositeSsse3(row);
        }
        return;
    }
#endif
    (void)kernel;
    if (blend) {
        blendRowsPortable(row, buffer, 0);
    } else {
        std::memcpy(buffer, row.row0, row.columns * 4);
    }
    std::memcpy(buffer + row.columns * 4, buffer + (row.columns - 1) * 4, 4);
    row.buffer = buffer;
    compositePortable(row, 0);
}

} // namespace

std::vector<PixelKernel> availablePixelKernels()
{
    std::vector<PixelKernel> kernels;
    for (PixelKernel kernel : {PixelKernel::portable, PixelKernel::ssse3, PixelKernel::avx2}) {
        if (cpuHas(kernel)) {
            kernels.push_back(kernel);
        }
    }
    return kernels;
}

PixelKernel fastestPixelKernel()
{
    static const PixelKernel fastest = availablePixelKernels().back();
    return fastest;
}

ScaledBlit::ScaledBlit(const PixelPlane& source, bool sourceOpaque, AxisMapping horizontal, AxisMapping vertical,
                       std::int64_t x0, std::int64_t x1, unsigned mask8, PixelKernel kernel)
    : source_(source), sourceOpaque_(sourceOpaque), vertical_(vertical), x0_(x0), mask8_(std::min(mask8, 255u)),
      kernel_(cpuHas(kernel) ? kernel : PixelKernel::portable)
{
    if (x1 <= x0 || mask8_ == 0 || source.width == 0 || source.height == 0) {
        return;
    }
    // Taps relative to the first source column used, into a row buffer with one pixel to spare.
    // A coverage below 255 is folded into the column weights, so sampling also applies it.
    taps_.resize(static_cast<std::size_t>(x1 - x0));
    for (std::size_t i = 0; i < taps_.size(); ++i) {
        const AxisTap tap = tapFor(x0 + static_cast<std::int64_t>(i), horizontal, source.width);
        taps_[i] =
            Tap{tap.index, static_cast<std::int32_t>(div255(static_cast<unsigned>(kWeightTotal - tap.weight) * mask8_)),
                static_cast<std::int32_t>(div255(static_cast<unsigned>(tap.weight) * mask8_)), tap.weight};
    }
    // The columns used run from the smallest index to the largest: with a negative scale the
    // indices fall from left to right.
    const auto [low, high] =
        std::minmax_element(taps_.begin(), taps_.end(), [](const Tap& a, const Tap& b) { return a.index < b.index; });
    const std::int32_t first = low->index;
    const std::int32_t last = std::min<std::int32_t>(high->index + 1, static_cast<std::int32_t>(source.width) - 1);
    for (Tap& tap : taps_) {
        tap.index -= first;
    }
    firstColumn_ = static_cast<std::size_t>(first);
    columns_ = static_cast<std::size_t>(last - first + 1);
    if (kernel_ != PixelKernel::portable) {
        // Per pair of destination pixels, the byte weights (rest, next) of each channel; padded
        // to whole groups of eight pixels.
        pairWeights_.assign((taps_.size() + 8) / 8 * 64, 0);
        for (std::size_t i = 0; i < taps_.size(); ++i) {
            std::uint8_t* bytes = pairWeights_.data() + i * 8;
            for (int c = 0; c < 4; ++c) {
                bytes[2 * c] = static_cast<std::uint8_t>(taps_[i].rest);
                bytes[2 * c + 1] = static_cast<std::uint8_t>(taps_[i].next);
            }
        }
    }
}

void ScaledBlit::drawRows(std::uint8_t* canvas, std::size_t canvasBytesPerRow, std::int64_t y0, std::int64_t y1) const
{
    if (y1 <= y0 || taps_.empty()) {
        return;
    }
    std::vector<std::uint8_t> buffer((columns_ + 1) * 4);
    for (std::int64_t y = y0; y < y1; ++y) {
        const AxisTap tap = tapFor(y, vertical_, source_.height);
        RowJob job{};
        job.row0 = source_.pixels + static_cast<std::size_t>(tap.index) * source_.bytesPerRow + firstColumn_ * 4;
        job.row1 = tap.weight == 0 ? job.row0 : job.row0 + source_.bytesPerRow;
        job.verticalWeight = tap.weight;
        job.columns = columns_;
        job.taps = taps_.data();
        job.count = taps_.size();
        job.pairWeights = pairWeights_.data();
        job.dst = canvas + static_cast<std::size_t>(y) * canvasBytesPerRow + static_cast<std::size_t>(x0_) * 4;
        job.mask8 = mask8_;
        job.copy = mask8_ == 255 && sourceOpaque_;
        // The SIMD paths read the pixel after the last column (with weight 0): straight from the
        // source while it lies inside the source memory, else from the buffer's spare pixel.
        const bool spareInSource =
            firstColumn_ + columns_ < source_.width || static_cast<std::size_t>(tap.index) + 1 < source_.height;
        if (kernel_ != PixelKernel::portable && tap.weight == 0 && spareInSource) {
            job.buffer = job.row0;
        }
        drawRow(job, kernel_, buffer.data());
    }
}

void blitScaled(std::uint8_t* canvas, std::size_t canvasBytesPerRow, const PixelPlane& source, bool sourceOpaque,
                AxisMapping horizontal, AxisMapping vertical, PixelRange range, unsigned mask8, PixelKernel kernel)
{
    if (range.x1 <= range.x0 || range.y1 <= range.y0) {
        return;
    }
    ScaledBlit(source, sourceOpaque, horizontal, vertical, range.x0, range.x1, mask8, kernel)
        .drawRows(canvas, canvasBytesPerRow, range.y0, range.y1);
}

} // namespace platform::graphics
