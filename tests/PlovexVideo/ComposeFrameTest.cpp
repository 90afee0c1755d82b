/*
 * Tests plovex::composeFrame, which draws into caller-owned pixel memory. Each run clears the
 * frame to opaque black, then reads the numbers in groups of six: image index, x, y, width, height
 * and alpha. Each group scales its image into that rectangle, measured from the top row, and later
 * groups are drawn over earlier ones. A trailing partial group is ignored, and an index, rectangle
 * or alpha that shows nothing is skipped. The result reports drawn and hands back a context, or
 * reports noContext for unusable memory, or imageUnavailable with the index of the image that
 * failed.
 */
#include "PlovexVideo/ComposeFrame.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/TestPixels.h"

namespace {

using platform::graphics::Bitmap;
using platform::graphics::BitmapContext;
using platform::graphics::ColorSpace;
using testpixels::Bgra;
using testpixels::Canvas;
using Images = std::vector<std::shared_ptr<const Bitmap>>;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const Bgra kBlack{0, 0, 0, 255};
const Bgra kRed{0, 0, 255, 255};
const Bgra kGreen{0, 255, 0, 255};
const Bgra kBlue{255, 0, 0, 255};
const Bgra kWhite{255, 255, 255, 255};

// Draws over the whole canvas. It also checks that a context comes back exactly when the frame
// counts as drawn, so every test that uses it checks that pairing too.
bool compose(Canvas& canvas, const Images& images, const std::vector<double>& numbers)
{
    std::unique_ptr<BitmapContext> context;
    const bool drawn = plovex::composeFrame(canvas.bytes(), canvas.bytesPerRow, static_cast<std::int64_t>(canvas.width),
                                            static_cast<std::int64_t>(canvas.height), ColorSpace::createDeviceRGB(),
                                            images, numbers, context)
                           .drawn();
    EXPECT_EQ(drawn, context != nullptr);
    return drawn;
}

// Every pixel inside [x0, x1) x [y0, y1) (memory rows, top first) has `inside`, every other `outside`.
void expectBox(const Canvas& canvas, std::size_t x0, std::size_t y0, std::size_t x1, std::size_t y1, Bgra inside,
               Bgra outside = kBlack)
{
    // An empty box such as 0,0,0,0 makes every pixel `outside`, which the tests use to require an
    // all-black frame.
    for (std::size_t y = 0; y < canvas.height; ++y) {
        for (std::size_t x = 0; x < canvas.width; ++x) {
            const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
            // A failed ASSERT_EQ returns from expectBox at the first wrong pixel, so one bad frame
            // gives one failure instead of one per pixel; the calling test then goes on.
            ASSERT_EQ(canvas.at(x, y), in ? inside : outside) << "at " << x << "," << y;
        }
    }
}

TEST(ComposeFrameTest, FramesWithoutDrawablePlacementsArePlainBlack)
{
    const Images three{testpixels::solid(4, 4, kRed), testpixels::solid(4, 4, kGreen), testpixels::solid(4, 4, kBlue)};
    struct Case {
        const char* what;
        Images images;
        std::vector<double> numbers;
    };
    // None of these cases has a usable placement: there are fewer than six numbers, or the image
    // list is empty so index 0 names nothing.
    const Case cases[] = {
        {"no numbers", three, {}},
        {"fewer than six numbers", three, {0, 0, 0, 10, 10}},
        {"no images", {}, {0, 0, 0, 10, 10, 1, 0, 2, 2, 5, 5, 1}},
    };
    for (const Case& c : cases) {
        Canvas canvas(12, 7);
        // The canvas starts as a non-black value, so the all-black check proves that composeFrame
        // clears every pixel rather than leaving memory as it found it.
        canvas.fill({9, 9, 9, 9});
        ASSERT_TRUE(compose(canvas, c.images, c.numbers)) << c.what;
        expectBox(canvas, 0, 0, 0, 0, kBlack);
        EXPECT_TRUE(canvas.paddingUntouched()) << c.what;
    }
}

TEST(ComposeFrameTest, PlacementsAreMeasuredFromTheTopLeft)
{
    Canvas canvas(100, 50);
    // A 3x3 image is stretched to fill the 10x10 placement at the origin, at full alpha.
    ASSERT_TRUE(compose(canvas, {testpixels::solid(3, 3, kRed)}, {0, 0, 0, 10, 10, 1}));
    expectBox(canvas, 0, 0, 10, 10, kRed);

    Canvas offset(100, 50);
    // At x 20, y 30 with size 15x5, the image covers columns 20-34 and memory rows 30-34, so y
    // counts down from the top row.
    ASSERT_TRUE(compose(offset, {testpixels::solid(3, 3, kRed)}, {0, 20, 30, 15, 5, 1}));
    expectBox(offset, 20, 30, 35, 35, kRed);
}

TEST(ComposeFrameTest, GradientsKeepTheirDirection)
{
    auto horizontal = testpixels::pattern(64, 1, [](std::size_t x, std::size_t) {
        const int v = static_cast<int>(x * 4);
        return Bgra{v, v, v, 255};
    });
    auto vertical = testpixels::pattern(1, 64, [](std::size_t, std::size_t y) {
        const int v = static_cast<int>(y * 4);
        return Bgra{0, v, 0, 255};
    });
    Canvas canvas(64, 64);
    // The horizontal gradient is stretched to 64x32 at the top. The vertical one is drawn 1x32 at
    // x 0, y 32. Row 5 lies inside the first placement, so column x must read x*4, from 0 to 252.
    ASSERT_TRUE(compose(canvas, {horizontal, vertical}, {0, 0, 0, 64, 32, 1, 1, 0, 32, 1, 32, 1}));
    for (std::size_t x = 0; x < 64; ++x) {
        EXPECT_EQ(canvas.at(x, 5)[0], static_cast<int>(x * 4)) << x;
    }
    // The vertical gradient's first 32 rows are squeezed into rows 32-63: darker at the top.
    EXPECT_LT(canvas.at(0, 33)[1], 16);
    EXPECT_GT(canvas.at(0, 62)[1], 230);
    // Each row must be at least as bright as the one above it, so scaling never reverses the
    // gradient's direction.
    for (std::size_t y = 33; y < 64; ++y) {
        EXPECT_LE(canvas.at(0, y - 1)[1], canvas.at(0, y)[1]) << y;
    }
}

TEST(ComposeFrameTest, PlacementsOutsideTheFrameAreClipped)
{
    struct Case {
        std::vector<double> numbers;
        std::size_t x0, y0, x1, y1;
    };
    // Worked cases: at -5,-5 with size 10x10, only columns and rows 0-4 show. At -30,-20 with size
    // 100x100, the whole 20x10 frame is covered. A placement starting at x 25 or y 10, or ending
    // exactly at x 0 or y 0, touches nothing.
    const Case cases[] = {
        {{0, -5, -5, 10, 10, 1}, 0, 0, 5, 5}, {{0, 15, 4, 10, 10, 1}, 15, 4, 20, 10},
        {{0, 0, 0, 20, 10, 1}, 0, 0, 20, 10}, {{0, -30, -20, 100, 100, 1}, 0, 0, 20, 10},
        {{0, 25, 0, 10, 10, 1}, 0, 0, 0, 0},  {{0, 0, -10, 10, 10, 1}, 0, 0, 0, 0},
        {{0, -10, 0, 10, 10, 1}, 0, 0, 0, 0}, {{0, 0, 10, 10, 10, 1}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Canvas canvas(20, 10);
        ASSERT_TRUE(compose(canvas, {testpixels::solid(2, 2, kGreen)}, c.numbers));
        expectBox(canvas, c.x0, c.y0, c.x1, c.y1, kGreen);
        EXPECT_TRUE(canvas.paddingUntouched());
    }
}

TEST(ComposeFrameTest, AlphaIsClampedToZeroToOne)
{
    // White over opaque black gives value*alpha: 0.5 becomes 128 after rounding 127.5. Alpha above
    // 1, NaN and +infinity act as 1, while negative values and -infinity act as 0.
    const std::pair<double, int> cases[] = {{1.5, 255},  {1, 255},    {0.5, 128}, {-0.2, 0},
                                            {kNaN, 255}, {kInf, 255}, {-kInf, 0}, {0, 0}};
    for (const auto& [alpha, value] : cases) {
        Canvas canvas(4, 4);
        ASSERT_TRUE(compose(canvas, {testpixels::solid(2, 2, kWhite)}, {0, 0, 0, 4, 4, alpha}));
        expectBox(canvas, 0, 0, 4, 4, Bgra{value, value, value, 255});
    }
}

TEST(ComposeFrameTest, ImageIndexIsTruncatedTowardZero)
{
    const Images images{testpixels::solid(2, 2, kRed), testpixels::solid(2, 2, kGreen), testpixels::solid(2, 2, kBlue)};
    // An index is truncated toward zero, so -0.99 and 1.999 pick images 0 and 1. Negative results,
    // 3 and above (past the three images), NaN, infinities, values too large for int64 such as
    // 9.3e18, and -2^63 all pick no image and leave the frame black.
    const std::pair<double, Bgra> cases[] = {
        {0, kRed},
        {1.999, kGreen},
        {2.9, kBlue},
        {-0.5, kRed},
        {-0.99, kRed},
        {-1, kBlack},
        {-1.2, kBlack},
        {3, kBlack},
        {3.5, kBlack},
        {kNaN, kBlack},
        {kInf, kBlack},
        {-kInf, kBlack},
        {1e300, kBlack},
        {-1e300, kBlack},
        {9.3e18, kBlack},
        {-9.3e18, kBlack},
        {-9223372036854775808.0, kBlack},
    };
    for (const auto& [index, colour] : cases) {
        Canvas canvas(4, 4);
        ASSERT_TRUE(compose(canvas, images, {index, 0, 0, 4, 4, 1}));
        EXPECT_EQ(canvas.at(1, 1), colour) << index;
    }
}

// Index 5 names no image. The skipped group between the other two must leave the result
// byte-for-byte the same as when it is absent.
TEST(ComposeFrameTest, SkippedPlacementChangesNothing)
{
    const Images images{testpixels::solid(2, 2, kWhite), testpixels::solid(2, 2, kRed)};
    const std::vector<double> first{0, 0, 0, 4, 4, 0.25};
    const std::vector<double> skipped{5, 0, 0, 8, 8, 1};
    const std::vector<double> second{1, 4, 4, 4, 4, 1};
    std::vector<double> withSkip = first;
    withSkip.insert(withSkip.end(), skipped.begin(), skipped.end());
    withSkip.insert(withSkip.end(), second.begin(), second.end());
    std::vector<double> without = first;
    without.insert(without.end(), second.begin(), second.end());

    Canvas a(8, 8);
    Canvas b(8, 8);
    ASSERT_TRUE(compose(a, images, withSkip));
    ASSERT_TRUE(compose(b, images, without));
    EXPECT_EQ(a.snapshot(), b.snapshot());
    // White at alpha 0.25 over black gives 255*0.25 = 63.75, which rounds to 64.
    EXPECT_EQ(a.at(1, 1), (Bgra{64, 64, 64, 255}));
    EXPECT_EQ(a.at(5, 5), kRed);
}

TEST(ComposeFrameTest, ThirteenNumbersGiveTwoPlacements)
{
    Canvas canvas(30, 10);
    const Images images{testpixels::solid(2, 2, kRed), testpixels::solid(2, 2, kGreen)};
    // Thirteen numbers make two full groups plus one leftover number, which is ignored, so columns
    // 20-29 stay black.
    ASSERT_TRUE(compose(canvas, images, {0, 0, 0, 10, 10, 1, 1, 10, 0, 10, 10, 1, 0}));
    EXPECT_EQ(canvas.at(5, 5), kRed);
    EXPECT_EQ(canvas.at(15, 5), kGreen);
    EXPECT_EQ(canvas.at(25, 5), kBlack);
}

TEST(ComposeFrameTest, LaterPlacementsAreDrawnOnTop)
{
    Canvas canvas(10, 10);
    const Images images{testpixels::solid(2, 2, kRed), testpixels::solid(2, 2, kGreen)};
    ASSERT_TRUE(compose(canvas, images, {0, 0, 0, 10, 10, 1, 1, 2, 2, 4, 4, 1}));
    // A green 4x4 square at 2,2 is drawn over a full red frame, so the later placement wins where
    // they overlap.
    expectBox(canvas, 2, 2, 6, 6, kGreen, kRed);
}

TEST(ComposeFrameTest, HalfAlphaBlendsPremultiplied)
{
    Canvas canvas(6, 6);
    const Images images{testpixels::solid(2, 2, kGreen), testpixels::solid(2, 2, kRed),
                        testpixels::solid(2, 2, {0, 0, 128, 128})};
    // The left half draws opaque red at placement alpha 0.5. The right half draws, at alpha 1, an
    // image whose pixels hold red 128 with alpha 128. Both must give about 127 green and 128 red.
    // That only works if the image pixels are read as premultiplied; read straight, the right half
    // would be far darker.
    ASSERT_TRUE(compose(canvas, images, {0, 0, 0, 6, 6, 1, 1, 0, 0, 3, 6, 0.5, 2, 3, 0, 3, 6, 1}));
    const Bgra left = canvas.at(1, 1);
    EXPECT_EQ(left[0], 0);
    EXPECT_NEAR(left[1], 127, 1);
    EXPECT_NEAR(left[2], 128, 1);
    EXPECT_EQ(left[3], 255);
    const Bgra right = canvas.at(4, 1); // half-transparent red over green
    EXPECT_NEAR(right[1], 127, 1);
    EXPECT_NEAR(right[2], 128, 1);
    EXPECT_EQ(right[3], 255);
}

TEST(ComposeFrameTest, RowPaddingIsNeverTouched)
{
    Canvas canvas(17, 9, 28);
    const Images images{testpixels::solid(40, 30, kWhite)};
    // Fractional positions, and edges that run past the right and bottom of a 17x9 frame, reach
    // each row's last pixel. The padding check shows that drawing stops at the row width. The
    // half-alpha white over white still leaves the corner white.
    ASSERT_TRUE(compose(canvas, images, {0, -3.5, -2.25, 30, 20, 1, 0, 10.5, 4.5, 10, 10, 0.5}));
    EXPECT_TRUE(canvas.paddingUntouched());
    EXPECT_EQ(canvas.at(16, 8), kWhite);
}

TEST(ComposeFrameTest, DegeneratePlacementsDrawNothing)
{
    // Each entry is x, y, width, height: zero or negative sizes, NaN or infinite values, and sizes
    // or positions of 1e30. The frame still counts as drawn but stays black.
    const std::vector<double> rects[] = {
        {0, 0, 0, 4},       {0, 0, 4, 0},    {0, 0, -4, 4},    {0, 0, 4, -4},   {kNaN, 0, 4, 4}, {0, kNaN, 4, 4},
        {0, 0, kNaN, kNaN}, {kInf, 0, 4, 4}, {0, -kInf, 4, 4}, {0, 0, kInf, 4}, {1e30, 0, 4, 4}, {0, 0, 1e30, 1e30},
    };
    for (const auto& r : rects) {
        Canvas canvas(4, 4);
        ASSERT_TRUE(compose(canvas, {testpixels::solid(2, 2, kWhite)}, {0, r[0], r[1], r[2], r[3], 1}));
        expectBox(canvas, 0, 0, 0, 0, kBlack);
    }
}

TEST(ComposeFrameTest, MemoryThatCannotTakeAContextCannotBeDrawn)
{
    Canvas canvas(8, 4);
    struct Case {
        const char* what;
        void* base;
        std::size_t bytesPerRow;
        std::int64_t width, height;
        std::shared_ptr<ColorSpace> space;
    };
    const auto rgb = ColorSpace::createDeviceRGB();
    // Each case makes context creation fail: no base, 16 bytes per row for 8 four-channel pixels,
    // a zero width, a negative height, or no colour space.
    const Case cases[] = {
        {"no memory", nullptr, canvas.bytesPerRow, 8, 4, rgb},
        {"rows too short", canvas.bytes(), 16, 8, 4, rgb},
        {"zero width", canvas.bytes(), canvas.bytesPerRow, 0, 4, rgb},
        {"negative height", canvas.bytes(), canvas.bytesPerRow, 8, -1, rgb},
        {"no colour space", canvas.bytes(), canvas.bytesPerRow, 8, 4, nullptr},
    };
    const auto before = canvas.snapshot();
    for (const Case& c : cases) {
        std::unique_ptr<BitmapContext> context;
        EXPECT_EQ(plovex::composeFrame(c.base, c.bytesPerRow, c.width, c.height, c.space, {}, {}, context).status,
                  plovex::ComposeResult::Status::noContext)
            << c.what;
        EXPECT_EQ(context, nullptr) << c.what;
    }
    // None of the failed calls wrote to the canvas, not even the ones that were given its real
    // base address.
    EXPECT_EQ(canvas.snapshot(), before);
}

// A photo that can no longer give its pixels is reported, by its index, with the frame
// left as drawn up to that placement; placements that show nothing never ask for pixels.
TEST(ComposeFrameTest, AnImageThatCannotGiveItsPixelsIsReported)
{
    // A deferred bitmap whose source can never decode, so its pixels are unavailable.
    class Gone final : public platform::graphics::BitmapSource {
    public:
        std::optional<Pixels> decode(std::size_t) const override { return std::nullopt; }
    };
    const Images images{testpixels::solid(4, 4, kRed),
                        Bitmap::createDeferred(4, 4, true, std::make_shared<const Gone>())};
    Canvas canvas(20, 10);
    std::unique_ptr<BitmapContext> context;
    const auto compose = [&](const std::vector<double>& numbers) {
        return plovex::composeFrame(canvas.bytes(), canvas.bytesPerRow, 20, 10, ColorSpace::createDeviceRGB(), images,
                                    numbers, context);
    };
    // Placements are red at x 0, image 1 at x 5, then red at x 10. Composing stops at image 1, so
    // only columns 0-4 are red and the third box is never drawn, yet a context is still returned.
    const auto shown = compose({0, 0, 0, 5, 5, 1, 1, 5, 0, 5, 5, 1, 0, 10, 0, 5, 5, 1});
    EXPECT_EQ(shown.status, plovex::ComposeResult::Status::imageUnavailable);
    EXPECT_EQ(shown.image, 1u);
    EXPECT_NE(context, nullptr);
    expectBox(canvas, 0, 0, 5, 5, kRed);

    // Alpha 0, a box wholly right of the 20-wide frame, and a zero width each skip the placement
    // before decode is called, so the frame is drawn.
    const std::vector<double> hidden[] = {{1, 0, 0, 5, 5, 0}, {1, 30, 0, 5, 5, 1}, {1, 0, 0, 0, 5, 1}};
    for (const auto& numbers : hidden) EXPECT_TRUE(compose(numbers).drawn());
}

} // namespace
