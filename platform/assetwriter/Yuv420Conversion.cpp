#include "assetwriter/Yuv420Conversion.h"

namespace platform::assetwriter {
namespace {

// BT.709: Kr = 0.2126, Kb = 0.0722; luma spans 16..235, chroma 16..240.
constexpr double kr = 0.2126;
constexpr double kb = 0.0722;
constexpr double kg = 1.0 - kr - kb;
constexpr double lumaScale = 219.0 / 255.0;
constexpr double chromaScale = 224.0 / 255.0;

constexpr int fixed(double value, int bits)
{
    const double scaled = value * (1 << bits);
    return static_cast<int>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
}

constexpr int lumaBits = 16;
constexpr int yr = fixed(kr * lumaScale, lumaBits);
constexpr int yg = fixed(kg * lumaScale, lumaBits);
constexpr int yb = fixed(kb * lumaScale, lumaBits);
constexpr int lumaOffset = (16 << lumaBits) + (1 << (lumaBits - 1));

// Chroma takes the sum of four pixels, so two more bits go into the shift.
constexpr int chromaBits = 16;
constexpr int ur = fixed(-kr / (2 * (1 - kb)) * chromaScale, chromaBits);
constexpr int ug = fixed(-kg / (2 * (1 - kb)) * chromaScale, chromaBits);
constexpr int ub = fixed(0.5 * chromaScale, chromaBits);
constexpr int vr = ub;
constexpr int vg = fixed(-kg / (2 * (1 - kr)) * chromaScale, chromaBits);
constexpr int vb = fixed(-kb / (2 * (1 - kr)) * chromaScale, chromaBits);
constexpr int chromaOffset = (128 << (chromaBits + 2)) + (1 << (chromaBits + 1));

inline void lumaRow(const std::uint8_t* __restrict source, std::uint8_t* __restrict luma, int width)
{
    for (int x = 0; x < width; ++x) {
        const int b = source[4 * x];
        const int g = source[4 * x + 1];
        const int r = source[4 * x + 2];
        luma[x] = static_cast<std::uint8_t>((yr * r + yg * g + yb * b + lumaOffset) >> lumaBits);
    }
}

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

} // namespace

void convertBgraToYuv420(const std::uint8_t* source, std::size_t sourceBytesPerRow, int width, int height,
                         std::uint8_t* luma, std::size_t lumaBytesPerRow, std::uint8_t* blueDifference,
                         std::uint8_t* redDifference, std::size_t chromaBytesPerRow)
{
    for (int y = 0; y + 1 < height; y += 2) {
        const std::uint8_t* top = source + static_cast<std::size_t>(y) * sourceBytesPerRow;
        const std::uint8_t* bottom = top + sourceBytesPerRow;
        lumaRow(top, luma + static_cast<std::size_t>(y) * lumaBytesPerRow, width);
        lumaRow(bottom, luma + static_cast<std::size_t>(y + 1) * lumaBytesPerRow, width);
        const std::size_t chromaRowOffset = static_cast<std::size_t>(y / 2) * chromaBytesPerRow;
        chromaRow(top, bottom, blueDifference + chromaRowOffset, redDifference + chromaRowOffset, width / 2);
    }
}

} // namespace platform::assetwriter
