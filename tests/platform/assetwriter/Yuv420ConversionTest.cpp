/*
 * Checks the BGRA to YUV 4:2:0 conversion in four ways: solid colours against fixed BT.709
 * limited-range values, chroma averaging over 2x2 blocks with row padding ignored, every available
 * kernel against the portable kernel byte for byte, and the FrameConverter output against one
 * portable conversion of the same pixels. Two helpers build the input: convertSolid makes a single
 * 2x2 block, and testPixels makes a repeatable pattern from a seed. Planes compares whole vectors,
 * so padding bytes left untouched count as well.
 */
#include "assetwriter/Yuv420Conversion.h"

#include "assetwriter/FrameConverter.h"
#include "corevideo/PixelBufferPool.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

using platform::assetwriter::ConversionKernel;
using platform::assetwriter::convertBgraToYuv420;

namespace {

struct Yuv {
    int y, u, v;
};

// Converts a 2x2 block of one colour; returns the one luma, blue and red difference value.
Yuv convertSolid(int r, int g, int b)
{
    // Two rows of 8 bytes, which is 2 BGRA pixels per row, so the source stride passed below is 8.
    std::array<std::uint8_t, 2 * 8> bgra{};
    for (int i = 0; i < 4; ++i) {
        bgra[i * 4] = static_cast<std::uint8_t>(b);
        bgra[i * 4 + 1] = static_cast<std::uint8_t>(g);
        bgra[i * 4 + 2] = static_cast<std::uint8_t>(r);
        bgra[i * 4 + 3] = 255;
    }
    std::array<std::uint8_t, 4> luma{};
    std::uint8_t u = 0, v = 0;
    // Luma stride 2 and chroma stride 1: the whole 2x2 block yields one u and one v sample.
    convertBgraToYuv420(bgra.data(), 8, 2, 2, luma.data(), 2, &u, &v, 1);
    // A solid colour must give the same luma for all four pixels, so returning luma[0] stands for
    // the block.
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
    // Black maps to 16 and white to 235; neutral colours keep chroma at 128. For example red gives
    // luma 16 + 219 * 0.2126 = 62.6, which rounds to 63, and mid grey gives 16 + 219 * 128 / 255 =
    // 125.9, which rounds to 126.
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
    // 4 pixels * 4 bytes + 4 = 20 bytes per row.
    const std::size_t stride = width * 4 + 4;
    // 0xAB fills the padding, so any read of padding as pixel data would shift the expected
    // values.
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
    // Each plane is packed tight: luma stride 4, and one chroma sample per 2x2 block, so 2 samples
    // in a single row.
    std::vector<std::uint8_t> luma(width * height), u(2), v(2);
    convertBgraToYuv420(bgra.data(), stride, width, height, luma.data(), width, u.data(), v.data(), 2);
    EXPECT_EQ(luma[0], 63);
    // luma[width] is pixel (0,1), which is black, so 16.
    EXPECT_EQ(luma[width], 16);
    EXPECT_EQ(luma[2], 235);
    // The black pixels have u 128, so the block mean is (102 + 128) / 2 = 115.
    EXPECT_EQ(u[0], 115); // halfway between red's 102 and grey's 128
    EXPECT_EQ(v[0], 184); // halfway between red's 240 and 128
    EXPECT_EQ(u[1], 128);
    EXPECT_EQ(v[1], 128);
}

namespace {

// The defaulted == compares whole vectors, padding bytes included, so a kernel that writes padding
// differently also fails.
struct Planes {
    std::vector<std::uint8_t> luma, u, v;
    bool operator==(const Planes&) const = default;
};

// Pixels of every kind: random, black, white and saturated, so that no sum or product
// escapes its lane unnoticed.
std::vector<std::uint8_t> testPixels(std::size_t bytesPerRow, int height, std::uint32_t seed)
{
    std::vector<std::uint8_t> bgra(bytesPerRow * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < bgra.size(); ++i) {
        // A linear congruential step; the seed advances on every byte, so the same seed and size
        // always give the same bytes.
        seed = seed * 1664525u + 1013904223u;
        const std::size_t pixel = i / 4;
        // Grouping runs by 4-byte offset: every 7th group is all zero and the next is all 255. The
        // rest take the top byte of the seed.
        bgra[i] = pixel % 7 == 0 ? 0 : pixel % 7 == 1 ? 255 : static_cast<std::uint8_t>(seed >> 24);
    }
    return bgra;
}

} // namespace

TEST(Yuv420ConversionTest, EveryKernelGivesThePortableBytes)
{
    const auto kernels = platform::assetwriter::availableConversionKernels();
    // The portable kernel must come first and is the reference all the others are held to.
    ASSERT_EQ(kernels.front(), ConversionKernel::portable);
    // Widths sit below, at and above multiples of 16 and 32, plus one large width. A kernel that
    // works on groups of pixels is thus checked on both full groups and leftover columns.
    const int widths[] = {2, 4, 14, 16, 18, 30, 32, 34, 48, 62, 66, 1922};
    const int heights[] = {2, 4, 6};
    for (const int width : widths) {
        for (const int height : heights) {
            // Rows with and without padding; the padding of the planes is never written.
            const std::size_t stride = static_cast<std::size_t>(width) * 4 + static_cast<std::size_t>(width % 3) * 4;
            const auto bgra = testPixels(stride, height, static_cast<std::uint32_t>(width * 31 + height));
            const std::size_t lumaStride = static_cast<std::size_t>(width) + 5;
            const std::size_t chromaStride = static_cast<std::size_t>(width) / 2 + 3;
            const auto convert = [&](ConversionKernel kernel) {
                // Plane strides are wider than needed by 5 and 3 bytes and filled with 0xEE.
                // Padding that no kernel writes stays equal, and any write changes it.
                Planes planes{std::vector<std::uint8_t>(lumaStride * static_cast<std::size_t>(height), 0xEE),
                              std::vector<std::uint8_t>(chromaStride * static_cast<std::size_t>(height / 2), 0xEE),
                              std::vector<std::uint8_t>(chromaStride * static_cast<std::size_t>(height / 2), 0xEE)};
                convertBgraToYuv420(bgra.data(), stride, width, height, planes.luma.data(), lumaStride, planes.u.data(),
                                    planes.v.data(), chromaStride, kernel);
                return planes;
            };
            const Planes expected = convert(ConversionKernel::portable);
            // Visits the first padding byte of each luma row, which the portable kernel must leave
            // at 0xEE.
            for (std::size_t i = static_cast<std::size_t>(width); i < expected.luma.size(); i += lumaStride) {
                ASSERT_EQ(expected.luma[i], 0xEE) << "luma padding written at width " << width;
            }
            for (const ConversionKernel kernel : kernels) {
                // The list includes portable itself, so that comparison always passes.
                EXPECT_TRUE(convert(kernel) == expected)
                    << "kernel " << static_cast<int>(kernel) << " at " << width << "x" << height;
            }
        }
    }
}

TEST(Yuv420ConversionTest, FrameConverterInBandsGivesTheBytesOfOneWholeConversion)
{
    // Sizes include the 2x2 minimum and widths that are not multiples of 16. Every height is even.
    const int sizes[][2] = {{1920, 1080}, {640, 66}, {2, 2}, {96, 2}, {34, 510}};
    for (const auto& size : sizes) {
        const int width = size[0], height = size[1];
        auto pool = platform::corevideo::PixelBufferPool::create(static_cast<std::size_t>(width),
                                                                 static_cast<std::size_t>(height));
        std::shared_ptr<platform::corevideo::PixelBuffer> buffer;
        ASSERT_EQ(platform::corevideo::createPixelBuffer(pool, buffer), platform::corevideo::returnSuccess);
        // The base address is only non-null while locked, so the copy below needs this lock.
        buffer->lockBaseAddress(platform::corevideo::lockFlagsNone);
        // Rows are sized by the buffer's bytesPerRow, which may exceed width * 4, so the buffer's
        // padding is filled too.
        const auto pixels = testPixels(buffer->bytesPerRow(), height, static_cast<std::uint32_t>(width + height));
        std::copy(pixels.begin(), pixels.end(), static_cast<std::uint8_t*>(buffer->baseAddress()));

        platform::foundation::Error error;
        const auto converter = platform::assetwriter::FrameConverter::create(width, height, &error);
        ASSERT_TRUE(converter);
        platform::assetwriter::libav::FramePtr frame(av_frame_alloc());
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width;
        frame->height = height;
        // Alignment 0 lets libav pick each linesize; the reference planes below reuse those
        // linesizes so row offsets match frame->data.
        ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
        ASSERT_TRUE(converter->convert(*buffer, frame.get(), &error));

        const auto lumaStride = static_cast<std::size_t>(frame->linesize[0]);
        const auto chromaStride = static_cast<std::size_t>(frame->linesize[1]);
        std::vector<std::uint8_t> luma(lumaStride * static_cast<std::size_t>(height));
        std::vector<std::uint8_t> u(chromaStride * static_cast<std::size_t>(height / 2)), v(u.size());
        convertBgraToYuv420(pixels.data(), buffer->bytesPerRow(), width, height, luma.data(), lumaStride, u.data(),
                            v.data(), chromaStride, ConversionKernel::portable);
        // Only the first width bytes of each row are compared; padding in the frame is not
        // checked.
        for (int y = 0; y < height; ++y) {
            const auto row = static_cast<std::size_t>(y);
            ASSERT_TRUE(std::equal(luma.begin() + static_cast<std::ptrdiff_t>(row * lumaStride),
                                   luma.begin() + static_cast<std::ptrdiff_t>(row * lumaStride) + width,
                                   frame->data[0] + row * lumaStride))
                << "luma row " << y << " of " << width << "x" << height;
        }
        // Chroma has height / 2 rows of width / 2 samples.
        for (int y = 0; y < height / 2; ++y) {
            const auto row = static_cast<std::size_t>(y) * chromaStride;
            ASSERT_TRUE(std::equal(u.begin() + static_cast<std::ptrdiff_t>(row),
                                   u.begin() + static_cast<std::ptrdiff_t>(row) + width / 2, frame->data[1] + row))
                << "u row " << y << " of " << width << "x" << height;
            ASSERT_TRUE(std::equal(v.begin() + static_cast<std::ptrdiff_t>(row),
                                   v.begin() + static_cast<std::ptrdiff_t>(row) + width / 2, frame->data[2] + row))
                << "v row " << y << " of " << width << "x" << height;
        }
        // The unlock comes after the reference conversion, which read from the copy rather than
        // the buffer.
        buffer->unlockBaseAddress(platform::corevideo::lockFlagsNone);
    }
}
