#include "graphics/BitmapContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TestPixels.h"

namespace {

using platform::graphics::BitmapContext;
using platform::graphics::Color;
using platform::graphics::ColorSpace;
using platform::graphics::Rect;
using testpixels::Bgra;
using testpixels::Canvas;

constexpr std::uint32_t kInfo = BitmapContext::kBitmapInfoPremultipliedFirst32Little;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::unique_ptr<BitmapContext> contextOver(Canvas& canvas)
{
    return BitmapContext::create(canvas.bytes(), canvas.width, canvas.height, 8, canvas.bytesPerRow,
                                 ColorSpace::createDeviceRGB(), kInfo);
}

TEST(BitmapContextTest, OnlyTheSupportedRequestGivesAContext)
{
    Canvas canvas(8, 4);
    auto rgb = ColorSpace::createDeviceRGB();
    struct Case {
        const char* what;
        void* data;
        std::size_t width, height, bits, bytesPerRow;
        std::shared_ptr<ColorSpace> space;
        std::uint32_t info;
    };
    void* data = canvas.bytes();
    const Case cases[] = {
        {"16 bits per component", data, 8, 4, 16, 48, rgb, kInfo},
        {"other bitmap info", data, 8, 4, 8, 48, rgb, 8193},
        {"no alpha info", data, 8, 4, 8, 48, rgb, 0},
        {"rows too short", data, 8, 4, 8, 28, rgb, kInfo},
        {"row bytes not whole pixels", data, 8, 4, 8, 34, rgb, kInfo},
        {"no memory", nullptr, 8, 4, 8, 48, rgb, kInfo},
        {"zero width", data, 0, 4, 8, 48, rgb, kInfo},
        {"zero height", data, 8, 0, 8, 48, rgb, kInfo},
        {"no colour space", data, 8, 4, 8, 48, nullptr, kInfo},
        {"misaligned memory", canvas.bytes() + 1, 8, 4, 8, 40, rgb, kInfo},
        {"beyond fixed point", data, 40000, 1, 8, 160000, rgb, kInfo},
        {"overflowing row bytes", data, SIZE_MAX / 2, 1, 8, SIZE_MAX, rgb, kInfo},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BitmapContext::create(c.data, c.width, c.height, c.bits, c.bytesPerRow, c.space, c.info), nullptr)
            << c.what;
    }
    EXPECT_NE(BitmapContext::create(data, 8, 4, 8, 48, rgb, kInfo), nullptr);
    EXPECT_NE(BitmapContext::create(data, 8, 4, 8, 32, rgb, kInfo), nullptr);
}

TEST(BitmapContextTest, FillUsesBottomLeftCoordinates)
{
    Canvas canvas(4, 3);
    canvas.fill({0, 0, 0, 255});
    auto context = contextOver(canvas);
    context->setFillColor(Color{1, 0, 0, 1});
    context->fillRect(Rect{0, 0, 2, 1});
    EXPECT_EQ(canvas.at(0, 2), (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(canvas.at(1, 2), (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(canvas.at(2, 2), (Bgra{0, 0, 0, 255}));
    EXPECT_EQ(canvas.at(0, 1), (Bgra{0, 0, 0, 255}));
    EXPECT_TRUE(canvas.paddingUntouched());
}

TEST(BitmapContextTest, ImageIsDrawnUprightAndScaled)
{
    const Bgra red{0, 0, 255, 255}, green{0, 255, 0, 255}, blue{255, 0, 0, 255}, white{255, 255, 255, 255};
    auto image = testpixels::pattern(2, 2, [&](std::size_t x, std::size_t y) {
        const Bgra grid[2][2] = {{red, green}, {blue, white}};
        return grid[y][x];
    });
    Canvas canvas(8, 8);
    auto context = contextOver(canvas);
    context->drawImage(Rect{0, 0, 8, 8}, *image);
    // Each source pixel becomes a 4 x 4 block; the pixels away from the seams are exact.
    EXPECT_EQ(canvas.at(0, 0), red);
    EXPECT_EQ(canvas.at(1, 1), red);
    EXPECT_EQ(canvas.at(7, 0), green);
    EXPECT_EQ(canvas.at(0, 7), blue);
    EXPECT_EQ(canvas.at(7, 7), white);
    EXPECT_TRUE(canvas.paddingUntouched());
}

TEST(BitmapContextTest, GlobalAlphaBlendsSourceOver)
{
    struct Case {
        double alpha;
        Bgra background;
        Bgra source;
        Bgra expected;
    };
    const Case cases[] = {
        {0.5, {0, 0, 0, 255}, {255, 255, 255, 255}, {128, 128, 128, 255}},
        {0.5, {0, 0, 255, 255}, {255, 0, 0, 255}, {128, 0, 127, 255}},
        {1.0, {0, 0, 255, 255}, {0, 0, 128, 128}, {0, 0, 255, 255}},   // half-transparent red over red
        {1.0, {255, 0, 0, 255}, {0, 0, 128, 128}, {127, 0, 128, 255}},  // half-transparent red over blue
        {0.5, {0, 0, 0, 0}, {255, 255, 255, 255}, {128, 128, 128, 128}},
        {0.0, {10, 20, 30, 255}, {255, 255, 255, 255}, {10, 20, 30, 255}},
    };
    for (const Case& c : cases) {
        Canvas canvas(4, 4);
        canvas.fill(c.background);
        auto context = contextOver(canvas);
        context->setAlpha(c.alpha);
        context->drawImage(Rect{0, 0, 4, 4}, *testpixels::solid(2, 2, c.source));
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(canvas.at(2, 2)[k], c.expected[k], 1) << "alpha " << c.alpha << " channel " << k;
        }
    }
}

TEST(BitmapContextTest, AlphaIsClamped)
{
    Canvas canvas(1, 1);
    auto context = contextOver(canvas);
    const std::pair<double, double> cases[] = {{1.5, 1}, {-0.2, 0}, {kNaN, 1}, {kInf, 1}, {-kInf, 0}, {0.25, 0.25}};
    for (const auto& [given, kept] : cases) {
        context->setAlpha(given);
        EXPECT_EQ(context->alpha(), kept) << given;
    }
}

TEST(BitmapContextTest, FineDetailAveragesToGreyWhenShrunk)
{
    auto checker = testpixels::pattern(512, 512, [](std::size_t x, std::size_t y) {
        const int v = (x + y) % 2 ? 255 : 0;
        return Bgra{v, v, v, 255};
    });
    auto lines = testpixels::pattern(600, 450, [](std::size_t, std::size_t y) {
        const int v = y % 2 ? 255 : 0;
        return Bgra{v, v, v, 255};
    });
    struct Case {
        const platform::graphics::Bitmap* image;
        double width, height;
    };
    const Case cases[] = {{checker.get(), 10, 10}, {checker.get(), 37, 23}, {checker.get(), 200, 130},
                          {lines.get(), 17, 13},   {lines.get(), 300, 151}, {lines.get(), 61.5, 40.25}};
    for (const Case& c : cases) {
        Canvas canvas(static_cast<std::size_t>(std::ceil(c.width)), static_cast<std::size_t>(std::ceil(c.height)));
        canvas.fill({0, 0, 0, 255});
        auto context = contextOver(canvas);
        context->drawImage(Rect{0, canvas.height - c.height, c.width, c.height}, *c.image);
        for (std::size_t y = 0; y + 1 < canvas.height; ++y) {
            for (std::size_t x = 0; x + 1 < canvas.width; ++x) {
                ASSERT_NEAR(canvas.at(x, y)[1], 128, 12) << c.width << "x" << c.height << " at " << x << "," << y;
            }
        }
    }
}

TEST(BitmapContextTest, FractionalEdgesArePartlyCovered)
{
    struct Case {
        Rect rect;
        std::size_t x;
        int expected;
    };
    // A white image on a black 6 x 1 canvas; the value is the green channel of pixel x.
    const Case cases[] = {
        {{0.5, 0, 2, 1}, 0, 128}, {{0.5, 0, 2, 1}, 1, 255}, {{0.5, 0, 2, 1}, 2, 128},
        {{1.25, 0, 0.5, 1}, 1, 128}, {{3, 0.5, 1, 1}, 3, 128}, {{4.75, 0, 3, 1}, 4, 64},
        {{0, 0, 0.25, 0.5}, 0, 32},
    };
    for (const Case& c : cases) {
        Canvas canvas(6, 1);
        canvas.fill({0, 0, 0, 255});
        auto context = contextOver(canvas);
        context->drawImage(c.rect, *testpixels::solid(3, 3, {255, 255, 255, 255}));
        EXPECT_NEAR(canvas.at(c.x, 0)[1], c.expected, 1) << c.rect.x << "," << c.rect.width << " pixel " << c.x;
        EXPECT_EQ(canvas.at(c.x, 0)[3], 255);
    }
}

TEST(BitmapContextTest, DegenerateRectanglesDrawNothing)
{
    const Rect cases[] = {
        {0, 0, 0, 4}, {0, 0, 4, 0}, {0, 0, -4, 4}, {0, 0, 4, -4}, {kNaN, 0, 4, 4}, {0, kNaN, 4, 4},
        {0, 0, kNaN, 4}, {0, 0, 4, kNaN}, {kInf, 0, 4, 4}, {-kInf, 0, 4, 4}, {0, 0, kInf, 4}, {0, 0, 4, kInf},
        {1e30, 0, 4, 4}, {0, -1e30, 4, 4}, {-1e30, -1e30, 2e30, 2e30}, {0, 0, 1e-9, 4}, {0, 0, 4, 1e-300},
        {4, 0, 4, 4}, {0, 4, 4, 4}, {-4, 0, 4, 4}, {0, -4, 4, 4}, {-1e7, -1e7, 1e6, 1e6},
    };
    auto image = testpixels::solid(3, 2, {255, 255, 255, 255});
    for (const Rect& r : cases) {
        Canvas canvas(4, 4);
        canvas.fill({1, 2, 3, 255});
        const auto before = canvas.snapshot();
        auto context = contextOver(canvas);
        context->drawImage(r, *image);
        context->setFillColor(Color{1, 1, 1, 1});
        context->fillRect(r);
        EXPECT_EQ(canvas.snapshot(), before) << r.x << "," << r.y << "," << r.width << "," << r.height;
    }
}

TEST(BitmapContextTest, PartlyOutsideIsClipped)
{
    // Columns 0-3 red, 4-7 blue; drawn 4 pixels left of the canvas only the blue half shows.
    auto image = testpixels::pattern(8, 2, [](std::size_t x, std::size_t) {
        return x < 4 ? Bgra{0, 0, 255, 255} : Bgra{255, 0, 0, 255};
    });
    Canvas canvas(8, 2);
    canvas.fill({0, 0, 0, 255});
    auto context = contextOver(canvas);
    context->drawImage(Rect{-4, 0, 8, 2}, *image);
    for (std::size_t x = 0; x < 4; ++x) {
        EXPECT_EQ(canvas.at(x, 0), (Bgra{255, 0, 0, 255})) << x;
    }
    for (std::size_t x = 4; x < 8; ++x) {
        EXPECT_EQ(canvas.at(x, 1), (Bgra{0, 0, 0, 255})) << x;
    }
    EXPECT_TRUE(canvas.paddingUntouched());
}

TEST(BitmapContextTest, HugeEnlargementAndWideSourcesStillDraw)
{
    const Bgra teal{128, 128, 0, 255};
    struct Case {
        std::size_t imageWidth, imageHeight, canvasWidth;
        Rect rect;
    };
    const Case cases[] = {
        {1, 1, 16, {-1e6, -1e6, 3e6, 3e6}},
        {3, 2, 16, {-5e5, 0, 1e6, 1}},
        // Wider than the compositor's fixed-point range: a smaller level is used instead.
        {40000, 1, 20000, {0, 0, 20001, 1}},
    };
    for (const Case& c : cases) {
        Canvas canvas(c.canvasWidth, 1);
        canvas.fill({0, 0, 0, 255});
        auto context = contextOver(canvas);
        context->drawImage(c.rect, *testpixels::solid(c.imageWidth, c.imageHeight, teal));
        EXPECT_EQ(canvas.at(0, 0), teal) << c.imageWidth;
        EXPECT_EQ(canvas.at(c.canvasWidth - 1, 0), teal) << c.imageWidth;
        EXPECT_TRUE(canvas.paddingUntouched());
    }
}

}  // namespace
