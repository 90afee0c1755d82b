/*
 * Tests plovex::encodeVideo end to end. With the standard writer it encodes generated PNG and JPEG
 * files in temporary directories, then probes and decodes the output to check codec, size, frame
 * times and key-frame spacing, and compares decoded frames with what composeFrame draws for the
 * same frame data. encodeFailure catches an EncodeFailedException and copies its detail, location
 * and message; errors the writer raises itself arrive as ErrorException and are checked on their
 * own. ScriptedFactory builds a fake writer, input and adaptor that follow one Script and log into
 * one shared Record, so tests can force each writer failure and check call order, timestamps and
 * settings. AppendHook wraps the standard factory so a test can run code after every appended
 * frame.
 */
#include "PlovexVideo/EncodeVideo.h"
#include "PlovexVideo/ComposeFrame.h"
#include "PlovexVideo/EncodeFailedException.h"
#include "PlovexVideo/EncodeOptions.h"
#include "assetwriter/AssetWriterFactory.h"
#include "assetwriter/SettingsKeys.h"
#include "corevideo/PixelBufferPool.h"
#include "foundation/ErrorException.h"
#include "graphics/BitmapCache.h"
#include "graphics/ColorSpace.h"
#include "imageio/Image.h"
#include "support/ImageFiles.h"
#include "support/NonRegularFiles.h"
#include "support/TempDir.h"
#include "support/VideoProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
namespace aw = platform::assetwriter;
namespace cv = platform::corevideo;
using platform::foundation::Dictionary;
using platform::foundation::Error;
using platform::foundation::ErrorException;
using platform::foundation::URL;
using plovex::EncodeFailedException;
using plovex::EncodeOptions;

using plovex::testing::drawJpeg;
using plovex::testing::drawPng;
using plovex::testing::readFile;
using plovex::testing::Rgb;
using plovex::testing::Rgba;
using plovex::testing::TempDir;
using plovex::testing::writeFile;

namespace {

// Red rises with x from 0 to 200 and green with y from 0 to 200, each lifted by phase/8; blue is
// phase plus up to 100 along the diagonal. For 80 x 60 with phase 0 the corner (79, 59) is (200,
// 200, 98); with phase 128 the corner (0, 0) is (16, 16, 128).
void writeGradientPng(const std::string& path, int width, int height, int phase)
{
    writeFile(path, drawPng(width, height, [&](int x, int y) {
                  return Rgba{(x * 200) / (width - 1) + phase / 8, (y * 200) / (height - 1) + phase / 8,
                              phase + ((x + y) * 100) / (width + height), 255};
              }));
}

// A 4:2:0 JPEG of a gradient that `seed` shifts and tints.
void writeJpeg(const std::string& path, int width, int height, int seed)
{
    // Red and green are gradients across the frame, offset by seed-derived amounts below 30 and
    // 50. Blue is a seed-derived base below 200 plus a diagonal ripple below 40, so neighbouring
    // seeds give different photos: seed 1 offsets red by 7 and green by 11, and starts blue at 53.
    writeFile(path, drawJpeg(width, height, 92, [&](int x, int y) {
                  return Rgb{(x * 220) / width + (seed * 37) % 30, (y * 200) / height + (seed * 11) % 50,
                             (seed * 53) % 200 + ((x + 2 * y + seed) % 40)};
              }));
}

// Starts from EncodeOptions::makeDefault, so fps and bit rate keep their defaults unless a test
// sets them; the first test sees a 30/1 frame rate without setting fps.
std::shared_ptr<EncodeOptions> makeOptions(const std::string& outPath, std::int64_t width, std::int64_t height,
                                           std::vector<std::string> images, std::vector<std::vector<double>> frames)
{
    auto options = EncodeOptions::makeDefault();
    options->setOutPath(outPath);
    options->setWidth(width);
    options->setHeight(height);
    options->setImages(std::move(images));
    options->setFrames(std::move(frames));
    return options;
}

// A slideshow in small: the first image zooms slowly while the second fades in over it.
std::vector<std::vector<double>> slideshowFrames(int count, double width, double height)
{
    // Each frame is two groups of six numbers, the first group starting with 0 and the second with
    // 1. For j = 4 of 12 at 64 x 48 the frame is {0, -2, -1, 68, 50, 1, 1, -1, 0, 66, 49, 0.333}.
    // The first group grows one pixel wide and half a pixel high per frame, while the last value
    // rises from 0 toward 1.
    std::vector<std::vector<double>> frames;
    for (int j = 0; j < count; ++j) {
        frames.push_back({0, -0.5 * j, -0.25 * j, width + j, height + 0.5 * j, 1, 1, -0.25 * j, 0, width + 0.5 * j,
                          height + 0.25 * j, double(j) / count});
    }
    return frames;
}

// Holds copies of the exception's detail, location and message, so a test can check them after the
// catch block has ended.
struct Failure {
    std::string detail;
    std::uint64_t line = 0;
    std::string file, function, message;
};

// Runs call and returns the failure if it throws EncodeFailedException, or nothing if it returns
// normally. Any other exception, such as the ErrorException a writer raises, passes through to the
// test.
template <class Call>
std::optional<Failure> encodeFailure(Call call)
{
    try {
        call();
    } catch (const EncodeFailedException& exception) {
        return Failure{exception.detail(), exception.location().line, exception.location().file,
                       exception.location().function, exception.message()};
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// A writer, input and adaptor that follow a script, for failures a real writer cannot be made to show.

struct Script {
    // Each fake made by one ScriptedFactory gets its own copy of this script. With every field at
    // its default, each step succeeds and the writer finishes as completed.
    bool makeWriter = true;
    bool canAddInput = true;
    bool startWriting = true;
    // Set as the writer's error when startWriting is called, whether or not the start then fails,
    // and read back through error().
    std::optional<std::string> startError;
    // When false, pixelBufferPool returns null even though the adaptor has made a pool.
    bool pool = true;
    // When false, the pool is created with 0 in place of 64 as its last argument.
    bool pixelBuffer = true;
    // A non-zero value makes the pool's buffers differ from the size the encoder asked for; the
    // buffer-too-narrow case sets 4.
    std::size_t bufferWidth = 0;  // 0: the requested size
    std::size_t bufferHeight = 0; // 0: the requested size
    // Zero-based index of the append that returns false; the default -1 never matches, so every
    // append succeeds.
    int appendFailsAt = -1;
    // Planted as the writer's error when the scripted append fails, through the adaptor's weak
    // link to the writer.
    std::optional<std::string> appendError;
    // Status the writer reports once finishWriting's thread runs; the tests treat failed and
    // cancelled alike as a finish that did not complete.
    aw::AssetWriterStatus finalStatus = aw::AssetWriterStatus::completed;
    // Set as the writer's error on the finishing thread before completion runs.
    std::optional<std::string> finishError;
    // With 2, each frame is checked three times: no, no, then yes.
    int notReadyPolls = 0; // answers "not ready" this many times before each frame
};

// Shared by the factory and every fake it makes. The mutex guards calls, times, lockedAtAppend and
// completionThread; the other fields are written without it.
struct Record {
    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<aw::Time> times;
    std::vector<bool> lockedAtAppend;
    std::optional<bool> expectsRealTime;
    Dictionary outputSettings;
    Dictionary attributes;
    std::thread::id completionThread;
    // Counts every readiness check, whether it answered yes or no.
    int polls = 0;

    // Logs one step under the mutex; TalksToTheWriterInOrder compares the whole list at once.
    void add(std::string call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
};

// Stands in for the asset writer: it logs each call, takes status and error from the script, and
// finishes on a thread of its own.
class FakeWriter final : public aw::AssetWriter {
public:
    FakeWriter(const Script& script, std::shared_ptr<Record> record) : script_(script), record_(std::move(record)) {}
    ~FakeWriter() override
    {
        // Waits for the finishing thread, because destroying a std::thread that is still joinable
        // calls std::terminate.
        if (finisher_.joinable()) finisher_.join();
    }
    bool canAddInput(const std::shared_ptr<aw::AssetWriterInput>&) const override
    {
        record_->add("canAddInput");
        return script_.canAddInput;
    }
    void addInput(const std::shared_ptr<aw::AssetWriterInput>&) override { record_->add("addInput"); }
    bool startWriting() override
    {
        record_->add("startWriting");
        if (script_.startError) error_ = Error("fake", 1, *script_.startError);
        // Returns the scripted answer and moves status to writing or failed to match, so a failed
        // start also shows as failed through status().
        if (!script_.startWriting)
            status_ = aw::AssetWriterStatus::failed;
        else
            status_ = aw::AssetWriterStatus::writing;
        return script_.startWriting;
    }
    void startSession(aw::Time time) override
    {
        record_->add("startSession " + std::to_string(time.value) + "/" + std::to_string(time.timescale));
    }
    void finishWriting(std::function<void()> completion) override
    {
        record_->add("finishWriting");
        // Runs completion on a new thread, which TalksToTheWriterInOrder checks by comparing
        // thread ids. Status and error are set first, so both are final by the time completion
        // runs.
        finisher_ = std::thread([this, completion = std::move(completion)] {
            status_ = script_.finalStatus;
            if (script_.finishError) error_ = Error("fake", 2, *script_.finishError);
            {
                std::lock_guard lock(record_->mutex);
                record_->completionThread = std::this_thread::get_id();
            }
            completion();
        });
    }
    void cancelWriting() override { record_->add("cancelWriting"); }
    aw::AssetWriterStatus status() const override { return status_; }
    std::optional<Error> error() const override { return error_; }
    // Lets the adaptor plant an append error, so a failed append can carry the writer's own text.
    void setError(const std::string& text) { error_ = Error("fake", 3, text); }

private:
    Script script_;
    std::shared_ptr<Record> record_;
    // Stays unknown until startWriting runs.
    aw::AssetWriterStatus status_ = aw::AssetWriterStatus::unknown;
    std::optional<Error> error_;
    std::thread finisher_;
};

// Stands in for the video input; its readiness answers follow script.notReadyPolls, repeated for
// each frame in turn.
class FakeInput final : public aw::AssetWriterInput {
public:
    FakeInput(const Script& script, std::shared_ptr<Record> record, Dictionary settings)
        : script_(script), record_(std::move(record)), settings_(std::move(settings)),
          notReadyLeft_(script.notReadyPolls)
    {
    }
    aw::MediaType mediaType() const override { return aw::MediaType::video; }
    const Dictionary& outputSettings() const override { return settings_; }
    void setExpectsMediaDataInRealTime(bool expects) override
    {
        record_->add("setExpectsMediaDataInRealTime");
        record_->expectsRealTime = expects;
    }
    // Reports false until setExpectsMediaDataInRealTime has been called.
    bool expectsMediaDataInRealTime() const override { return record_->expectsRealTime.value_or(false); }
    // Counts the check, answers no while notReadyLeft_ is positive, then answers yes and refills
    // the count for the next frame. With notReadyPolls = 2 the answers run no, no, yes for each
    // frame, so three frames make nine polls.
    bool isReadyForMoreMediaData() const override
    {
        ++record_->polls;
        if (notReadyLeft_ > 0) {
            --notReadyLeft_;
            return false;
        }
        notReadyLeft_ = script_.notReadyPolls;
        return true;
    }
    void markAsFinished() override { record_->add("markAsFinished"); }

private:
    Script script_;
    std::shared_ptr<Record> record_;
    Dictionary settings_;
    // Mutable because the readiness check is a const method that still has to count down.
    mutable int notReadyLeft_;
};

// Stands in for the pixel-buffer adaptor: it owns a real pool and records each appended frame's
// time and whether its buffer was still locked.
class FakeAdaptor final : public aw::PixelBufferAdaptor {
public:
    // The pool takes the size the encoder asked for unless the script overrides the width or
    // height.
    FakeAdaptor(const Script& script, std::shared_ptr<Record> record, std::weak_ptr<FakeWriter> writer,
                std::size_t width, std::size_t height)
        : script_(script), record_(std::move(record)), writer_(std::move(writer))
    {
        // A pool allowed no buffers at all cannot give one.
        pool_ = cv::PixelBufferPool::create(script_.bufferWidth ? script_.bufferWidth : width,
                                            script_.bufferHeight ? script_.bufferHeight : height, cv::pixelFormat32BGRA,
                                            4, script_.pixelBuffer ? 64 : 0);
    }
    std::shared_ptr<cv::PixelBufferPool> pixelBufferPool() const override
    {
        record_->add("pixelBufferPool");
        return script_.pool ? pool_ : nullptr;
    }
    bool append(const std::shared_ptr<cv::PixelBuffer>& buffer, aw::Time time) override
    {
        // The index counts every append from 0, failed or not, so appendFailsAt = 4 fails the
        // fifth frame.
        const int index = appended_++;
        {
            std::lock_guard lock(record_->mutex);
            record_->times.push_back(time);
            record_->lockedAtAppend.push_back(buffer->isLocked());
        }
        if (index == script_.appendFailsAt) {
            if (script_.appendError) {
                // The writer is held weakly; if it has already gone, the error is dropped and only
                // false is returned.
                if (auto writer = writer_.lock()) writer->setError(*script_.appendError);
            }
            return false;
        }
        return true;
    }

private:
    Script script_;
    std::shared_ptr<Record> record_;
    // Weak, so the adaptor never keeps the writer alive on its own.
    std::weak_ptr<FakeWriter> writer_;
    std::shared_ptr<cv::PixelBufferPool> pool_;
    int appended_ = 0;
};

// Builds the fakes from one script and one shared Record; tests read the record through record()
// after encodeVideo returns or throws.
class ScriptedFactory final : public aw::AssetWriterFactory {
public:
    explicit ScriptedFactory(Script script) : script_(std::move(script)), record_(std::make_shared<Record>()) {}

    std::shared_ptr<aw::AssetWriter> makeWriter(const URL& url, aw::FileType, Error* error) const override
    {
        record_->add("makeWriter " + url.path());
        // With makeWriter off it fills *error and returns null. The logged URL path lets tests see
        // that the file scheme was already removed.
        if (!script_.makeWriter) {
            *error = Error("fake", 4, "The file cannot be made here.");
            return nullptr;
        }
        auto writer = std::make_shared<FakeWriter>(script_, record_);
        // Remembered weakly for makeAdaptor, which links the adaptor to this writer; an adaptor
        // made before any writer would get an empty link.
        writer_ = writer;
        return writer;
    }
    std::shared_ptr<aw::AssetWriterInput> makeInput(aw::MediaType, Dictionary settings) const override
    {
        record_->add("makeInput");
        record_->outputSettings = settings;
        return std::make_shared<FakeInput>(script_, record_, std::move(settings));
    }
    std::shared_ptr<aw::PixelBufferAdaptor> makeAdaptor(const std::shared_ptr<aw::AssetWriterInput>&,
                                                        Dictionary attributes) const override
    {
        record_->add("makeAdaptor");
        record_->attributes = attributes;
        // A missing width or height key falls back to 1.
        const auto width = static_cast<std::size_t>(attributes.integer(aw::pixelBufferWidthKey).value_or(1));
        const auto height = static_cast<std::size_t>(attributes.integer(aw::pixelBufferHeightKey).value_or(1));
        return std::make_shared<FakeAdaptor>(script_, record_, writer_, width, height);
    }

    Record& record() const { return *record_; }

private:
    Script script_;
    std::shared_ptr<Record> record_;
    // Mutable because the factory's make methods are const yet must remember the last writer made.
    mutable std::weak_ptr<FakeWriter> writer_;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Real files, real writer.

TEST(EncodeVideoTest, WritesTheFramesAsDrawnAtTheirTimes)
{
    TempDir dir;
    writeGradientPng(dir.file("a.png"), 80, 60, 0);
    writeGradientPng(dir.file("b.png"), 40, 40, 128);
    // Two images of different sizes, 80 x 60 and 40 x 40, drawn into a 64 x 48 video.
    const int width = 64, height = 48, count = 12;
    auto options = makeOptions(dir.file("out.mp4"), width, height, {dir.file("a.png"), dir.file("b.png")},
                               slideshowFrames(count, width, height));
    options->setBitRate(6000000);
    EXPECT_EQ(plovex::encodeVideo(*options), dir.file("out.mp4"));

    const auto video = plovex::testing::probeVideo(dir.file("out.mp4"));
    EXPECT_EQ(video.streamValue("codec_name"), "h264");
    EXPECT_EQ(video.streamValue("profile"), "High");
    EXPECT_EQ(video.streamValue("width"), "64");
    EXPECT_EQ(video.streamValue("height"), "48");
    // 30/1 comes from the default fps, since this test never sets one.
    EXPECT_EQ(video.streamValue("r_frame_rate"), "30/1");
    ASSERT_EQ(video.frames.size(), static_cast<std::size_t>(count));
    // Frame j starts at j/30 s; for j = 11 that is about 0.3667 s.
    for (int j = 0; j < count; ++j) EXPECT_NEAR(video.frames[j].time, j / 30.0, 1e-4);

    // The decoded frames are the frames composeFrame draws.
    std::vector<std::shared_ptr<const platform::graphics::Bitmap>> bitmaps;
    for (const auto* name : {"a.png", "b.png"})
        bitmaps.push_back(platform::imageio::Image::fromFile(dir.file(name))->bitmap());
    const auto decoded = plovex::testing::decodeFramesBGRA(dir.file("out.mp4"), width, height);
    ASSERT_EQ(decoded.size(), static_cast<std::size_t>(count));
    // Each row is padded 16 bytes past width * 4, so the reference is drawn with a stride other
    // than the tight one; psnrBGR is given the same stride.
    const std::size_t bytesPerRow = width * 4 + 16;
    std::vector<std::uint8_t> canvas(bytesPerRow * height);
    for (int j = 0; j < count; ++j) {
        std::unique_ptr<platform::graphics::BitmapContext> context;
        ASSERT_TRUE(plovex::composeFrame(canvas.data(), bytesPerRow, width, height,
                                         platform::graphics::ColorSpace::createDeviceRGB(), bitmaps,
                                         options->frames()[j], context)
                        .drawn());
        // Each decoded frame must reach at least 40 dB PSNR against the reference drawn from the
        // same frame data.
        EXPECT_GE(plovex::testing::psnrBGR(canvas.data(), bytesPerRow, decoded[j], width, height), 40.0)
            << "frame " << j;
    }
}

TEST(EncodeVideoTest, KeyFramesFollowTheFrameRate)
{
    // For each rate, 2 * fps + 7 frames with no images: 57, 67 and 31 frames.
    for (const int fps : {25, 30, 12}) {
        TempDir dir;
        auto options = makeOptions(dir.file("k.mp4"), 32, 32, {}, std::vector<std::vector<double>>(2 * fps + 7));
        options->setFps(fps);
        plovex::encodeVideo(*options);
        const auto video = plovex::testing::probeVideo(dir.file("k.mp4"));
        ASSERT_EQ(video.frames.size(), static_cast<std::size_t>(2 * fps + 7));
        EXPECT_EQ(video.streamValue("r_frame_rate"), std::to_string(fps) + "/1");
        int sinceKey = 0;
        for (std::size_t j = 0; j < video.frames.size(); ++j) {
            // sinceKey resets to 0 on a key frame, so keeping it below fps means key frames come
            // no more than fps frames apart; at 12 fps that is at least one in every 12 frames.
            sinceKey = video.frames[j].key ? 0 : sinceKey + 1;
            EXPECT_LT(sinceKey, fps) << "fps " << fps << " frame " << j;
            EXPECT_NEAR(video.frames[j].time, double(j) / fps, 1e-4);
        }
    }
}

TEST(EncodeVideoTest, NoImagesAndOneFrameGiveOneBlackFrame)
{
    TempDir dir;
    // The frame names image 0 although the list is empty, and the call still succeeds with one
    // black frame.
    auto options = makeOptions(dir.file("black.mp4"), 16, 16, {}, {{0, 0, 0, 10, 10, 1}});
    EXPECT_EQ(plovex::encodeVideo(*options), dir.file("black.mp4"));
    const auto decoded = plovex::testing::decodeFramesBGRA(dir.file("black.mp4"), 16, 16);
    ASSERT_EQ(decoded.size(), 1u);
    for (std::size_t i = 0; i < decoded[0].size(); i += 4) {
        // Blue, green and red may sum to at most 6 per pixel, which leaves room for coding noise
        // on black.
        EXPECT_LE(decoded[0][i] + decoded[0][i + 1] + decoded[0][i + 2], 6) << "pixel " << i / 4;
    }
}

TEST(EncodeVideoTest, FileSchemeIsRemovedOnceAndTheOldOutputIsReplaced)
{
    TempDir dir;
    writeGradientPng(dir.file("a.png"), 8, 8, 0);
    const std::string out = dir.file("out.mp4");
    // An older file already sits at the output path and must be replaced.
    std::ofstream(out) << "an older file";
    auto options = makeOptions("file://" + out, 16, 16, {"file://" + dir.file("a.png")}, {{0, 0, 0, 16, 16, 1}});
    EXPECT_EQ(plovex::encodeVideo(*options), out);
    EXPECT_EQ(plovex::testing::probeVideo(out).frames.size(), 1u);

    // A link at the output path is replaced; the file it pointed to stays as it was.
    std::ofstream(dir.file("target.txt")) << "keep";
    const std::string link = dir.file("link.mp4");
    // The output path is now a symbolic link to a text file.
    fs::create_symlink(dir.file("target.txt"), link);
    options->setOutPath(link);
    EXPECT_EQ(plovex::encodeVideo(*options), link);
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(readFile(dir.file("target.txt")), "keep");
}

TEST(EncodeVideoTest, ImageEntriesAreReadAndNamedAsPassed)
{
    TempDir dir;
    writeGradientPng(dir.file("a.png"), 8, 8, 0);
    writeGradientPng(dir.file("b.png"), 8, 8, 50);
    std::ofstream(dir.file("not-an-image.png")) << "text";
    const std::string out = dir.file("out.mp4");
    struct Case {
        std::vector<std::string> images;
        std::string failingEntry; // empty: the call succeeds
    };
    const Case cases[] = {
        {{"file://" + dir.file("a.png")}, ""},
        {{dir.file("a.png"), dir.file("b.png"), dir.file("not-an-image.png"), dir.file("missing.png")},
         dir.file("not-an-image.png")},
        {{dir.file("a.png"), "file://file://" + dir.file("a.png")}, "file://file://" + dir.file("a.png")},
        {{"FILE://" + dir.file("a.png")}, "FILE://" + dir.file("a.png")},
        {{dir.file("")}, dir.file("")},
        {{dir.file("a.png"), dir.file("missing-1.png"), dir.file("missing-2.png")}, dir.file("missing-1.png")},
        {{dir.file("a.png"), dir.file("b.png"), dir.file("a.png"), dir.file("b.png"), dir.file("a.png"),
          dir.file("b.png"), dir.file("a.png"), dir.file("b.png"), dir.file("missing-9.png"), dir.file("a.png"),
          dir.file("missing-11.png"), dir.file("b.png")},
         dir.file("missing-9.png")},
        {{""}, ""},
        {{dir.file("a.png") + std::string(1, '\0') + "x"}, dir.file("a.png") + std::string(1, '\0') + "x"},
        {{"file://" + dir.file("a.png") + std::string(1, '\0')}, "file://" + dir.file("a.png") + std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        // The output is reset to known text before every case, so any write to it would show.
        std::ofstream(out, std::ios::trunc) << "earlier";
        auto options = makeOptions(out, 16, 16, c.images, {{0, 0, 0, 16, 16, 1}});
        const auto failure = encodeFailure([&] { plovex::encodeVideo(*options); });
        // An empty failingEntry means success, except in the empty-entry case, which must fail
        // with the detail "cannot read " and nothing after it.
        if (c.failingEntry.empty() && !c.images[0].empty()) {
            EXPECT_FALSE(failure) << c.images[0];
            continue;
        }
        ASSERT_TRUE(failure) << c.images[0];
        EXPECT_EQ(failure->detail, "cannot read " + c.failingEntry);
        // Every loading failure reports the same location line, distinct from the other failure
        // sites.
        EXPECT_EQ(failure->line, 44u);
        EXPECT_EQ(readFile(out), "earlier") << "the output path is not touched before the images are loaded";
    }
}

// Loading reads every photo in full, though only a reduced size is decoded to be drawn: a cut
// file among many fails the call at loading, named by the first such entry in list order.
TEST(EncodeVideoTest, ACutPhotoAmongManyFailsAtLoadingWithTheFirstInListOrder)
{
    TempDir dir;
    std::vector<std::string> images;
    // Forty 320 x 240 JPEGs, each with its own seed.
    for (int i = 0; i < 40; ++i) {
        images.push_back(dir.file("photo" + std::to_string(i) + ".jpg"));
        writeJpeg(images.back(), 320, 240, i);
    }
    // The 30th and then the 18th file lose their last tenth. The 18th must still be the one named,
    // so the choice follows list order, not the order of damage.
    for (const int cut : {29, 17}) {
        const std::string whole = readFile(images[cut]);
        std::ofstream(images[cut], std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() * 9 / 10);
    }
    const std::string out = dir.file("out.mp4");
    std::ofstream(out) << "earlier";
    // Drawn at a sixteenth of their size: the whole file is read all the same.
    std::vector<std::vector<double>> frames;
    // Frame i draws image i at 20 x 15, a sixteenth of its 320 x 240 area.
    for (int i = 0; i < 40; ++i) frames.push_back({double(i), 0, 0, 20, 15, 1});
    auto options = makeOptions(out, 32, 32, images, frames);
    const auto failure = encodeFailure([&] { plovex::encodeVideo(*options); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->detail, "cannot read " + images[17]);
    EXPECT_EQ(failure->line, 44u);
    EXPECT_EQ(readFile(out), "earlier");
}

// More photos than the image cache may hold, each shown twice far apart: the cache's limit is
// kept, photos dropped in between are decoded again, and every frame is what composeFrame draws.
TEST(EncodeVideoTest, ManyPhotosKeepTheImageCacheLimitAndDrawEveryFrame)
{
    TempDir dir;
    constexpr int kPhotos = 24, width = 64, height = 48;
    std::vector<std::string> images;
    for (int i = 0; i < kPhotos; ++i) {
        images.push_back(dir.file("photo" + std::to_string(i) + ".jpg"));
        writeJpeg(images.back(), 256, 192, i);
    }
    // Each photo covers the frame while the next fades in over it; then the whole album again.
    std::vector<std::vector<double>> frames;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kPhotos; ++i) {
            // Each round gives 24 frames. Frame i draws photo i a little larger than the frame,
            // with photo (i + 1) mod 24 at 0.25 over it, so photo 23's frame reaches back to photo
            // 0.
            frames.push_back({double(i), -2, -1.5, width + 4.0, height + 3.0, 1, double((i + 1) % kPhotos), 0, 0, width,
                              height, 0.25});
        }
    }
    // Drawn at 68 x 51 and 64 x 48 the photos need their 128 x 96 and 64 x 48 levels: three fit.
    constexpr std::size_t kPhotoBytes = 128 * 96 * 4;
    // The limit in force is saved so it can be restored both on success and in the catch below.
    const std::size_t before = platform::graphics::BitmapCache::statistics().byteLimit;
    // Four 128 x 96 BGRA levels: 4 * 49152 = 196608 bytes.
    platform::graphics::BitmapCache::setByteLimit(4 * kPhotoBytes);
    // The peak is reset so the reading below covers only this encode.
    platform::graphics::BitmapCache::resetPeak();
    const auto decodesBefore = platform::graphics::BitmapCache::statistics().decodes;
    auto options = makeOptions(dir.file("out.mp4"), width, height, images, frames);
    options->setBitRate(4000000);
    // The lambda restores the limit before rethrowing, so a failed encode does not leave the lower
    // limit on the global cache for later tests.
    const auto result = [&] {
        try {
            return plovex::encodeVideo(*options);
        } catch (...) {
            platform::graphics::BitmapCache::setByteLimit(before);
            throw;
        }
    }();
    const auto stats = platform::graphics::BitmapCache::statistics();
    platform::graphics::BitmapCache::setByteLimit(before);
    EXPECT_EQ(result, dir.file("out.mp4"));
    EXPECT_LE(stats.peakBytes, 4 * kPhotoBytes);
    // 48 frames over 24 photos; at least 48 decodes is what decoding each photo in both rounds
    // gives.
    EXPECT_GE(stats.decodes - decodesBefore, std::uint64_t{2 * kPhotos}) << "every photo decoded again";

    std::vector<std::shared_ptr<const platform::graphics::Bitmap>> bitmaps;
    for (const auto& image : images) bitmaps.push_back(platform::imageio::Image::fromFile(image)->bitmap());
    const auto decoded = plovex::testing::decodeFramesBGRA(dir.file("out.mp4"), width, height);
    ASSERT_EQ(decoded.size(), frames.size());
    // No row padding here, unlike the first test.
    const std::size_t bytesPerRow = width * 4;
    std::vector<std::uint8_t> canvas(bytesPerRow * height);
    for (std::size_t j = 0; j < frames.size(); ++j) {
        std::unique_ptr<platform::graphics::BitmapContext> context;
        ASSERT_TRUE(plovex::composeFrame(canvas.data(), bytesPerRow, width, height,
                                         platform::graphics::ColorSpace::createDeviceRGB(), bitmaps, frames[j], context)
                        .drawn());
        // A lower bound than the first test's 40 dB.
        EXPECT_GE(plovex::testing::psnrBGR(canvas.data(), bytesPerRow, decoded[j], width, height), 38.0)
            << "frame " << j;
    }
}

// The real writer, with a call after each appended frame.
class AppendHook final : public aw::AssetWriterFactory {
public:
    // afterAppend gets the zero-based index of each append, after the real adaptor has taken the
    // frame, whether or not that append succeeded.
    explicit AppendHook(std::function<void(std::size_t)> afterAppend) : afterAppend_(std::move(afterAppend)) {}

    std::shared_ptr<aw::AssetWriter> makeWriter(const URL& url, aw::FileType type, Error* error) const override
    {
        return real().makeWriter(url, type, error);
    }
    std::shared_ptr<aw::AssetWriterInput> makeInput(aw::MediaType type, Dictionary settings) const override
    {
        return real().makeInput(type, std::move(settings));
    }
    std::shared_ptr<aw::PixelBufferAdaptor> makeAdaptor(const std::shared_ptr<aw::AssetWriterInput>& input,
                                                        Dictionary attributes) const override
    {
        // Only the adaptor is wrapped; the writer and input come straight from the standard
        // factory.
        return std::make_shared<Adaptor>(real().makeAdaptor(input, std::move(attributes)), afterAppend_);
    }

private:
    class Adaptor final : public aw::PixelBufferAdaptor {
    public:
        Adaptor(std::shared_ptr<aw::PixelBufferAdaptor> real, std::function<void(std::size_t)> afterAppend)
            : real_(std::move(real)), afterAppend_(std::move(afterAppend))
        {
        }
        std::shared_ptr<cv::PixelBufferPool> pixelBufferPool() const override { return real_->pixelBufferPool(); }
        bool append(const std::shared_ptr<cv::PixelBuffer>& buffer, aw::Time time) override
        {
            // The real append runs first, so the hook sees frame n already handed to the writer.
            const bool appended = real_->append(buffer, time);
            afterAppend_(appended_++);
            return appended;
        }

    private:
        std::shared_ptr<aw::PixelBufferAdaptor> real_;
        std::function<void(std::size_t)> afterAppend_;
        std::size_t appended_ = 0;
    };

    static const aw::AssetWriterFactory& real() { return aw::AssetWriterFactory::standard(); }

    std::function<void(std::size_t)> afterAppend_;
};

double meanLuma(const std::vector<std::uint8_t>& bgra)
{
    double sum = 0;
    // Weights blue, green and red by 0.114, 0.587 and 0.299 and divides by the pixel count; a
    // white pixel scores 255 because the weights sum to 1.
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) {
        sum += 0.114 * bgra[i] + 0.587 * bgra[i + 1] + 0.299 * bgra[i + 2];
    }
    return sum / double(bgra.size() / 4);
}

// Photo A is drawn in frames 0-9 and 20-29, photo B in between, and A's pixels are dropped
// while B shows. What happens to A's file meanwhile decides: the same bytes keep drawing
// (whatever its times say); other bytes, or none, fail the call with A's entry as passed, and
// the video written so far stays.
TEST(EncodeVideoTest, APhotoChangedDuringTheEncodeIsDrawnAsLoadedOrFailsTheCall)
{
    struct Case {
        const char* name;
        std::function<void(const TempDir&, const std::string&)> change;
        bool fails;
    };
    // Writes a JPEG of the same size with seed 77, so its bytes differ from the first a.jpg.
    const auto otherPhoto = [](const TempDir& dir, const std::string& name) { writeJpeg(dir.file(name), 128, 96, 77); };
    const Case cases[] = {
        {"overwritten in place", [&](const TempDir& dir, const std::string&) { otherPhoto(dir, "a.jpg"); }, true},
        {"replaced by a rename",
         [&](const TempDir& dir, const std::string& path) {
             otherPhoto(dir, "new.jpg");
             fs::rename(dir.file("new.jpg"), path);
         },
         true},
        {"deleted", [](const TempDir&, const std::string& path) { fs::remove(path); }, true},
        {"only touched",
         [](const TempDir&, const std::string& path) {
             // Moves only the modification time an hour forward; the bytes stay the same, and this
             // case must still draw.
             fs::last_write_time(path, fs::last_write_time(path) + std::chrono::hours(1));
         },
         false},
    };
    constexpr int width = 64, height = 48;
    for (const Case& c : cases) {
        TempDir dir;
        writeJpeg(dir.file("a.jpg"), 128, 96, 1);
        writeJpeg(dir.file("b.jpg"), 128, 96, 2);
        const std::string entryA = "file://" + dir.file("a.jpg");
        std::vector<std::vector<double>> frames;
        // Frames 10 to 19 use 1 (b.jpg) and the rest use 0 (a.jpg).
        for (int j = 0; j < 30; ++j) frames.push_back({j >= 10 && j < 20 ? 1.0 : 0.0, 0, 0, width, height, 1});
        auto options = makeOptions(dir.file("out.mp4"), width, height, {entryA, dir.file("b.jpg")}, frames);
        AppendHook hook([&](std::size_t frame) {
            // At the third frame of B, A's pixels are purged from the cache and its file is
            // changed, so frame 20 needs A again after its cached pixels are gone.
            if (frame == 12) {
                platform::graphics::BitmapCache::purge();
                c.change(dir, dir.file("a.jpg"));
            }
        });
        const auto failure = encodeFailure([&] { plovex::encodeVideo(*options, hook); });
        if (c.fails) {
            ASSERT_TRUE(failure) << c.name;
            EXPECT_EQ(failure->detail, "cannot read " + entryA) << c.name;
            EXPECT_EQ(failure->line, 44u) << c.name;
            EXPECT_TRUE(fs::is_regular_file(dir.file("out.mp4"))) << c.name << ": the partial video stays";
            continue;
        }
        ASSERT_FALSE(failure) << c.name << ": " << failure->detail;
        const auto decoded = plovex::testing::decodeFramesBGRA(dir.file("out.mp4"), width, height);
        ASSERT_EQ(decoded.size(), frames.size()) << c.name;
        // Frame 25 is not black and matches frame 5 within 2 luma, so A after the touch draws as
        // before.
        EXPECT_GT(meanLuma(decoded[25]), 20.0) << c.name;
        EXPECT_NEAR(meanLuma(decoded[25]), meanLuma(decoded[5]), 2.0) << c.name;
    }
}

TEST(EncodeVideoTest, NothingToEncodeLeavesAnEarlierFile)
{
    TempDir dir;
    const std::string out = dir.file("out.mp4");
    std::ofstream(out) << "earlier";
    struct Case {
        std::int64_t width, height;
        std::vector<std::vector<double>> frames;
    };
    // Zero width, negative height, no frames, and negative width with zero height: each gives the
    // same failure before the output file is touched.
    for (const auto& c : {Case{0, 10, {{}}}, Case{10, -1, {{}}}, Case{10, 10, {}}, Case{-5, 0, {}}}) {
        auto options = makeOptions(out, c.width, c.height, {}, c.frames);
        const auto failure = encodeFailure([&] { plovex::encodeVideo(*options); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->detail, "nothing to encode");
        EXPECT_EQ(failure->line, 39u);
        EXPECT_EQ(failure->file, "PlovexVideo/PlovexVideoModule");
        EXPECT_EQ(failure->function, "encode(_:)");
        EXPECT_EQ(failure->message, "Plovex video encode failed: nothing to encode");
        EXPECT_EQ(readFile(out), "earlier");
    }
}

TEST(EncodeVideoTest, AnUnwritableOutputFailsWithTheWritersOwnError)
{
    TempDir dir;
    // A directory with a file inside sits where two of the cases write.
    fs::create_directory(dir.path() / "folder.mp4");
    std::ofstream(dir.path() / "folder.mp4" / "inside.txt") << "keep";
    struct Case {
        std::string outPath, description;
    };
    const Case cases[] = {
        {dir.file("missing/out.mp4"),
         "Cannot create the file at " + dir.file("missing/out.mp4") + ": No such file or directory"},
        {dir.file("folder.mp4"), "Cannot create the file at " + dir.file("folder.mp4") + ": Is a directory"},
        {"file://" + dir.file("folder.mp4"),
         "Cannot create the file at " + dir.file("folder.mp4") + ": Is a directory"},
        {dir.file("socket.mp4"), "Cannot create the file at " + dir.file("socket.mp4") + ": not a regular file"},
    };
    // A socket sits at socket.mp4, for the case that expects "not a regular file".
    plovex::testing::makeSocketFile(dir.file("socket.mp4"));
    for (const auto& c : cases) {
        auto options = makeOptions(c.outPath, 16, 16, {}, {{}});
        // An EncodeFailedException counts as a failure here; a case passes only with an
        // ErrorException whose description and what() both carry the writer's text.
        try {
            plovex::encodeVideo(*options);
            ADD_FAILURE() << c.outPath;
        } catch (const EncodeFailedException& exception) {
            ADD_FAILURE() << "not the writer's own error: " << exception.message();
        } catch (const ErrorException& exception) {
            EXPECT_EQ(exception.error().localizedDescription(), c.description);
            EXPECT_STREQ(exception.what(), c.description.c_str());
        }
    }
    // None of the existing entries at the output paths is removed or replaced.
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder.mp4"));
    EXPECT_EQ(readFile((dir.path() / "folder.mp4" / "inside.txt").string()), "keep");
    EXPECT_EQ(fs::symlink_status(dir.file("socket.mp4")).type(), fs::file_type::socket);
}

TEST(EncodeVideoTest, AnEmptyOutputPathNamesTheWorkingDirectoryWhichIsNeverRemoved)
{
    TempDir dir;
    std::ofstream(dir.path() / "keep.txt") << "keep";
    const fs::path previous = fs::current_path();
    // The working directory moves into the temporary directory and is moved back after the loop.
    fs::current_path(dir.path());
    for (const std::string outPath : {"", "file://"}) {
        auto options = makeOptions(outPath, 16, 16, {}, {{}});
        try {
            plovex::encodeVideo(*options);
            ADD_FAILURE() << "'" << outPath << "'";
        } catch (const ErrorException& exception) {
            EXPECT_EQ(exception.error().localizedDescription(),
                      "Cannot create the file at " + fs::current_path().string() + ": Is a directory");
        }
    }
    fs::current_path(previous);
    EXPECT_EQ(readFile((dir.path() / "keep.txt").string()), "keep");
}

TEST(EncodeVideoTest, ValuesTheEncoderCannotTakeFailWhenWritingStarts)
{
    TempDir dir;
    struct Case {
        std::int64_t width, height, fps, bitRate;
        std::string detail;
    };
    // Cases are an odd size, a width past 16384, key-frame intervals of 0, -30 and 4294967326, and
    // bit rates of 0 and -1. 4294967326 is 2^32 + 30: above the 2147483647 ceiling, though its low
    // 32 bits alone read 30.
    const Case cases[] = {
        {33, 17, 30, 8000000,
         "Cannot encode a 33x17 video: H.264 with 4:2:0 colour needs an even frame width and height"},
        {20000, 16, 30, 8000000,
         "Cannot encode a 20000x16 video: H.264 frames must be 2 to 16384 pixels wide and high"},
        {16, 16, 0, 8000000, "Cannot encode with a maximum key-frame interval of 0 frames: it must be 1 to 2147483647"},
        {16, 16, -30, 8000000,
         "Cannot encode with a maximum key-frame interval of -30 frames: it must be 1 to 2147483647"},
        {16, 16, 4294967326LL, 8000000,
         "Cannot encode with a maximum key-frame interval of 4294967326 frames: it must be 1 to 2147483647"},
        {16, 16, 30, 0, "Cannot encode at an average bit rate of 0 bits per second: it must be 1 to 2147483647000"},
        {16, 16, 30, -1, "Cannot encode at an average bit rate of -1 bits per second: it must be 1 to 2147483647000"},
    };
    for (const auto& c : cases) {
        auto options = makeOptions(dir.file("v.mp4"), c.width, c.height, {}, {{}});
        options->setFps(c.fps);
        options->setBitRate(c.bitRate);
        const auto failure = encodeFailure([&] { plovex::encodeVideo(*options); });
        ASSERT_TRUE(failure) << c.detail;
        EXPECT_EQ(failure->detail, c.detail);
        // All are reported from the same site as a scripted start failure in
        // EveryWriterFailureHasItsDetailAndLine.
        EXPECT_EQ(failure->line, 82u);
    }
}

TEST(EncodeVideoTest, ExtremeButValidRatesStillEncode)
{
    struct Case {
        std::int64_t fps, bitRate;
    };
    // The largest interval with the smallest bit rate, one frame a second at the top rate of
    // 2147483647 * 1000, and a million frames a second at 999 bits per second.
    for (const Case c : {Case{2147483647, 1}, Case{1, 2147483647000LL}, Case{1000000, 999}}) {
        TempDir dir;
        // Three empty frames for each case.
        auto options = makeOptions(dir.file("x.mp4"), 16, 16, {}, {{}, {}, {}});
        options->setFps(c.fps);
        options->setBitRate(c.bitRate);
        EXPECT_EQ(plovex::encodeVideo(*options), dir.file("x.mp4"));
        const auto video = plovex::testing::probeVideo(dir.file("x.mp4"));
        EXPECT_EQ(video.frames.size(), 3u) << c.fps << " " << c.bitRate;
        EXPECT_EQ(video.streamValue("r_frame_rate"), std::to_string(c.fps) + "/1");
    }
}

// ---------------------------------------------------------------------------------------------
// Scripted writers.

TEST(EncodeVideoTest, EveryWriterFailureHasItsDetailAndLine)
{
    struct Case {
        std::string name;
        Script script;
        std::string detail;
        std::uint64_t line;
    };
    // Builds a default Script and applies one change to it.
    auto script = [](auto change) {
        Script s;
        change(s);
        return s;
    };
    // One case per failure site. Where the writer has its own error text, that text replaces the
    // generic detail but keeps the same location line.
    const Case cases[] = {
        {"input rejected", script([](Script& s) { s.canAddInput = false; }), "writer rejected the video input", 78},
        {"start fails", script([](Script& s) { s.startWriting = false; }), "cannot start writing", 82},
        {"start fails with error", script([](Script& s) {
             s.startWriting = false;
             s.startError = "The disk is full.\nTry again.";
         }),
         "The disk is full.\nTry again.", 82},
        {"no pool", script([](Script& s) { s.pool = false; }), "no pixel buffer pool", 97},
        {"no buffer", script([](Script& s) { s.pixelBuffer = false; }), "cannot allocate a pixel buffer", 102},
        {"buffer too narrow", script([](Script& s) { s.bufferWidth = 4; }), "cannot draw into the pixel buffer", 116},
        {"buffer too short", script([](Script& s) { s.bufferHeight = 4; }), "cannot draw into the pixel buffer", 116},
        {"append fails", script([](Script& s) { s.appendFailsAt = 4; }), "cannot append frame 4", 146},
        {"append fails with error", script([](Script& s) {
             s.appendFailsAt = 4;
             s.appendError = "The encoder stopped.";
         }),
         "The encoder stopped.", 146},
        {"not completed", script([](Script& s) { s.finalStatus = aw::AssetWriterStatus::failed; }),
         "writer did not finish", 158},
        {"cancelled", script([](Script& s) { s.finalStatus = aw::AssetWriterStatus::cancelled; }),
         "writer did not finish", 158},
        {"not completed with error", script([](Script& s) {
             s.finalStatus = aw::AssetWriterStatus::failed;
             s.finishError = "The file could not be closed.";
         }),
         "The file could not be closed.", 158},
    };
    for (const auto& c : cases) {
        TempDir dir;
        ScriptedFactory factory(c.script);
        // 16 x 8 with six frames, so appendFailsAt = 4 is reached and the failing frame is named
        // 4.
        auto options = makeOptions(dir.file("out.mp4"), 16, 8, {}, std::vector<std::vector<double>>(6));
        const auto failure = encodeFailure([&] { plovex::encodeVideo(*options, factory); });
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->detail, c.detail) << c.name;
        EXPECT_EQ(failure->line, c.line) << c.name;
        EXPECT_EQ(failure->file, "PlovexVideo/PlovexVideoModule");
        EXPECT_EQ(failure->function, "encode(_:)");
        EXPECT_EQ(failure->message, "Plovex video encode failed: " + c.detail);
        // Every buffer handed to append had already been unlocked, in the failing cases too.
        for (const bool locked : factory.record().lockedAtAppend) EXPECT_FALSE(locked) << c.name;
    }
}

TEST(EncodeVideoTest, AWriterThatCannotBeMadePassesItsErrorUnchanged)
{
    TempDir dir;
    Script script;
    script.makeWriter = false;
    ScriptedFactory factory(script);
    auto options = makeOptions(dir.file("out.mp4"), 16, 8, {}, {{}});
    try {
        plovex::encodeVideo(*options, factory);
        ADD_FAILURE();
    } catch (const ErrorException& exception) {
        // Domain, code and text are exactly those the factory set.
        EXPECT_EQ(exception.error().domain, "fake");
        EXPECT_EQ(exception.error().code, 4);
        EXPECT_STREQ(exception.what(), "The file cannot be made here.");
    }
}

TEST(EncodeVideoTest, TalksToTheWriterInOrder)
{
    TempDir dir;
    Script script;
    // Two no answers before each frame's yes.
    script.notReadyPolls = 2;
    ScriptedFactory factory(script);
    auto options = makeOptions("file://" + dir.file("out.mp4"), 16, 8, {}, std::vector<std::vector<double>>(3));
    options->setFps(25);
    options->setBitRate(1234567);
    EXPECT_EQ(plovex::encodeVideo(*options, factory), dir.file("out.mp4"));

    auto& record = factory.record();
    // The input is made and set up before the adaptor, and added only after canAddInput. There is
    // one pixelBufferPool call per frame, and markAsFinished comes before finishWriting.
    const std::vector<std::string> expected = {"makeWriter " + dir.file("out.mp4"),
                                               "makeInput",
                                               "setExpectsMediaDataInRealTime",
                                               "makeAdaptor",
                                               "canAddInput",
                                               "addInput",
                                               "startWriting",
                                               "startSession 0/1",
                                               "pixelBufferPool",
                                               "pixelBufferPool",
                                               "pixelBufferPool",
                                               "markAsFinished",
                                               "finishWriting"};
    EXPECT_EQ(record.calls, expected);
    // Set explicitly to false, not left unset.
    EXPECT_EQ(record.expectsRealTime, false);
    ASSERT_EQ(record.times.size(), 3u);
    for (std::size_t j = 0; j < 3; ++j) {
        // Times count frames at a timescale equal to fps: frame 2 is 2/25 s.
        EXPECT_EQ(record.times[j].value, static_cast<std::int64_t>(j));
        EXPECT_EQ(record.times[j].timescale, 25);
        EXPECT_FALSE(record.lockedAtAppend[j]);
    }
    // Three frames times three polls each.
    EXPECT_EQ(record.polls, 3 * 3);
    // Completion ran on the fake's finishing thread, not on the test thread.
    EXPECT_NE(record.completionThread, std::this_thread::get_id());

    EXPECT_EQ(record.outputSettings.string(aw::videoCodecKey), "H.264");
    EXPECT_EQ(record.outputSettings.integer(aw::videoWidthKey), 16);
    EXPECT_EQ(record.outputSettings.integer(aw::videoHeightKey), 8);
    const auto compression = record.outputSettings.dictionary(aw::videoCompressionPropertiesKey);
    ASSERT_TRUE(compression);
    EXPECT_EQ(compression->integer(aw::videoAverageBitRateKey), 1234567);
    // The maximum key-frame interval equals fps.
    EXPECT_EQ(compression->integer(aw::videoMaxKeyFrameIntervalKey), 25);
    EXPECT_EQ(compression->string(aw::videoProfileLevelKey), "H.264 High, automatic level");
    // The pixel format and buffer size are the attributes the adaptor is asked for; the size
    // matches the video's 16 x 8.
    EXPECT_EQ(record.attributes.integer(aw::pixelBufferPixelFormatTypeKey), 0x42475241);
    EXPECT_EQ(record.attributes.integer(aw::pixelBufferWidthKey), 16);
    EXPECT_EQ(record.attributes.integer(aw::pixelBufferHeightKey), 8);
}

TEST(EncodeVideoTest, SignalFinishedSignalsItsSemaphore)
{
    auto semaphore = std::make_shared<platform::dispatch::Semaphore>(0);
    // The handler holds the semaphore through a shared pointer.
    auto handler = plovex::signalFinished(semaphore);
    // Called on another thread and joined, so the signal has already happened and the wait below
    // returns at once.
    std::thread([handler] { handler(); }).join();
    semaphore->wait();
    std::weak_ptr<platform::dispatch::Semaphore> weak = semaphore;
    // Dropping the test's own pointer leaves the handler's copy alive.
    semaphore.reset();
    EXPECT_FALSE(weak.expired()) << "the handler holds the semaphore";
    // Clearing the std::function destroys the lambda and with it the last owner.
    handler = nullptr;
    EXPECT_TRUE(weak.expired()) << "and releases it with itself";
}
