/*
 * Converts BGRA images into BT.709 limited-range 4:2:0 planes with fixed-point integer arithmetic,
 * two source rows at a time. The coefficients are rounded to 16-bit fixed point at compile time.
 * Each row pair gives two luma rows, plus one row of blue-difference and one of red-difference
 * samples taken from the sums of 2x2 blocks. A portable scalar path and, on x86 builds, an AVX2
 * path use the same constants and rounding. The AVX2 path converts 16 pixels per step and hands
 * the remaining columns to the scalar code.
 */
#include "assetwriter/Yuv420Conversion.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Marks x86 builds, where the AVX2 path is compiled; whether it runs is still decided at run time
// by cpuHasAvx2.
#define PLOVEX_X86_SIMD 1
#endif

namespace platform::assetwriter {
namespace {

// BT.709: Kr = 0.2126, Kb = 0.0722; luma spans 16..235, chroma 16..240.
constexpr double kr = 0.2126;
constexpr double kb = 0.0722;
constexpr double kg = 1.0 - kr - kb;
// Full-range 0..255 inputs are squeezed into 219 luma steps and 224 chroma steps, the widths of
// the limited ranges named above.
constexpr double lumaScale = 219.0 / 255.0;
constexpr double chromaScale = 224.0 / 255.0;

// Rounds value x 2^bits to the nearest integer, halves away from zero, so negative coefficients
// round like positive ones; yr = 0.2126 x 219/255 x 65536 ≈ 11965.96 becomes 11966.
constexpr int fixed(double value, int bits)
{
    const double scaled = value * (1 << bits);
    return static_cast<int>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
}

constexpr int lumaBits = 16;
constexpr int yr = fixed(kr * lumaScale, lumaBits);
constexpr int yg = fixed(kg * lumaScale, lumaBits);
constexpr int yb = fixed(kb * lumaScale, lumaBits);
// Adds the floor of 16 and half a step for rounding before the shift: black gives 1081344 >> 16 =
// 16, and white gives ((11966 + 40254 + 4064) x 255 + 1081344) >> 16 = 235.
constexpr int lumaOffset = (16 << lumaBits) + (1 << (lumaBits - 1));

// Chroma takes the sum of four pixels, so two more bits go into the shift.
constexpr int chromaBits = 16;
// Before rounding, ur + ug = -ub and vg + vb = -vr, so for a grey block the weighted terms cancel
// and the result lands on the centre value 128 from chromaOffset.
constexpr int ur = fixed(-kr / (2 * (1 - kb)) * chromaScale, chromaBits);
constexpr int ug = fixed(-kg / (2 * (1 - kb)) * chromaScale, chromaBits);
constexpr int ub = fixed(0.5 * chromaScale, chromaBits);
constexpr int vr = ub;
constexpr int vg = fixed(-kg / (2 * (1 - kr)) * chromaScale, chromaBits);
constexpr int vb = fixed(-kb / (2 * (1 - kr)) * chromaScale, chromaBits);
// Both the centre 128 and the rounding half step are scaled by 2^18, to match the shift that
// removes the 16 fraction bits and divides the four-pixel sum by 4.
constexpr int chromaOffset = (128 << (chromaBits + 2)) + (1 << (chromaBits + 1));

// Reads B, G, R at a 4-byte stride and ignores the alpha byte; all weights are positive and sum to
// at most 235 for white, so the cast cannot wrap.
inline void lumaRow(const std::uint8_t* __restrict source, std::uint8_t* __restrict luma, int width)
{
    for (int x = 0; x < width; ++x) {
        const int b = source[4 * x];
        const int g = source[4 * x + 1];
        const int r = source[4 * x + 2];
        luma[x] = static_cast<std::uint8_t>((yr * r + yg * g + yb * b + lumaOffset) >> lumaBits);
    }
}

// Output sample x covers pixels 2x and 2x+1 of both rows, hence the 8-byte stride into each row.
inline void chromaRow(const std::uint8_t* __restrict top, const std::uint8_t* __restrict bottom,
                      std::uint8_t* __restrict u, std::uint8_t* __restrict v, int chromaWidth)
{
    for (int x = 0; x < chromaWidth; ++x) {
        const int b = top[8 * x] + top[8 * x + 4] + bottom[8 * x] + bottom[8 * x + 4];
        const int g = top[8 * x + 1] + top[8 * x + 5] + bottom[8 * x + 1] + bottom[8 * x + 5];
        const int r = top[8 * x + 2] + top[8 * x + 6] + bottom[8 * x + 2] + bottom[8 * x + 6];
        u[x] = static_cast<std::uint8_t>((ur * r + ug * g + ub * b + chromaOffset) >> (chromaBits + 2));
        v[x] = static_cast<std::uint8_t>((vr * r + vg * g + vb * b + chromaOffset) >> (chromaBits + 2));
    }
}

// Width must be even so that width / 2 chroma samples cover every pixel; this function also
// converts the columns the AVX2 loop leaves over.
void convertRowsPortable(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* lumaTop,
                         std::uint8_t* lumaBottom, std::uint8_t* u, std::uint8_t* v, int width)
{
    lumaRow(top, lumaTop, width);
    lumaRow(bottom, lumaBottom, width);
    chromaRow(top, bottom, u, v, width / 2);
}

#if defined(PLOVEX_X86_SIMD)
#define PLOVEX_AVX2 __attribute__((target("avx2")))

// Green's coefficient does not fit a signed 16-bit lane: green x (yg - 2^16) is multiplied in,
// and green x 2^16 added apart.
static_assert(yb < 32768 && yr < 32768 && yg >= 32768 && yg < 65536);

// Eight BGRA pixels in, their eight luma values as 32-bit lanes out, in order.
PLOVEX_AVX2 inline __m256i luma8(__m256i pixels)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i weights =
        _mm256_setr_epi16(yb, static_cast<short>(yg - 65536), yr, 0, yb, static_cast<short>(yg - 65536), yr, 0, yb,
                          static_cast<short>(yg - 65536), yr, 0, yb, static_cast<short>(yg - 65536), yr, 0);
    // The unpacks work within each 128-bit lane, so low holds pixels 0, 1 and 4, 5 widened to 16
    // bits; madd then gives two partials per pixel: b*yb + g*(yg - 65536), and r*yr with alpha
    // weighted 0.
    const __m256i low = _mm256_madd_epi16(_mm256_unpacklo_epi8(pixels, zero), weights);  // 0, 1 | 4, 5
    const __m256i high = _mm256_madd_epi16(_mm256_unpackhi_epi8(pixels, zero), weights); // 2, 3 | 6, 7
    // Takes the green byte of each 32-bit pixel and scales it by 2^16, putting back the part of yg
    // that the madd weight leaves out.
    const __m256i green =
        _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(pixels, 8), _mm256_set1_epi32(0xff)), 16);
    // Within each lane, hadd adds each pixel's two partials, which puts pixels 0-3 and 4-7 back in
    // order to line up with green.
    const __m256i sum =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_hadd_epi32(low, high), green), _mm256_set1_epi32(lumaOffset));
    return _mm256_srli_epi32(sum, lumaBits);
}

PLOVEX_AVX2 inline void luma16(const std::uint8_t* source, std::uint8_t* luma)
{
    const __m256i a = luma8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(source)));
    const __m256i b = luma8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 32)));
    // packus_epi32 interleaves by lane (a0-3, b0-3 | a4-7, b4-7). The 0xD8 permute restores a0-7,
    // b0-7, and after packing to bytes the 0x08 permute gathers the two useful 8-byte groups into
    // the 128 bits stored.
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(luma), _mm256_castsi256_si128(bytes));
}

// The sums of the four 2x2 blocks of eight pixels in two rows, as 16-bit BGRA: blocks 0 and 1 in
// the low half, 2 and 3 in the high half.
PLOVEX_AVX2 inline __m256i blockSums(const std::uint8_t* top, const std::uint8_t* bottom)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom));
    // Each widened channel now holds a vertical pair sum of at most 510; adding the pixel 8 bytes
    // further on completes a 2x2 block of at most 1020, well inside 16 bits.
    const __m256i low = _mm256_add_epi16(_mm256_unpacklo_epi8(t, zero), _mm256_unpacklo_epi8(b, zero));
    const __m256i high = _mm256_add_epi16(_mm256_unpackhi_epi8(t, zero), _mm256_unpackhi_epi8(b, zero));
    return _mm256_unpacklo_epi64(_mm256_add_epi16(low, _mm256_srli_si256(low, 8)),
                                 _mm256_add_epi16(high, _mm256_srli_si256(high, 8)));
}

// Blocks 0-3 in, (u0, u1, v0, v1 | u2, u3, v2, v3) as 32-bit lanes out.
PLOVEX_AVX2 inline __m256i chroma4(__m256i sums)
{
    const __m256i uWeights = _mm256_setr_epi16(ub, ug, ur, 0, ub, ug, ur, 0, ub, ug, ur, 0, ub, ug, ur, 0);
    const __m256i vWeights = _mm256_setr_epi16(vb, vg, vr, 0, vb, vg, vr, 0, vb, vg, vr, 0, vb, vg, vr, 0);
    // Every chroma weight fits a signed 16-bit lane, so one madd per plane is enough; hadd of the
    // U and V products then adds each block's b-g and r terms into the order given above.
    const __m256i both = _mm256_hadd_epi32(_mm256_madd_epi16(sums, uWeights), _mm256_madd_epi16(sums, vWeights));
    return _mm256_srai_epi32(_mm256_add_epi32(both, _mm256_set1_epi32(chromaOffset)), chromaBits + 2);
}

PLOVEX_AVX2 inline void chroma8(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* u, std::uint8_t* v)
{
    const __m256i a = chroma4(blockSums(top, bottom));
    const __m256i b = chroma4(blockSums(top + 32, bottom + 32));
    // After packs_epi32 the 32-bit pairs are (u0u1, v0v1, u4u5, v4v5 | u2u3, v2v3, u6u7, v6v7);
    // the index vector gathers u0-u7 into the low lane and v0-v7 into the high lane.
    const __m256i words =
        _mm256_permutevar8x32_epi32(_mm256_packs_epi32(a, b), _mm256_setr_epi32(0, 4, 2, 6, 1, 5, 3, 7));
    const __m256i bytes = _mm256_packus_epi16(words, words);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(u), _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(v), _mm256_extracti128_si256(bytes, 1));
}

PLOVEX_AVX2 void convertRowsAvx2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* lumaTop,
                                 std::uint8_t* lumaBottom, std::uint8_t* u, std::uint8_t* v, int width)
{
    int x = 0;
    // Each step reads 64 bytes from each row and writes 16 luma bytes per row and 8 per chroma
    // plane, stopping before a read would pass width: for width 100, six steps cover 96 pixels and
    // the portable code does the last 4.
    for (; x + 16 <= width; x += 16) {
        luma16(top + 4 * x, lumaTop + x);
        luma16(bottom + 4 * x, lumaBottom + x);
        chroma8(top + 4 * x, bottom + 4 * x, u + x / 2, v + x / 2);
    }
    convertRowsPortable(top + 4 * x, bottom + 4 * x, lumaTop + x, lumaBottom + x, u + x / 2, v + x / 2, width - x);
}

bool cpuHasAvx2()
{
    // Queried once; the function-local static makes the first call thread-safe and turns later
    // calls into a plain load.
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}
#endif

} // namespace

std::vector<ConversionKernel> availableConversionKernels()
{
    // The portable kernel is always first, so the vector is never empty and back() names AVX2 only
    // when this CPU supports it.
    std::vector<ConversionKernel> kernels{ConversionKernel::portable};
#if defined(PLOVEX_X86_SIMD)
    if (cpuHasAvx2()) kernels.push_back(ConversionKernel::avx2);
#endif
    return kernels;
}

void convertBgraToYuv420(const std::uint8_t* source, std::size_t sourceBytesPerRow, int width, int height,
                         std::uint8_t* luma, std::size_t lumaBytesPerRow, std::uint8_t* blueDifference,
                         std::uint8_t* redDifference, std::size_t chromaBytesPerRow)
{
    // Chosen once per process, on the first call.
    static const ConversionKernel fastest = availableConversionKernels().back();
    convertBgraToYuv420(source, sourceBytesPerRow, width, height, luma, lumaBytesPerRow, blueDifference, redDifference,
                        chromaBytesPerRow, fastest);
}

void convertBgraToYuv420(const std::uint8_t* source, std::size_t sourceBytesPerRow, int width, int height,
                         std::uint8_t* luma, std::size_t lumaBytesPerRow, std::uint8_t* blueDifference,
                         std::uint8_t* redDifference, std::size_t chromaBytesPerRow, ConversionKernel kernel)
{
    auto convertRows = convertRowsPortable;
#if defined(PLOVEX_X86_SIMD)
    // The CPU is checked again, so a request for AVX2 on a CPU without it falls back to the
    // portable path.
    if (kernel == ConversionKernel::avx2 && cpuHasAvx2()) convertRows = convertRowsAvx2;
#else
    (void)kernel;
#endif
    // Source, luma and both chroma planes are addressed through their own strides, so each plane
    // may be padded differently; chroma row y/2 belongs to the source rows y and y + 1.
    for (int y = 0; y + 1 < height; y += 2) {
        const std::uint8_t* top = source + static_cast<std::size_t>(y) * sourceBytesPerRow;
        std::uint8_t* lumaTop = luma + static_cast<std::size_t>(y) * lumaBytesPerRow;
        const std::size_t chromaRowOffset = static_cast<std::size_t>(y / 2) * chromaBytesPerRow;
        convertRows(top, top + sourceBytesPerRow, lumaTop, lumaTop + lumaBytesPerRow, blueDifference + chromaRowOffset,
                    redDifference + chromaRowOffset, width);
    }
}

} // namespace platform::assetwriter
