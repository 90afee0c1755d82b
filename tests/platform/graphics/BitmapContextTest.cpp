/*
 * Exercises BitmapContext, the drawing target over 32-bit premultiplied pixel memory, using
 * canvases from the shared test pixel helpers. Each test makes a fresh Canvas, wraps it with
 * contextOver, draws with fillRect or drawImage, and reads pixels back with at(). at() counts rows
 * from the top of memory, while drawing coordinates start at the bottom left. After drawing, many
 * tests also expect paddingUntouched to hold. The later tests compare scaled drawing against a
 * double-precision bilinear reference and measure where hard edges land on reduced levels. The
 * last test checks that a deferred bitmap whose source gives nothing is reported as a failed
 * drawing.
 */
#include "graphics/BitmapContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "support/TestPixels.h"

namespace {

using platform::graphics::BitmapContext;
using platform::graphics::Color;
using platform::graphics::ColorSpace;
using platform::graphics::Rect;
using testpixels::Bgra;
using testpixels::Canvas;
using testpixels::contextOver;

// Premultiplied alpha, alpha-first, 32-bit little-endian pixels: the only bitmap info the first
// test expects create to accept.
constexpr std::uint32_t kInfo = BitmapContext::kBitmapInfoPremultipliedFirst32Little;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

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
    // Each row breaks exactly one requirement: 8 bits per component, this exact info, rows of at
    // least width × 4 bytes (28 < 32), whole pixels per row (34 is not a multiple of 4), non-null
    // and aligned memory, non-zero size, a colour space, and a width within fixed-point range. In
    // the last row, width × 4 overflows size_t.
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
    // Rows may be padded (48 bytes for 8 pixels) or exact (32 bytes).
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
    // A 2 × 1 rectangle at the origin lands in the bottom row, which at() calls row 2 of 3. Bgra
    // lists blue first, so {0, 0, 255, 255} is opaque red.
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
    // The image's first row (red, green) shows at the top of the canvas, so the bottom-left
    // coordinates do not flip the image.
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
    // Expected values follow premultiplied source-over: source × alpha + background × (1 −
    // sourceAlpha × alpha). With alpha 0.5, white over black gives 127.5, about 128.
    // Half-transparent red {0,0,128,128} over blue keeps 255 × 0.5 ≈ 127 of the blue. Alpha 0
    // leaves the background exactly as it was.
    const Case cases[] = {
        {0.5, {0, 0, 0, 255}, {255, 255, 255, 255}, {128, 128, 128, 255}},
        {0.5, {0, 0, 255, 255}, {255, 0, 0, 255}, {128, 0, 127, 255}},
        {1.0, {0, 0, 255, 255}, {0, 0, 128, 128}, {0, 0, 255, 255}},   // half-transparent red over red
        {1.0, {255, 0, 0, 255}, {0, 0, 128, 128}, {127, 0, 128, 255}}, // half-transparent red over blue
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
            // Only a centre pixel is checked, with a tolerance of 1 for rounding.
            EXPECT_NEAR(canvas.at(2, 2)[k], c.expected[k], 1) << "alpha " << c.alpha << " channel " << k;
        }
    }
}

TEST(BitmapContextTest, AlphaIsClamped)
{
    Canvas canvas(1, 1);
    auto context = contextOver(canvas);
    // Values above 1 and NaN become 1, negatives become 0, and each infinity clamps to its nearer
    // end.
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
        // y is the canvas height less the drawn height, so a fractional drawn size leaves its
        // partly covered edge in the last memory row and column.
        context->drawImage(Rect{0, canvas.height - c.height, c.width, c.height}, *c.image);
        // The last row and column are skipped because they are only partly covered. Every other
        // pixel must be within 12 of mid grey, so the alternating pixels must be averaged rather
        // than picked.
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
        {{0.5, 0, 2, 1}, 0, 128}, {{0.5, 0, 2, 1}, 1, 255}, {{0.5, 0, 2, 1}, 2, 128},   {{1.25, 0, 0.5, 1}, 1, 128},
        {{3, 0.5, 1, 1}, 3, 128}, {{4.75, 0, 3, 1}, 4, 64}, {{0, 0, 0.25, 0.5}, 0, 32},
    };
    // Each pixel's value is the fraction of it under the rectangle. x 0.5 to 2.5 covers half of
    // pixels 0 and 2 (about 128) and all of pixel 1. y 0.5 covers half of the single row. 4.75 to
    // 7.75 covers a quarter of pixel 4 (about 64), and a 0.25 × 0.5 rectangle covers an eighth
    // (about 32). Alpha stays 255 over the opaque background.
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
    // Zero, negative, NaN or infinite sizes, rectangles wholly outside the 4 × 4 canvas,
    // vanishingly thin sizes and huge coordinates must all leave every byte unchanged, for both
    // drawImage and fillRect.
    const Rect cases[] = {
        {0, 0, 0, 4},    {0, 0, 4, 0},           {0, 0, -4, 4},   {0, 0, 4, -4},    {kNaN, 0, 4, 4},
        {0, kNaN, 4, 4}, {0, 0, kNaN, 4},        {0, 0, 4, kNaN}, {kInf, 0, 4, 4},  {-kInf, 0, 4, 4},
        {0, 0, kInf, 4}, {0, 0, 4, kInf},        {1e30, 0, 4, 4}, {0, -1e30, 4, 4}, {-1e30, -1e30, 2e30, 2e30},
        {0, 0, 1e-9, 4}, {0, 0, 4, 1e-300},      {4, 0, 4, 4},    {0, 4, 4, 4},     {-4, 0, 4, 4},
        {0, -4, 4, 4},   {-1e7, -1e7, 1e6, 1e6},
    };
    auto image = testpixels::solid(3, 2, {255, 255, 255, 255});
    for (const Rect& r : cases) {
        Canvas canvas(4, 4);
        // An unusual fill colour means any write, even of black or white, shows up in the
        // snapshot.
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
        // Row 1 is checked here, so the test covers both rows: the image's blue half in row 0, and
        // the untouched black to its right in row 1.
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
    // A rectangle millions of pixels across must still map the part that falls on the canvas, so
    // both ends of the row take the solid colour.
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

} // namespace

namespace {

// Straightforward bilinear sampling with edge pixels repeated, in double precision.
std::array<double, 4> referenceSample(const platform::graphics::Bitmap& image, double sx, double sy)
{
    const auto clampIndex = [](double v, std::size_t size) {
        return static_cast<std::size_t>(std::clamp(v, 0.0, static_cast<double>(size - 1)));
    };
    // Coordinates are clamped into the image first, so samples past the edge repeat the edge
    // pixels. The index clamp then keeps floor + 1 inside the image: for width 13 and sx 12, both
    // x0 and x1 are 12.
    sx = std::clamp(sx, 0.0, static_cast<double>(image.width() - 1));
    sy = std::clamp(sy, 0.0, static_cast<double>(image.height() - 1));
    const double fx = sx - std::floor(sx);
    const double fy = sy - std::floor(sy);
    const std::size_t x0 = clampIndex(std::floor(sx), image.width());
    const std::size_t x1 = clampIndex(std::floor(sx) + 1, image.width());
    const std::size_t y0 = clampIndex(std::floor(sy), image.height());
    const std::size_t y1 = clampIndex(std::floor(sy) + 1, image.height());
    // Only level 0 is read, with rows stepped by bytesPerRow, so the reference always samples the
    // full-size pixels.
    const auto pixels = image.level(0);
    const auto at = [&](std::size_t x, std::size_t y, int c) {
        return static_cast<double>(pixels->pixels[y * image.bytesPerRow() + x * 4 + static_cast<std::size_t>(c)]);
    };
    std::array<double, 4> out{};
    // Interpolates along x in both rows, then along y. For example, with fx 0.25 the left pixel
    // weighs 0.75 and the right one 0.25.
    for (int c = 0; c < 4; ++c) {
        out[c] = (at(x0, y0, c) * (1 - fx) + at(x1, y0, c) * fx) * (1 - fy) +
                 (at(x0, y1, c) * (1 - fx) + at(x1, y1, c) * fx) * fy;
    }
    return out;
}

TEST(BitmapContextTest, ScaledDrawingMatchesBilinearReference)
{
    // A fixed linear congruential generator makes the random images the same on every run; the top
    // 8 bits of the state give a value from 0 to 255.
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>(seed >> 24);
    };
    // Opaque and half-transparent random images; enlarged so that level 0 is sampled.
    auto opaque = testpixels::pattern(13, 9, [&](std::size_t, std::size_t) {
        return Bgra{next(), next(), next(), 255};
    });
    // Colour values are scaled by alpha so that the data is valid premultiplied colour, with each
    // channel at most its alpha.
    std::vector<std::uint8_t> translucentPixels(13 * 9 * 4);
    for (std::size_t i = 0; i < 13 * 9; ++i) {
        const int a = next();
        for (int c = 0; c < 3; ++c) {
            translucentPixels[i * 4 + c] = static_cast<std::uint8_t>(next() * a / 255);
        }
        translucentPixels[i * 4 + 3] = static_cast<std::uint8_t>(a);
    }
    auto translucent = platform::graphics::Bitmap::create(13, 9, translucentPixels);
    struct Case {
        const platform::graphics::Bitmap* image;
        Rect rect;
        double alpha;
    };
    const Case cases[] = {
        {opaque.get(), {3, 2, 41, 27}, 1.0},      {opaque.get(), {0, 0, 64, 40}, 0.5},
        {translucent.get(), {5, 1, 37, 33}, 1.0}, {translucent.get(), {-7, -3, 70, 45}, 0.7},
        {opaque.get(), {10, 4, 13, 9}, 1.0},      {opaque.get(), {-20, 0, 90, 40}, 0.3},
    };
    for (const Case& c : cases) {
        Canvas canvas(50, 40);
        canvas.fill({40, 80, 120, 255});
        auto context = contextOver(canvas);
        context->setAlpha(c.alpha);
        context->drawImage(c.rect, *c.image);
        // top converts the bottom-left rectangle into the memory row where it starts. The scales
        // map a canvas pixel centre back to the source: 13 pixels drawn 41 wide gives 13/41 source
        // pixels per canvas pixel.
        const double top = static_cast<double>(canvas.height) - (c.rect.y + c.rect.height);
        const double scaleX = static_cast<double>(c.image->width()) / c.rect.width;
        const double scaleY = static_cast<double>(c.image->height()) / c.rect.height;
        for (std::size_t y = 0; y < canvas.height; ++y) {
            for (std::size_t x = 0; x < canvas.width; ++x) {
                const double px = static_cast<double>(x), py = static_cast<double>(y);
                if (px < c.rect.x || px + 1 > c.rect.x + c.rect.width || py < top || py + 1 > top + c.rect.height) {
                    continue; // only pixels the rectangle covers fully
                }
                const auto s =
                    referenceSample(*c.image, (px + 0.5 - c.rect.x) * scaleX - 0.5, (py + 0.5 - top) * scaleY - 0.5);
                const double sourceAlpha = s[3] * c.alpha / 255.0;
                const Bgra background{40, 80, 120, 255};
                const Bgra got = canvas.at(x, y);
                for (int k = 0; k < 4; ++k) {
                    // Premultiplied source-over with the context's alpha, the same rule as in the
                    // blending test. The 2.5 tolerance allows for rounding in the context's own
                    // arithmetic.
                    const double want = s[k] * c.alpha + background[k] * (1 - sourceAlpha);
                    ASSERT_NEAR(got[k], want, 2.5)
                        << "rect " << c.rect.x << "," << c.rect.width << " at " << x << "," << y << " channel " << k;
                }
            }
        }
        EXPECT_TRUE(canvas.paddingUntouched());
    }
}

} // namespace

namespace {

using platform::graphics::Bitmap;
using platform::graphics::BitmapSource;

// Where a hard edge lands along one line of the canvas: the line's length less the amount of
// the bright side (channel `c`) drawn on it.
double edgeAlong(const Canvas& canvas, bool horizontal, std::size_t line, int c)
{
    const std::size_t length = horizontal ? canvas.width : canvas.height;
    double bright = 0;
    for (std::size_t i = 0; i < length; ++i) {
        bright += (horizontal ? canvas.at(i, line) : canvas.at(line, i))[c] / 255.0;
    }
    // Each pixel adds its fraction of full brightness, so the dark run's length is what is left. A
    // 60-pixel row with 4 full and one half-bright pixel gives 60 − 4.5 = 55.5.
    return static_cast<double>(length) - bright;
}

TEST(BitmapContextTest, ReducedLevelsOfOddSizesKeepTheGeometry)
{
    // Green from source column 240 on, red from source row 240 on: edges that every level keeps
    // hard, while the odd size leaves each reduced level's last pixel covering less than its share.
    constexpr std::size_t size = 257, edge = 240;
    const auto image = testpixels::pattern(size, size, [](std::size_t x, std::size_t y) {
        return Bgra{0, x >= edge ? 255 : 0, y >= edge ? 255 : 0, 255};
    });
    struct Case {
        std::size_t drawn;
        std::size_t level;
    };
    // Each drawn size should select the reduced level given beside it, which the assertion below
    // confirms before drawing.
    const Case cases[] = {{60, 2}, {30, 3}, {15, 4}};
    for (const Case& c : cases) {
        const double drawn = static_cast<double>(c.drawn);
        ASSERT_EQ(image->levelIndexFor(drawn, drawn), c.level);
        Canvas canvas(c.drawn, c.drawn);
        canvas.fill({0, 0, 0, 255});
        auto context = contextOver(canvas);
        EXPECT_TRUE(context->drawImage(Rect{0, 0, drawn, drawn}, *image));
        // The edge must sit at the same fraction of the drawn size as in the source, checked on
        // the first, middle and last line. At 60 pixels, 240 × 60 / 257 ≈ 56.03, with 0.1 allowed.
        const double expected = static_cast<double>(edge) * drawn / static_cast<double>(size);
        for (const std::size_t line : {std::size_t{0}, c.drawn / 2, c.drawn - 1}) {
            EXPECT_NEAR(edgeAlong(canvas, true, line, 1), expected, 0.1) << "drawn " << c.drawn << ", row " << line;
            EXPECT_NEAR(edgeAlong(canvas, false, line, 2), expected, 0.1) << "drawn " << c.drawn << ", column " << line;
        }
    }
}

// A deferred bitmap's source that can no longer give pixels.
class GoneSource : public BitmapSource {
public:
    // Counts calls so the test can tell whether a drawing asked for pixels at all.
    std::optional<Pixels> decode(std::size_t) const override
    {
        ++calls;
        return std::nullopt;
    }
    mutable std::atomic<int> calls{0};
};

TEST(BitmapContextTest, DrawingReportsABitmapThatCannotGiveItsPixels)
{
    const auto source = std::make_shared<GoneSource>();
    const auto gone = Bitmap::createDeferred(16, 12, true, source);
    // Creation must not decode: the call count is still 0 after the drawings below that show
    // nothing.
    ASSERT_TRUE(gone);
    Canvas canvas(8, 6);
    canvas.fill({1, 2, 3, 255});
    const auto before = canvas.snapshot();
    auto context = contextOver(canvas);

    // Drawings that show nothing by rule succeed without asking for pixels.
    const Rect showNothing[] = {{8, 0, 4, 4},  {-5, 0, 4, 4}, {0, 6, 4, 4},
                                {0, -9, 8, 3}, {0, 0, 0, 4},  {kNaN, 0, 4, 4}};
    for (const Rect& r : showNothing) {
        EXPECT_TRUE(context->drawImage(r, *gone)) << r.x << "," << r.y << "," << r.width << "," << r.height;
    }
    context->setAlpha(0);
    EXPECT_TRUE(context->drawImage(Rect{0, 0, 8, 6}, *gone));
    context->setAlpha(1e-4); // below the smallest step
    EXPECT_TRUE(context->drawImage(Rect{0, 0, 8, 6}, *gone));
    EXPECT_EQ(source->calls.load(), 0);

    context->setAlpha(1);
    // At full alpha the decode is attempted and fails, so drawImage returns false for both a whole
    // and a fractional rectangle, and the canvas keeps its original bytes.
    EXPECT_FALSE(context->drawImage(Rect{0, 0, 8, 6}, *gone));
    EXPECT_FALSE(context->drawImage(Rect{-2.5, 1.25, 4, 3}, *gone));
    EXPECT_GT(source->calls.load(), 0);
    EXPECT_EQ(canvas.snapshot(), before);

    // A failed drawing leaves the context usable for drawing other images afterwards.
    EXPECT_TRUE(context->drawImage(Rect{0, 0, 8, 6}, *testpixels::solid(2, 2, {9, 8, 7, 255})));
    EXPECT_EQ(canvas.at(4, 3), (Bgra{9, 8, 7, 255}));
}

} // namespace
