/*
 * Checks Bitmap::create and its chain of halved levels: sizes that don't match the byte count give
 * null, each level halves the one before it until 1 x 1, and each level pixel averages the source
 * pixels it covers.
 */
#include "graphics/Bitmap.h"

#include <gtest/gtest.h>

#include "support/TestPixels.h"

namespace {

using platform::graphics::Bitmap;

TEST(BitmapTest, RefusesSizesThatDoNotMatchThePixels)
{
    struct Case {
        std::size_t width, height, bytes;
    };
    // Four bytes per pixel are expected, so 2 x 2 needs 16 and both 15 and 17 fail. A zero side
    // fails even with zero bytes. For SIZE_MAX / 2 x 4, the product with 4 overflows size_t, and
    // create must refuse it.
    const Case cases[] = {{0, 1, 0}, {1, 0, 0}, {2, 2, 15}, {2, 2, 17}, {SIZE_MAX / 2, 4, 16}};
    for (const Case& c : cases) {
        EXPECT_EQ(Bitmap::create(c.width, c.height, std::vector<std::uint8_t>(c.bytes)), nullptr)
            << c.width << "x" << c.height;
    }
}

TEST(BitmapTest, BuildsHalvedLevelsDownToOnePixel)
{
    auto bitmap = testpixels::solid(5, 3, {10, 20, 30, 255});
    ASSERT_NE(bitmap, nullptr);
    // Each side is halved with rounding up until both are 1: 5 -> 3 -> 2 -> 1 and 3 -> 2 -> 1 ->
    // 1.
    const std::pair<std::size_t, std::size_t> sizes[] = {{5, 3}, {3, 2}, {2, 1}, {1, 1}};
    ASSERT_EQ(bitmap->levelCount(), std::size(sizes));
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        EXPECT_EQ(bitmap->level(i)->width, sizes[i].first);
        EXPECT_EQ(bitmap->level(i)->height, sizes[i].second);
        EXPECT_EQ(bitmap->level(i)->pixels[0], 10); // a solid colour stays that colour
    }
    EXPECT_TRUE(bitmap->isOpaque());
}

TEST(BitmapTest, LevelsAverageTheirSourcePixels)
{
    // 2 x 2: black, white / white, black -> one grey pixel; a transparent pixel lowers the alpha.
    auto bitmap = testpixels::pattern(2, 2, [](std::size_t x, std::size_t y) {
        return (x + y) % 2 ? testpixels::Bgra{255, 255, 255, 255} : testpixels::Bgra{0, 0, 0, 255};
    });
    ASSERT_EQ(bitmap->levelCount(), 2u);
    const auto& top = bitmap->level(1)->pixels;
    // Each channel averages the four pixels with rounding: (0 + 255 + 255 + 0) / 4 is 127.5, which
    // gives 128.
    EXPECT_EQ((testpixels::Bgra{top[0], top[1], top[2], top[3]}), (testpixels::Bgra{128, 128, 128, 255}));

    // One fully transparent pixel beside one opaque pixel whose third byte is 255. Alpha averages
    // to (0 + 255) / 2, rounded to 128, and the third byte also gives 128.
    std::vector<std::uint8_t> pixels{0, 0, 0, 0, 0, 0, 255, 255};
    auto half = Bitmap::create(2, 1, pixels);
    EXPECT_FALSE(half->isOpaque());
    const auto& p = half->level(1)->pixels;
    EXPECT_EQ((testpixels::Bgra{p[0], p[1], p[2], p[3]}), (testpixels::Bgra{0, 0, 128, 128}));
}

} // namespace
