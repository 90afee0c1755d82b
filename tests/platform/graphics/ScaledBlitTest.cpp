/*
 * Checks that blitScaled writes the same bytes through every kernel that availablePixelKernels
 * reports, using the portable kernel as the reference. The inputs cover many sources, mappings,
 * clipped ranges and masks. Mirrored, collapsed and huge mappings must give the portable bytes and
 * leave the canvas padding alone. A mirrored mapping must reverse each row. Drawing through a
 * BitmapContext must equal one portable blit. A fixed scene must hash to a recorded value.
 */
#include "graphics/ScaledBlit.h"

#include "graphics/BitmapContext.h"
#include "graphics/Color.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/TestPixels.h"

namespace {

using platform::graphics::AxisMapping;
using platform::graphics::Bitmap;
using platform::graphics::PixelKernel;
using platform::graphics::PixelPlane;
using platform::graphics::PixelRange;
using platform::graphics::Rect;

// Used only in failure messages. The final return covers a value outside the listed enumerators,
// where the switch returns nothing.
const char* nameOf(PixelKernel kernel)
{
    switch (kernel) {
    case PixelKernel::portable:
        return "portable";
    case PixelKernel::ssse3:
        return "ssse3";
    case PixelKernel::avx2:
        return "avx2";
    }
    return "?";
}

TEST(ScaledBlitTest, EveryKernelGivesThePortableBytes)
{
    // Portable must come first because it is the reference. The inner loop compares it with itself
    // too, so compared counts every kernel.
    const auto kernels = platform::graphics::availablePixelKernels();
    ASSERT_EQ(kernels.front(), PixelKernel::portable);
    struct Source {
        std::size_t width, height;
        bool opaque;
    };
    // Sources run from 1 x 1 to 257 wide and alternate between opaque and translucent pixels, so
    // both the opaque path and blending are exercised.
    const Source sources[] = {{1, 1, true},    {3, 2, false},  {13, 9, true},
                              {33, 17, false}, {64, 48, true}, {257, 3, false}};
    struct Mapping {
        double scaleX, scaleY, originX, originY; // scale = source size / drawn size
    };
    // Scale is source size over drawn size, so 0.25 enlarges and 3.7 reduces. Negative and
    // fractional origins move sampling off whole pixels.
    const Mapping mappings[] = {
        {0.25, 0.3, 0, 0}, {1, 1, 0, 0}, {1.9, 1.7, -3.25, 2.5}, {0.61, 1.33, 5.5, -7.75}, {3.7, 0.9, -40, -1},
    };
    struct Range {
        std::int64_t x0, x1, y0, y1;
    };
    // Odd widths around each vector size, clipped ranges and ones reaching the canvas edges.
    const Range ranges[] = {{0, 1, 0, 1},    {0, 71, 0, 45}, {3, 6, 2, 9},   {5, 12, 0, 45},
                            {9, 26, 40, 45}, {2, 11, 7, 8},  {62, 71, 1, 3}, {1, 70, 10, 33}};
    // The mask is the drawing alpha on a 0 to 255 scale, as the banded test below shows by passing
    // lround(alpha * 255). Here 255 draws at full strength and 1 is the weakest.
    const unsigned masks[] = {255, 254, 200, 128, 77, 1};
    // The ranges are chosen against these sizes: {0, 71, 0, 45} covers the whole canvas and {62,
    // 71, 1, 3} ends at its right edge.
    constexpr std::size_t canvasWidth = 71, canvasHeight = 45, padding = 12;

    // A fixed seed gives the same pixels on every run, so a failure can be reproduced.
    testpixels::Random random{2024};
    std::size_t compared = 0;
    for (const Source& s : sources) {
        const std::vector<std::uint8_t> pixels = testpixels::randomPixels(s.width * s.height, s.opaque, random);
        // Rows are packed with no gap: the stride is width times 4 bytes.
        const PixelPlane plane{pixels.data(), s.width, s.height, s.width * 4};
        testpixels::Canvas background(canvasWidth, canvasHeight, padding);
        // A random, partly transparent background makes any blending difference show up in the
        // bytes.
        background.load(testpixels::randomPixels(canvasWidth * canvasHeight, false, random));
        for (const Mapping& m : mappings) {
            const AxisMapping horizontal{m.originX, m.scaleX};
            const AxisMapping vertical{m.originY, m.scaleY};
            for (const Range& r : ranges) {
                for (const unsigned mask : masks) {
                    // PixelRange takes x0, y0, x1, y1, so the Range fields are reordered here.
                    const PixelRange range{r.x0, r.y0, r.x1, r.y1};
                    // Every blit starts from its own copy of the same background, so results can
                    // differ only by kernel.
                    testpixels::Canvas expected = background;
                    platform::graphics::blitScaled(expected.bytes(), expected.bytesPerRow, plane, s.opaque, horizontal,
                                                   vertical, range, mask, PixelKernel::portable);
                    for (const PixelKernel kernel : kernels) {
                        testpixels::Canvas got = background;
                        platform::graphics::blitScaled(got.bytes(), got.bytesPerRow, plane, s.opaque, horizontal,
                                                       vertical, range, mask, kernel);
                        // ASSERT stops at the first mismatch, so one faulty kernel can't flood the
                        // log across thousands of combinations.
                        ASSERT_EQ(got.snapshot(), expected.snapshot())
                            << nameOf(kernel) << ": source " << s.width << "x" << s.height << " scale " << m.scaleX
                            << "," << m.scaleY << " origin " << m.originX << "," << m.originY << " columns " << r.x0
                            << "-" << r.x1 << " rows " << r.y0 << "-" << r.y1 << " mask " << mask;
                        ++compared;
                    }
                }
            }
        }
    }
    // Guards against the loops quietly running fewer times. Since kernels holds at least portable,
    // each combination compares at least once: 6 x 5 x 8 x 6 = 1440.
    EXPECT_GE(compared, std::size(sources) * std::size(mappings) * std::size(ranges) * std::size(masks));
}

TEST(ScaledBlitTest, AnyFiniteMappingStaysInsideTheSourceOnEveryKernel)
{
    // Mirrored, reversed, collapsed and far-off mappings; run under AddressSanitizer, a read past
    // the source or the row buffer is reported.
    struct Mapping {
        const char* what;
        // Scale comes before origin here, unlike AxisMapping, which takes the origin first; the
        // calls below reorder them.
        double scaleX, originX, scaleY, originY;
    };
    // Negative scales read the source from right to left. A zero scale sends every destination
    // pixel to one source position. Values such as 1e15 or 1e300 put source positions far outside
    // any index, and the blit must still keep every read inside the source.
    const Mapping mappings[] = {
        {"slightly reversed", -0.04, 500, 1, 0},
        {"mirrored", -1, 40, 1, 0},
        {"mirrored both ways", -1, 40, -1, 24},
        {"reversed and reduced", -2.6, 15.5, 1.3, 0},
        {"reversed and enlarged", -0.37, 30.25, -0.41, 20.5},
        {"reversed from the left", -1.5, -3, 1, 0},
        {"reversed far from the source", -0.5, 1000, 0.75, -500},
        {"zero horizontal scale", 0, 3, 1, 0},
        {"zero vertical scale", 1, 0, 0, -7},
        {"zero both", 0, 0, -0.0, 0},
        {"huge origin", 1, 1e15, 1, -1e15},
        {"huge reversed origin", -1, -1e15, -1, 1e15},
        {"huge scale", 1e300, -1e300, -1e300, 1e300},
        {"tiny reversed scale", -1e-300, 17, 1e-300, 0},
    };
    struct Source {
        std::size_t width, height;
        bool opaque;
    };
    const Source sources[] = {{1, 1, true}, {2, 3, false}, {40, 24, true}, {37, 5, false}};
    const unsigned masks[] = {255, 128};
    constexpr std::size_t canvasWidth = 43, canvasHeight = 26;
    // In x0, y0, x1, y1 order: the whole 43 x 26 canvas, columns 3 to 19 of row 5 alone, and every
    // row without the first and last columns.
    const PixelRange ranges[] = {{0, 0, 43, 26}, {3, 5, 20, 6}, {1, 0, 42, 26}};
    testpixels::Random random{5};
    for (const Source& s : sources) {
        // Pixels in a block of their own, so that any read beyond them is caught.
        const std::vector<std::uint8_t> pixels = testpixels::randomPixels(s.width * s.height, s.opaque, random);
        const PixelPlane plane{pixels.data(), s.width, s.height, s.width * 4};
        testpixels::Canvas background(canvasWidth, canvasHeight, 8);
        background.load(testpixels::randomPixels(canvasWidth * canvasHeight, false, random));
        for (const Mapping& m : mappings) {
            for (const PixelRange& range : ranges) {
                for (const unsigned mask : masks) {
                    testpixels::Canvas expected = background;
                    platform::graphics::blitScaled(expected.bytes(), expected.bytesPerRow, plane, s.opaque,
                                                   AxisMapping{m.originX, m.scaleX}, AxisMapping{m.originY, m.scaleY},
                                                   range, mask, PixelKernel::portable);
                    // Only the portable result is checked for writes into the padding; every other
                    // kernel is then held to its bytes.
                    EXPECT_TRUE(expected.paddingUntouched()) << m.what;
                    for (const PixelKernel kernel : platform::graphics::availablePixelKernels()) {
                        testpixels::Canvas got = background;
                        platform::graphics::blitScaled(got.bytes(), got.bytesPerRow, plane, s.opaque,
                                                       AxisMapping{m.originX, m.scaleX},
                                                       AxisMapping{m.originY, m.scaleY}, range, mask, kernel);
                        ASSERT_EQ(got.snapshot(), expected.snapshot())
                            << m.what << ", " << nameOf(kernel) << ": source " << s.width << "x" << s.height
                            << " columns " << range.x0 << "-" << range.x1 << " mask " << mask;
                    }
                }
            }
        }
    }
}

TEST(ScaledBlitTest, MirroredMappingReversesTheRows)
{
    // Scale -1 about the source width: destination column p samples source column W - 1 - p.
    constexpr std::size_t width = 40, height = 3;
    testpixels::Random random{8};
    const std::vector<std::uint8_t> pixels = testpixels::randomPixels(width * height, true, random);
    const PixelPlane plane{pixels.data(), width, height, width * 4};
    for (const PixelKernel kernel : platform::graphics::availablePixelKernels()) {
        // Each kernel gets a fresh canvas exactly the size of the source, so the source maps onto
        // it one to one.
        testpixels::Canvas canvas(width, height);
        // Mask 255 on an opaque source means no blending, so every destination pixel must equal a
        // source pixel exactly.
        platform::graphics::blitScaled(canvas.bytes(), canvas.bytesPerRow, plane, true, AxisMapping{double(width), -1},
                                       AxisMapping{0, 1}, PixelRange{0, 0, width, height}, 255, kernel);
        for (std::size_t y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint8_t* want = pixels.data() + (y * width + (width - 1 - x)) * 4;
                ASSERT_EQ(canvas.at(x, y), (testpixels::Bgra{want[0], want[1], want[2], want[3]}))
                    << nameOf(kernel) << " at " << x << "," << y;
            }
        }
    }
}

TEST(ScaledBlitTest, BandedDrawingGivesTheBytesOfOneSingleThreadedPortableBlit)
{
    // Large enough to be split into bands; whole-pixel rectangles, so the drawing is one blit.
    testpixels::Random random{77};
    struct Case {
        std::size_t imageWidth, imageHeight;
        bool opaque;
        Rect rect;
        double alpha;
    };
    const Case cases[] = {
        {301, 203, true, {-37, 11, 701, 333}, 1.0},
        {301, 203, false, {0, 0, 640, 360}, 1.0},
        {157, 99, true, {20, -15, 603, 377}, 0.6},
        {640, 359, false, {-1, 3, 641, 359}, 0.35},
    };
    for (const Case& c : cases) {
        const auto image = Bitmap::create(c.imageWidth, c.imageHeight,
                                          testpixels::randomPixels(c.imageWidth * c.imageHeight, c.opaque, random));
        ASSERT_TRUE(image);
        testpixels::Canvas canvas(640, 360);
        canvas.load(testpixels::randomPixels(canvas.width * canvas.height, false, random));
        testpixels::Canvas expected = canvas;

        // The context draws into canvas, while expected keeps the starting bytes for the reference
        // blit below.
        auto context = testpixels::contextOver(canvas);
        ASSERT_TRUE(context);
        // Alphas below 1 also check that the context derives the same mask as lround(alpha * 255)
        // below: 0.6 gives 153 and 0.35 gives 89.
        context->setAlpha(c.alpha);
        context->drawImage(c.rect, *image);

        // The drawn size is larger than the image, so the image itself (level 0) is sampled.
        const double height = static_cast<double>(canvas.height);
        // The rect's y counts from the bottom, while the blit counts rows from the top. For the
        // first case: 360 - (11 + 333) = 16.
        const double top = height - (c.rect.y + c.rect.height);
        // Clamping fits the rect into the canvas. For the first case, x = -37 becomes 0 and -37 +
        // 701 = 664 becomes 640.
        const auto clamp = [](double v, std::size_t limit) {
            return static_cast<std::int64_t>(std::clamp(v, 0.0, static_cast<double>(limit)));
        };
        // Rows run from top to height - y, which is 16 to 349 for the first case.
        const PixelRange range{clamp(c.rect.x, canvas.width), clamp(top, canvas.height),
                               clamp(c.rect.x + c.rect.width, canvas.width), clamp(height - c.rect.y, canvas.height)};
        const auto pixels = image->level(0);
        const PixelPlane plane{pixels->pixels.data(), image->width(), image->height(), image->bytesPerRow()};
        // Scale is image size over drawn size, for example 301 / 701 horizontally in the first
        // case. The origin is the rect's left and top edge in canvas pixels.
        platform::graphics::blitScaled(expected.bytes(), expected.bytesPerRow, plane, image->isOpaque(),
                                       AxisMapping{c.rect.x, static_cast<double>(image->width()) / c.rect.width},
                                       AxisMapping{top, static_cast<double>(image->height()) / c.rect.height}, range,
                                       static_cast<unsigned>(std::lround(c.alpha * 255.0)), PixelKernel::portable);
        EXPECT_EQ(canvas.snapshot(), expected.snapshot()) << c.rect.x << "," << c.rect.y << " alpha " << c.alpha;
    }
}

// Draws a fixed scene (fractional edges, clipping, alphas, translucent images, all drawn from
// the images themselves, not from halved levels) and returns an FNV-1a hash of the canvas bytes.
std::uint64_t goldenSceneHash()
{
    testpixels::Random random{99};
    // All images come from one seeded generator in a fixed order, so the scene is the same on
    // every run; reordering these calls changes the hash.
    const auto image = [&](std::size_t width, std::size_t height, bool opaque) {
        return Bitmap::create(width, height, testpixels::randomPixels(width * height, opaque, random));
    };
    const auto small = image(61, 47, true);
    const auto translucent = image(33, 29, false);
    const auto large = image(157, 113, true);
    constexpr std::size_t width = 203, height = 117;
    testpixels::Canvas canvas(width, height, 20);
    auto context = testpixels::contextOver(canvas);
    context->setFillColor(platform::graphics::Color::black());
    // An opaque black fill over the whole canvas first, so every byte starts from a known value
    // before the images are blended in.
    context->fillRect(Rect{0, 0, width, height});
    struct Placement {
        const Bitmap* bitmap;
        Rect rect;
        double alpha;
    };
    // Fractional origins and sizes, rects that run past the canvas edges, and alphas from 0.02 to
    // 1 exercise edge coverage, clipping and mask rounding.
    const Placement placements[] = {
        {large.get(), {-10.25, -7.5, 230.5, 140.75}, 1.0},
        {small.get(), {3.5, 9.25, 97.3, 61.1}, 0.8},
        {translucent.get(), {120.75, 20.5, 77.7, 81.2}, 1.0},
        {large.get(), {40.1, 50.9, 91.3, 63.3}, 0.55},
        {small.get(), {190.5, 100.5, 40, 30}, 0.3},
        {translucent.get(), {-5, 60, 19.5, 17.25}, 0.9},
        {large.get(), {7, 3, 129, 97}, 0.02},
        {small.get(), {11.5, 71.25, 183, 26.5}, 1.0},
    };
    for (const Placement& p : placements) {
        context->setAlpha(p.alpha);
        context->drawImage(p.rect, *p.bitmap);
    }
    // A translucent fill at half strength, drawn after the images, adds a solid-colour blend to
    // the hash.
    context->setAlpha(0.5);
    context->setFillColor(platform::graphics::Color{0.2, 0.4, 0.6, 0.8});
    context->fillRect(Rect{30.5, 20.25, 50.5, 40.75});
    // Starts from the standard 64-bit FNV offset basis. Each byte is XORed in and the result
    // multiplied by the FNV prime, wrapping modulo 2^64.
    std::uint64_t hash = 1469598103934665603ull;
    for (const std::uint8_t byte : canvas.snapshot()) {
        hash = (hash ^ byte) * 1099511628211ull;
    }
    return hash;
}

TEST(ScaledBlitTest, ASceneIsDrawnToTheSameBytesOnEveryPath)
{
    // Recorded from the drawing code as it was before the paths were split into bands and
    // kernels; the portable build must give it too.
    EXPECT_EQ(goldenSceneHash(), 0x0eceedface3cb46full);
}

} // namespace
