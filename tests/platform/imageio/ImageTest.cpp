/*
 * Loads committed fixtures and generated images through Image::fromFile and Image::fromData, then
 * inspects level 0 of the resulting Bitmap, stored as four bytes per pixel in blue, green, red,
 * alpha order. Parameterised suites check exact colours for lossless formats, near colours for
 * lossy ones, and transparency. Standalone tests cover grey, premultiplied alpha, Display P3
 * conversion, detection by content, refusal of missing, truncated, oversized and corrupted files,
 * and concurrent loads. The later tests purge BitmapCache so that drawing reads the file again,
 * and they check reduced-scale JPEG decoding, replaced or touched files, shared bitmaps,
 * descriptor exhaustion and peak memory.
 */
#include "imageio/Image.h"
#include "graphics/Bitmap.h"
#include "graphics/BitmapCache.h"
#include "imageio/JpegDecoder.h"
#include "support/ImageFiles.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

using plovex::testing::TempDir;

namespace {

using platform::imageio::Image;
namespace fs = std::filesystem;

using Rgb = std::array<int, 3>;
using Bgra = std::array<int, 4>;

// The colours of the 4 x 3 fixtures, row by row, as make-fixtures.sh writes them.
const Rgb kColours[3][4] = {
    {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}},
    {{0, 0, 0}, {128, 128, 128}, {255, 255, 0}, {0, 255, 255}},
    {{255, 0, 255}, {255, 128, 0}, {64, 32, 16}, {200, 100, 50}},
};

// The path of a committed fixture under the source tree.
std::string fixture(const std::string& name)
{
    return std::string(PLOVEX_SOURCE_DIR) + "/tests/fixtures/images/" + name;
}

// Returns chars, the form TempDir::write takes here; a path that cannot be opened gives an empty
// vector.
std::vector<char> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads level 0 with rows bytesPerRow apart and 4 bytes per pixel, returning the bytes in stored
// order, blue first.
Bgra pixelAt(const platform::graphics::Bitmap& bitmap, std::size_t x, std::size_t y)
{
    const auto full = bitmap.level(0);
    const std::uint8_t* p = full->pixels.data() + y * bitmap.bytesPerRow() + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Reorders an RGB triple to the stored blue, green, red order with alpha 255, for comparison with
// pixelAt.
Bgra opaque(const Rgb& c) { return {c[2], c[1], c[0], 255}; }

// Gives null when the file is refused, so tests can compare the result with nullptr.
std::shared_ptr<const platform::graphics::Bitmap> load(const std::string& path)
{
    auto image = Image::fromFile(path);
    return image ? image->bitmap() : nullptr;
}

// gtest instance names allow only letters, digits and underscores, so every other character
// becomes an underscore: rgb.png gives rgb_png.
std::string fileLabel(const ::testing::TestParamInfo<const char*>& info)
{
    std::string label = info.param;
    std::replace_if(
        label.begin(), label.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return label;
}

class LosslessFormats : public ::testing::TestWithParam<const char*> {};

TEST_P(LosslessFormats, DecodeToTheExactColours)
{
    auto bitmap = load(fixture(GetParam()));
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->width(), 4u);
    ASSERT_EQ(bitmap->height(), 3u);
    // 4 pixels of 4 bytes each, with no row padding.
    EXPECT_EQ(bitmap->bytesPerRow(), 16u);
    for (std::size_t y = 0; y < 3; ++y) {
        for (std::size_t x = 0; x < 4; ++x) {
            EXPECT_EQ(pixelAt(*bitmap, x, y), opaque(kColours[y][x])) << "at " << x << "," << y;
        }
    }
}

// oriented.tif carries orientation "right, top": applying it would give a 3 x 4 image.
INSTANTIATE_TEST_SUITE_P(Files, LosslessFormats,
                         ::testing::Values("rgb.png", "rgb16.png", "palette.png", "interlaced.png", "rgb24.bmp",
                                           "topdown.bmp", "rgb.gif", "rgb.tif", "oriented.tif", "lossless.webp"),
                         fileLabel);

class LossyFormats : public ::testing::TestWithParam<const char*> {};

TEST_P(LossyFormats, DecodeCloseToTheColoursOfEachBlock)
{
    auto bitmap = load(fixture(GetParam()));
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->width(), 32u);
    ASSERT_EQ(bitmap->height(), 24u);
    for (std::size_t y = 0; y < 3; ++y) {
        for (std::size_t x = 0; x < 4; ++x) {
            // Samples the centre of each 8 x 8 block, (4, 4) in the first one, away from edges
            // where lossy coding blurs colours; each channel may be off by up to 24.
            const Bgra got = pixelAt(*bitmap, x * 8 + 4, y * 8 + 4);
            const Bgra want = opaque(kColours[y][x]);
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(got[c], want[c], 24) << GetParam() << " block " << x << "," << y << " channel " << c;
            }
        }
    }
}

// oriented.jpg has EXIF orientation 6 (rotate 90 degrees): it must still read as 32 x 24.
INSTANTIATE_TEST_SUITE_P(Files, LossyFormats,
                         ::testing::Values("blocks.jpg", "oriented.jpg", "lossy.webp", "blocks.heic"), fileLabel);

class TransparentFormats : public ::testing::TestWithParam<const char*> {};

TEST_P(TransparentFormats, KeepTheTransparentPixelAndTheOthers)
{
    auto bitmap = load(fixture(GetParam()));
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->width(), 4u);
    // The transparent pixel must be all zeros, not just alpha 0.
    EXPECT_EQ(pixelAt(*bitmap, 0, 0), (Bgra{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(*bitmap, 1, 0), opaque(kColours[0][1]));
    EXPECT_EQ(pixelAt(*bitmap, 3, 2), opaque(kColours[2][3]));
    EXPECT_FALSE(bitmap->isOpaque());
}

INSTANTIATE_TEST_SUITE_P(Files, TransparentFormats, ::testing::Values("trns.png", "trns-interlaced.gif", "rgba32.bmp"),
                         fileLabel);

TEST(ImageTest, GrayPngBecomesEqualChannels)
{
    auto bitmap = load(fixture("gray.png"));
    ASSERT_NE(bitmap, nullptr);
    // Four evenly spaced grey levels, each copied to all three channels.
    const int levels[] = {0, 85, 170, 255};
    for (std::size_t x = 0; x < 4; ++x) {
        EXPECT_EQ(pixelAt(*bitmap, x, 0), (Bgra{levels[x], levels[x], levels[x], 255}));
    }
}

TEST(ImageTest, HalfTransparentPixelIsStoredPremultiplied)
{
    auto bitmap = load(fixture("halfalpha.png"));
    ASSERT_NE(bitmap, nullptr);
    // Red equals alpha here: colour channels are stored multiplied by alpha, so full red at alpha
    // 128 reads as 128.
    EXPECT_EQ(pixelAt(*bitmap, 0, 0), (Bgra{0, 0, 128, 128}));
}

// The sRGB transfer curve: a linear segment below 0.04045, a 2.4 power above it.
double srgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double linearToSrgb(double v)
{
    // Clamps first, so colours outside the sRGB gamut saturate at 0 or 255.
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// Display P3 and sRGB share the sRGB curve and the D65 white; only the primaries differ.
Rgb displayP3ToSrgb(const Rgb& p3)
{
    // Maps linear P3 to linear sRGB, one row per output channel; each row sums to about 1, so a
    // grey stays grey.
    const double m[3][3] = {{1.2249, -0.2247, 0.0}, {-0.0420, 1.0419, 0.0}, {-0.0197, -0.0786, 1.0979}};
    double linear[3];
    for (int i = 0; i < 3; ++i) {
        linear[i] = srgbToLinear(p3[i] / 255.0);
    }
    Rgb out{};
    for (int i = 0; i < 3; ++i) {
        const double v = m[i][0] * linear[0] + m[i][1] * linear[1] + m[i][2] * linear[2];
        out[i] = static_cast<int>(std::lround(linearToSrgb(v) * 255));
    }
    return out;
}

TEST(ImageTest, DisplayP3ColoursAreConvertedToSrgb)
{
    auto bitmap = load(fixture("p3.png"));
    ASSERT_NE(bitmap, nullptr);
    const Rgb converted = displayP3ToSrgb({200, 100, 50});
    // Ensures the fixture's colour really changes under conversion, so the check cannot pass when
    // nothing is converted.
    ASSERT_GT(converted[0], 210); // visibly redder than the stored (200, 100, 50)
    const Bgra got = pixelAt(*bitmap, 0, 0);
    EXPECT_NEAR(got[2], converted[0], 2);
    EXPECT_NEAR(got[1], converted[1], 2);
    EXPECT_NEAR(got[0], converted[2], 2);
    EXPECT_EQ(got[3], 255);
    // A grey pixel must stay near 128, since equal channels map to themselves.
    const Bgra grey = pixelAt(*bitmap, 1, 0);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(grey[c], 128, 1);
    }
}

TEST(ImageTest, FormatIsRecognisedByContentNotByName)
{
    TempDir dir;
    // The names do not match the contents, so loading cannot pick the decoder from the extension.
    const std::string pngNamedJpg = dir.write("photo.jpg", readAll(fixture("rgb.png")));
    const std::string jpgNamedPng = dir.write("photo.png", readAll(fixture("blocks.jpg")));
    const std::string noExtension = dir.write("picture", readAll(fixture("lossless.webp")));
    for (const auto& path : {pngNamedJpg, jpgNamedPng, noExtension}) {
        EXPECT_NE(load(path), nullptr) << path;
    }
}

TEST(ImageTest, MissingDirectoryEmptyTextAndRandomBytesGiveNoImage)
{
    TempDir dir;
    std::mt19937 random(1234);
    std::vector<char> noise(4096);
    std::generate(noise.begin(), noise.end(), [&] { return static_cast<char>(random()); });
    // A FIFO with no writer; loading it has to return, with no image, rather than wait.
    const std::string fifo = (dir.path() / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The path with an embedded NUL names no file, even though the part before the NUL is a valid
    // fixture.
    const std::string cases[] = {
        (dir.path() / "missing.png").string(),
        dir.path().string(),
        dir.write("empty.png", {}),
        dir.write("noise.jpg", noise),
        fixture("text.txt"),
        fixture("huge-header.png"),
        fifo,
        "",
        fixture("rgb.png") + std::string(1, '\0') + ".png", // names no file, not the part before the NUL
    };
    for (const auto& path : cases) {
        EXPECT_EQ(Image::fromFile(path), nullptr) << path;
    }
}

TEST(ImageTest, TruncatedFilesGiveNoImage)
{
    TempDir dir;
    const char* files[] = {"rgb.png",       "interlaced.png", "blocks.jpg",  "rgb.gif",   "rgb.tif",
                           "lossless.webp", "lossy.webp",     "blocks.heic", "rgb24.bmp", "rgba32.bmp"};
    for (const char* name : files) {
        const std::vector<char> whole = readAll(fixture(name));
        ASSERT_GT(whole.size(), 16u) << name;
        // The whole file must load first, so that a refusal below comes from the cut alone.
        ASSERT_NE(load(dir.write(std::string("whole-") + name, whole)), nullptr) << name;
        // Keeps half, three quarters, and 12 bytes, the last leaving little beyond a signature.
        for (std::size_t keep : {whole.size() / 2, whole.size() * 3 / 4, std::size_t{12}}) {
            const std::vector<char> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
            EXPECT_EQ(load(dir.write(std::string("part-") + name, part)), nullptr) << name << " cut to " << keep;
        }
    }
}

TEST(ImageTest, JpegMissingOnlyItsEndMarkerGivesNoImage)
{
    TempDir dir;
    std::vector<char> bytes = readAll(fixture("blocks.jpg"));
    ASSERT_GT(bytes.size(), 2u);
    // Drops the final two bytes, the JPEG end-of-image marker, leaving all the pixel data in
    // place.
    bytes.erase(bytes.end() - 2, bytes.end());
    EXPECT_EQ(load(dir.write("cut.jpg", bytes)), nullptr);
}

TEST(ImageTest, BmpHeaderBeyondTheLimitsIsRefused)
{
    TempDir dir;
    std::vector<char> bytes = readAll(fixture("rgb24.bmp"));
    const std::int32_t widths[] = {70000, -4, 0};
    for (std::int32_t width : widths) {
        std::vector<char> patched = bytes;
        for (int i = 0; i < 4; ++i) {
            // Writes the width little endian at offset 18: 70000 is over the limit, -4 is negative
            // and 0 is empty.
            patched[18 + i] = static_cast<char>((static_cast<std::uint32_t>(width) >> (8 * i)) & 0xff);
        }
        EXPECT_EQ(load(dir.write("patched.bmp", patched)), nullptr) << width;
    }
}

} // namespace

namespace {

TEST(ImageTest, CorruptedFilesNeverCrash)
{
    const char* files[] = {
        "rgb.png",      "interlaced.png", "palette.png", "blocks.jpg",  "rgb.gif",   "trns-interlaced.gif", "rgb.tif",
        "oriented.tif", "lossless.webp",  "lossy.webp",  "blocks.heic", "rgb24.bmp", "rgba32.bmp",          "p3.png"};
    std::mt19937 random(99);
    int loaded = 0;
    int refused = 0;
    for (const char* name : files) {
        const std::vector<char> whole = readAll(fixture(name));
        for (int round = 0; round < 150; ++round) {
            std::vector<std::uint8_t> bytes(whole.begin(), whole.end());
            // One to four edits per round, each a random byte, one flipped bit, or a 0xFF or 0x00.
            const int edits = 1 + static_cast<int>(random() % 4);
            for (int e = 0; e < edits; ++e) {
                const std::size_t at = random() % bytes.size();
                switch (random() % 3) {
                case 0:
                    bytes[at] = static_cast<std::uint8_t>(random());
                    break;
                case 1:
                    bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                    break;
                default:
                    bytes[at] = (random() % 2) ? 0xFF : 0x00;
                    break;
                }
            }
            auto image = Image::fromData(bytes);
            if (image) {
                // An accepted image must carry a bitmap at least one pixel wide.
                ASSERT_NE(image->bitmap(), nullptr) << name;
                EXPECT_GE(image->bitmap()->width(), 1u);
                ++loaded;
            } else {
                ++refused;
            }
        }
    }
    // Both outcomes occur: the corruptions are neither all harmless nor all fatal.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

} // namespace

namespace {

TEST(ImageTest, LoadsOnSeveralThreadsAtOnceGiveTheSamePixels)
{
    const char* files[] = {"rgb.png", "blocks.jpg",    "p3.png",      "rgb.gif",
                           "rgb.tif", "lossless.webp", "blocks.heic", "rgb24.bmp"};
    std::vector<std::vector<std::uint8_t>> expected;
    for (const char* name : files) {
        auto bitmap = load(fixture(name));
        ASSERT_NE(bitmap, nullptr) << name;
        expected.emplace_back(bitmap->level(0)->pixels.begin(), bitmap->level(0)->pixels.end());
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // Thread t starts its cycle at file t, so different threads decode different files at the
        // same moment; each load is compared with the single-threaded result.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                for (std::size_t i = 0; i < std::size(files); ++i) {
                    const std::size_t k = (i + static_cast<std::size_t>(t)) % std::size(files);
                    auto bitmap = load(fixture(files[k]));
                    const auto pixels = bitmap ? bitmap->level(0) : nullptr;
                    if (!pixels || !std::equal(expected[k].begin(), expected[k].end(), pixels->pixels.begin(),
                                               pixels->pixels.end())) {
                        // Counted atomically because all six threads update it; the assertions
                        // stay on the main thread.
                        ++mismatches;
                    }
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace

namespace {

// A 4:2:0 JPEG of soft gradients, discs and fine stripes, as a camera might give.
std::vector<std::uint8_t> photoJpeg(int width, int height, bool progressive = false)
{
    return plovex::testing::drawJpeg(
        width, height, 90,
        [&](int x, int y) {
            // A disc centred at 40% of the width, stripes 3 pixels wide over the right quarter,
            // and gradients elsewhere give detail for a scaled decode to lose.
            const double dx = x - width * 0.4, dy = y - height * 0.5;
            const bool disc = dx * dx + dy * dy < (height * 0.2) * (height * 0.2);
            const bool stripe = x > width * 3 / 4 && (x / 3) % 2 == 0;
            return Rgb{disc ? 230 : (x * 200) / width + (stripe ? 40 : 0), disc ? 180 : (y * 180) / height + 30,
                       disc ? 40 : 120 + ((x + y) % 64)};
        },
        progressive);
}

platform::graphics::Bitmap::Level asLevel(const platform::imageio::DecodedImage& image)
{
    // Wraps a full decode as a bitmap level so that Bitmap::halve can reduce it.
    return {image.width, image.height, image.rgba};
}

TEST(ImageTest, AJpegDrawnSmallDecodesAtAReducedScaleThatMatchesTheReducedWholeImage)
{
    for (const bool progressive : {false, true}) {
        // 403 x 301 has odd sides, so every halving has a leftover row and column to handle.
        const auto bytes = photoJpeg(403, 301, progressive);
        const auto whole = platform::imageio::decodeJpeg(bytes);
        ASSERT_TRUE(whole && whole->opaqueBgra);
        TempDir dir;
        const auto bitmap = load(dir.write("photo.jpg", std::vector<char>(bytes.begin(), bytes.end())));
        ASSERT_NE(bitmap, nullptr);
        platform::graphics::Bitmap::Level reference = asLevel(*whole);
        // Level n is the image halved n times; reference reaches it by box-averaging the full
        // decode once per step.
        for (unsigned level = 1; level <= 5; ++level) {
            reference = platform::graphics::Bitmap::halve(reference);
            // The decoder reduces by at most kMaxScaleShift; deeper levels halve the most reduced
            // decode (level - shift) more times.
            const unsigned shift = std::min(level, platform::imageio::kMaxScaleShift);
            const auto scaled = platform::imageio::decodeJpeg(bytes, shift);
            ASSERT_TRUE(scaled) << level;
            platform::graphics::Bitmap::Level expected = asLevel(*scaled);
            for (unsigned i = shift; i < level; ++i) expected = platform::graphics::Bitmap::halve(expected);

            // Drawn at this level's size, the bitmap decodes at the reduced scale (beyond 1/8, halved).
            const std::size_t w = bitmap->levelWidth(level), h = bitmap->levelHeight(level);
            ASSERT_EQ(expected.width, w);
            ASSERT_EQ(expected.height, h);
            ASSERT_EQ(reference.width, w);
            platform::graphics::BitmapCache::purge(); // else it halves the larger level it holds
            const auto drawn = bitmap->levelFor(double(w), double(h));
            ASSERT_NE(drawn, nullptr);
            EXPECT_EQ(drawn->width, w);
            // What drawing returns must equal, byte for byte, the scaled decode plus any halvings.
            EXPECT_TRUE(drawn->pixels == expected.pixels) << "level " << level;

            // And it is close to the whole image reduced by box averaging.
            double sum = 0;
            int worst = 0;
            for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
                const int d = std::abs(int(expected.pixels[i]) - int(reference.pixels[i]));
                sum += d;
                worst = std::max(worst, d);
            }
            const double mean = sum / double(expected.pixels.size());
            // Against the box-averaged reference, each byte may differ by under 2 on average and
            // by under 48 at worst.
            EXPECT_LT(mean, 2.0) << "level " << level << (progressive ? " progressive" : "");
            EXPECT_LT(worst, 48) << "level " << level << (progressive ? " progressive" : "");
        }
    }
}

// The check at loading reads the whole stream at a reduced scale: a cut anywhere is found.
// Loading checks what drawing will decode: a JPEG whose brightness reads well but whose colour
// cannot be upsampled (luma sampled 1x3, chroma 1x2) is refused then, not when first drawn.
TEST(ImageTest, AJpegWhoseColourCannotBeDecodedIsRefusedAtLoading)
{
    EXPECT_EQ(load(fixture("fractional-sampling.jpg")), nullptr);
}

TEST(ImageTest, AJpegCutAnywhereIsRefusedAtLoading)
{
    TempDir dir;
    for (const bool progressive : {false, true}) {
        const auto bytes = photoJpeg(640, 480, progressive);
        for (const double keep : {0.2, 0.5, 0.9, 0.99}) {
            // Keeps 20%, 50%, 90% and 99%; even the last cut, which loses only the tail, must be
            // refused.
            const auto cut = static_cast<std::ptrdiff_t>(double(bytes.size()) * keep);
            EXPECT_EQ(load(dir.write("cut.jpg", std::vector<char>(bytes.begin(), bytes.begin() + cut))), nullptr)
                << keep << (progressive ? " progressive" : "");
        }
    }
}

// A photo written to a file and loaded, and its level 0 as first drawn.
struct LoadedPhoto {
    // Where the JPEG was written in the temporary directory.
    std::string path;
    std::shared_ptr<const platform::graphics::Bitmap> bitmap;
    // Level 0 as drawn before the purge: the reference for later draws.
    std::shared_ptr<const platform::graphics::Bitmap::Level> first;
};

// Writes a 64 x 48 JPEG as photo.jpg in `dir`, loads it, draws level 0, then empties the
// cache so that the next drawing reads the file again.
void loadPhotoThenPurge(const TempDir& dir, LoadedPhoto& photo)
{
    // Assertions here return from this function only, so it returns void and callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test.
    const auto bytes = photoJpeg(64, 48);
    photo.path = dir.write("photo.jpg", std::vector<char>(bytes.begin(), bytes.end()));
    photo.bitmap = load(photo.path);
    ASSERT_NE(photo.bitmap, nullptr);
    photo.first = photo.bitmap->level(0);
    ASSERT_NE(photo.first, nullptr);
    platform::graphics::BitmapCache::purge();
}

// Pixels dropped by the cache come again from the file; once the file is no longer the one
// loaded, none come, and nothing else is drawn instead.
TEST(ImageTest, ALoadedFileReplacedAfterwardsGivesNoPixels)
{
    TempDir dir;
    LoadedPhoto photo;
    ASSERT_NO_FATAL_FAILURE(loadPhotoThenPurge(dir, photo));
    const auto& [path, bitmap, first] = photo;
    // After the purge, level 0 is decoded again from the file and must match.
    EXPECT_EQ(bitmap->level(0)->pixels, first->pixels) << "read again from the same file";
    platform::graphics::BitmapCache::purge();
    // Same name, different content: 64 x 40 instead of 64 x 48.
    const auto other = photoJpeg(64, 40);
    dir.write("photo.jpg", std::vector<char>(other.begin(), other.end()));
    // The bitmap still exists but gives no pixels, rather than the new file's.
    EXPECT_EQ(bitmap->level(0), nullptr);
}

std::string writeBytes(const TempDir& dir, const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    return dir.write(name, std::vector<char>(bytes.begin(), bytes.end()));
}

// A photo is its content: a file whose time changed but whose bytes did not keeps drawing.
TEST(ImageTest, ATouchedFileWithTheSameBytesKeepsDrawing)
{
    TempDir dir;
    LoadedPhoto photo;
    ASSERT_NO_FATAL_FAILURE(loadPhotoThenPurge(dir, photo));
    const auto& [path, bitmap, first] = photo;
    // Sets access and modification times an hour ahead; the bytes stay the same.
    const timespec later[2] = {{std::time(nullptr) + 3600, 0}, {std::time(nullptr) + 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    const auto again = bitmap->level(0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->pixels, first->pixels);
}

// Entries that name one file with one content share one bitmap, decoded once for all of them;
// once the content changes, loading makes a new one.
TEST(ImageTest, LoadingOneFileWithOneContentAgainGivesTheSameBitmap)
{
    TempDir dir;
    // A 40 x 30 PNG; the second one differs only in a blue of 91 instead of 90, so name and size
    // are equal and only the content tells them apart.
    const std::string path = writeBytes(dir, "photo.png", plovex::testing::drawPng(40, 30, [](int x, int y) {
                                            return plovex::testing::Rgba{x * 6, y * 8, 90, 255};
                                        }));
    const auto first = load(path);
    ASSERT_NE(first, nullptr);
    // Compares pointers: the same Bitmap object, not just equal pixels.
    EXPECT_EQ(load(path), first);
    writeBytes(dir, "photo.png", plovex::testing::drawPng(40, 30, [](int x, int y) {
                   return plovex::testing::Rgba{x * 6, y * 8, 91, 255};
               }));
    const auto changed = load(path);
    ASSERT_NE(changed, nullptr);
    EXPECT_NE(changed, first);
    platform::graphics::BitmapCache::purge();
    // After the purge, the old content cannot be read again, because the file now holds the new
    // one.
    EXPECT_EQ(first->level(0), nullptr) << "the first content is gone";
    EXPECT_NE(changed->level(0), nullptr);
}

// Running out of file descriptors while a photo is read again fails that drawing only: once
// descriptors are free, the photo draws again.
TEST(ImageTest, TooManyOpenFilesWhenDrawnIsTriedAgainLater)
{
    TempDir dir;
    LoadedPhoto photo;
    ASSERT_NO_FATAL_FAILURE(loadPhotoThenPurge(dir, photo));
    const auto& [path, bitmap, first] = photo;

    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    // Opening and closing finds the lowest free descriptor; descriptors must be below the soft
    // limit, so a limit equal to it makes the next open fail.
    const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC); // the descriptor the next open gets
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    rlimit none = before;
    none.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    const auto starved = bitmap->level(0);
    // The limit is restored before the result is checked, so a failed expectation still leaves the
    // process able to open files.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    EXPECT_EQ(starved, nullptr);

    // The failure is not remembered: with descriptors free again, the file is read once more.
    const auto again = bitmap->level(0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->pixels, first->pixels);
}

// Checking a PNG at loading decodes it in full: that memory counts within the cache's limit.
TEST(ImageTest, LoadingAPngCountsItsDecodeWithinTheCacheLimit)
{
    TempDir dir;
    // 1000 x 800 pixels at 4 bytes each is 3,200,000 bytes, the least the peak must reach.
    constexpr int kWidth = 1000, kHeight = 800;
    const std::string path = writeBytes(dir, "big.png", plovex::testing::drawPng(kWidth, kHeight, [](int x, int y) {
                                            return plovex::testing::Rgba{x % 256, y % 256, 7, 255};
                                        }));
    platform::graphics::BitmapCache::resetPeak();
    ASSERT_NE(load(path), nullptr);
    EXPECT_GE(platform::graphics::BitmapCache::statistics().peakBytes, std::size_t{kWidth} * kHeight * 4);
    // Nothing stays resident after loading: the checking decode counts toward the peak and is then
    // released.
    EXPECT_EQ(platform::graphics::BitmapCache::statistics().residentBytes, 0u);
}

} // namespace
