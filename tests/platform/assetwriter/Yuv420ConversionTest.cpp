#include "assetwriter/Yuv420Conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

using platform::assetwriter::convertBgraToYuv420;

namespace {

struct Yuv {
    int y, u, v;
};

// Converts a 2x2 block of one colour; returns the one luma, blue and red difference value.
Yuv convertSolid(int r, int g, int b)
{
    std::array<std::uint8_t, 2 * 8> bgra{};
    for (int i = 0; i < 4; ++i) {
        bgra[i * 4] = static_cast<std::uint8_t>(b);
        bgra[i * 4 + 1] = static_cast<std::uint8_t>(g);
        bgra[i * 4 + 2] = static_cast<std::uint8_t>(r);
        bgra[i * 4 + 3] = 255;
    }
    std::array<std::uint8_t, 4> luma{};
    std::uint8_t u = 0, v = 0;
    convertBgraToYuv420(bgra.data(), 8, 2, 2, luma.data(), 2, &u, &v, 1);
    for (const auto value : luma) EXPECT_EQ(value, luma[0]);
    return {luma[0], u, v};
}

} // namespace

TEST(Yuv420ConversionTest, Bt709LimitedRangeValues)
{
    struct Case {
        int r, g, b;
        Yuv expected;
    };
    const Case cases[] = {
        {0, 0, 0, {16, 128, 128}},     {255, 255, 255, {235, 128, 128}}, {255, 0, 0, {63, 102, 240}},
        {0, 255, 0, {173, 42, 26}},    {0, 0, 255, {32, 240, 118}},      {128, 128, 128, {126, 128, 128}},
        {255, 255, 0, {219, 16, 138}},
    };
    for (const auto& c : cases) {
        const Yuv yuv = convertSolid(c.r, c.g, c.b);
        EXPECT_EQ(yuv.y, c.expected.y) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(yuv.u, c.expected.u) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(yuv.v, c.expected.v) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(Yuv420ConversionTest, ChromaIsTheMeanOfEachBlockAndPaddingIsIgnored)
{
    // 4x2 pixels with 4 bytes of padding per row: left block red and black, right block white.
    const int width = 4, height = 2;
    const std::size_t stride = width * 4 + 4;
    std::vector<std::uint8_t> bgra(stride * height, 0xAB);
    auto set = [&](int x, int y, int r, int g, int b) {
        std::uint8_t* p = bgra.data() + y * stride + x * 4;
        p[0] = static_cast<std::uint8_t>(b);
        p[1] = static_cast<std::uint8_t>(g);
        p[2] = static_cast<std::uint8_t>(r);
        p[3] = 255;
    };
    set(0, 0, 255, 0, 0);
    set(1, 0, 255, 0, 0);
    set(0, 1, 0, 0, 0);
    set(1, 1, 0, 0, 0);
    for (int y = 0; y < 2; ++y) {
        set(2, y, 255, 255, 255);
        set(3, y, 255, 255, 255);
    }
    std::vector<std::uint8_t> luma(width * height), u(2), v(2);
    convertBgraToYuv420(bgra.data(), stride, width, height, luma.data(), width, u.data(), v.data(), 2);
    EXPECT_EQ(luma[0], 63);
    EXPECT_EQ(luma[width], 16);
    EXPECT_EQ(luma[2], 235);
    EXPECT_EQ(u[0], 115); // halfway between red's 102 and grey's 128
    EXPECT_EQ(v[0], 184); // halfway between red's 240 and 128
    EXPECT_EQ(u[1], 128);
    EXPECT_EQ(v[1], 128);
}
