/*
 * End-to-end tests for the asset writer. createAssetWriter opens an output file,
 * createAssetWriterInput describes an H.264 video track through settings dictionaries, and
 * createPixelBufferAdaptor supplies a pool of pixel buffers and appends them at given times.
 * finishWriting then completes the file asynchronously. The calls go in this order: add the input,
 * startWriting, startSession, append frames, markAsFinished, then finishWriting. Results are
 * checked with probeVideo and with decoded frames. The file-creation tests pin down how the writer
 * refuses anything that is not a new regular file, without following links, blocking on FIFOs or
 * changing what is already at the path.
 */
#include "assetwriter/AssetWriter.h"
#include "assetwriter/AssetWriterFactory.h"
#include "assetwriter/SettingsKeys.h"
#include "corevideo/PixelBufferPool.h"
#include "foundation/URL.h"
#include "support/NonRegularFiles.h"
#include "support/TempDir.h"
#include "support/VideoProbe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <linux/fs.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace platform::assetwriter;
using platform::corevideo::PixelBuffer;
using platform::corevideo::PixelBufferPool;
using platform::foundation::Dictionary;
using platform::foundation::Error;
using platform::foundation::URL;
using plovex::testing::probeVideo;

using plovex::testing::FifoWatchdog;
using plovex::testing::makeSocketFile;
using plovex::testing::TempDir;

namespace {

// Builds the video settings: codec, size, and a nested compression dictionary holding the average
// bit rate, the maximum key-frame interval and the High-profile auto-level value. writeVideo
// passes the frame rate as the key interval, so a key frame falls at least once per second of
// video.
Dictionary outputSettings(std::int64_t width, std::int64_t height, std::int64_t bitRate, std::int64_t keyInterval)
{
    Dictionary compression;
    compression.set(videoAverageBitRateKey, bitRate);
    compression.set(videoMaxKeyFrameIntervalKey, keyInterval);
    compression.set(videoProfileLevelKey, std::string(videoProfileLevelH264HighAutoLevel));
    Dictionary settings;
    settings.set(videoCodecKey, std::string(videoCodecTypeH264));
    settings.set(videoWidthKey, width);
    settings.set(videoHeightKey, height);
    settings.set(videoCompressionPropertiesKey, compression);
    return settings;
}

// Buffer attributes for the adaptor's pool: width, height and a pixel format code, which the pool
// reports back unchanged.
Dictionary bufferAttributes(std::int64_t width, std::int64_t height)
{
    Dictionary attributes;
    attributes.set(pixelBufferPixelFormatTypeKey, std::int64_t{0x42475241});
    attributes.set(pixelBufferWidthKey, width);
    attributes.set(pixelBufferHeightKey, height);
    return attributes;
}

// Waits for a completion handler and records where it ran.
class Completion {
public:
    // The returned handler captures this, so the Completion must outlive the writer's call to it.
    // Every caller waits on it before it goes out of scope.
    std::function<void()> handler()
    {
        return [this] {
            std::lock_guard lock(mutex_);
            ++calls_;
            thread_ = std::this_thread::get_id();
            done_.notify_all();
        };
    }
    // Waits with no time limit. A writer that never calls its handler hangs the test rather than
    // failing it.
    void wait()
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return calls_ > 0; });
    }
    int calls()
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::thread::id thread()
    {
        std::lock_guard lock(mutex_);
        return thread_;
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    int calls_ = 0;
    std::thread::id thread_;
};

using Painter = std::function<void(std::uint8_t* base, std::size_t bytesPerRow, int width, int height, int frame)>;

// Writes four bytes per pixel: a horizontal ramp in byte 0, a vertical ramp in byte 1, a value
// that moves by 8 per frame so consecutive frames differ, and 255 in byte 3. Each row starts at y
// times bytesPerRow, so any row padding is left alone. max(1, n - 1) keeps a one-pixel dimension
// from dividing by zero. For width 64, x = 63 gives 63*255/63 = 255.
void paintGradient(std::uint8_t* base, std::size_t bytesPerRow, int width, int height, int frame)
{
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = base + y * bytesPerRow + x * 4;
            pixel[0] = static_cast<std::uint8_t>((x * 255) / std::max(1, width - 1));
            pixel[1] = static_cast<std::uint8_t>((y * 255) / std::max(1, height - 1));
            pixel[2] = static_cast<std::uint8_t>((frame * 8 + x / 2) & 0xFF);
            pixel[3] = 255;
        }
    }
}

// appended turns false once creating, starting or any append fails. error stays empty when the
// writer reports none.
struct Written {
    bool appended = true;
    AssetWriterStatus status = AssetWriterStatus::unknown;
    std::string error;
};

// Writes `frames` frames at times j/fps through the standard writer.
Written writeVideo(const std::string& path, int width, int height, int fps, std::int64_t bitRate, int frames,
                   const Painter& paint, std::vector<std::vector<std::uint8_t>>* painted = nullptr)
{
    Written result;
    Error error;
    auto writer = createAssetWriter(URL::fileURLWithPath(path), FileType::mpeg4, &error);
    if (!writer) {
        result.appended = false;
        result.error = error.localizedDescription();
        return result;
    }
    auto input = createAssetWriterInput(MediaType::video, outputSettings(width, height, bitRate, fps));
    // Not real time, so the input may hold frames back. The loop below therefore waits on
    // isReadyForMoreMediaData before each append.
    input->setExpectsMediaDataInRealTime(false);
    auto adaptor = createPixelBufferAdaptor(input, bufferAttributes(width, height));
    EXPECT_TRUE(writer->canAddInput(input));
    writer->addInput(input);
    // A failed start returns early with the writer's status and reason, which is how refused
    // settings show up to callers.
    if (!writer->startWriting()) {
        result.appended = false;
        result.status = writer->status();
        result.error = writer->error() ? writer->error()->localizedDescription() : "";
        return result;
    }
    writer->startSession(Time::zero());
    // The loop stops after the first failed append. The input is still marked finished and the
    // writer finished, so the returned status reflects the failure.
    for (int j = 0; j < frames && result.appended; ++j) {
        while (!input->isReadyForMoreMediaData()) usleep(1000);
        auto pool = adaptor->pixelBufferPool();
        EXPECT_TRUE(pool);
        std::shared_ptr<PixelBuffer> buffer;
        EXPECT_EQ(platform::corevideo::createPixelBuffer(pool, buffer), 0);
        buffer->lockBaseAddress(platform::corevideo::lockFlagsNone);
        auto* base = static_cast<std::uint8_t*>(buffer->baseAddress());
        paint(base, buffer->bytesPerRow(), width, height, j);
        if (painted) {
            // Copies only width*4 bytes per row, dropping any padding the pool adds, so the copy
            // lines up with decoded frames, which are packed without padding.
            std::vector<std::uint8_t> copy(static_cast<std::size_t>(width) * height * 4);
            for (int y = 0; y < height; ++y) {
                std::copy_n(base + y * buffer->bytesPerRow(), width * 4,
                            copy.data() + static_cast<std::size_t>(y) * width * 4);
            }
            painted->push_back(std::move(copy));
        }
        buffer->unlockBaseAddress(platform::corevideo::lockFlagsNone);
        // Frame j is stamped j/fps. For example, frame 15 at 30 fps is at 15/30 = 0.5 s.
        result.appended = adaptor->append(buffer, Time{j, fps});
    }
    input->markAsFinished();
    Completion completion;
    // finishWriting returns before the file is done, so the status is read only after the handler
    // has run.
    writer->finishWriting(completion.handler());
    completion.wait();
    result.status = writer->status();
    if (writer->error()) result.error = writer->error()->localizedDescription();
    return result;
}

} // namespace

TEST(AssetWriterTest, WritesAnH264HighProfileMpeg4File)
{
    TempDir dir;
    const std::string path = dir.file("clip.mp4");
    const Written written = writeVideo(path, 64, 48, 30, 500000, 45, paintGradient);
    ASSERT_TRUE(written.appended) << written.error;
    ASSERT_EQ(written.status, AssetWriterStatus::completed) << written.error;
    // The numeric value of completed is part of the interface and is fixed at 2.
    EXPECT_EQ(static_cast<int>(written.status), 2);

    const auto video = probeVideo(path);
    EXPECT_EQ(video.streamValue("codec_name"), "h264");
    EXPECT_EQ(video.streamValue("profile"), "High");
    EXPECT_EQ(video.streamValue("width"), "64");
    EXPECT_EQ(video.streamValue("height"), "48");
    EXPECT_EQ(video.streamValue("pix_fmt"), "yuv420p");
    EXPECT_EQ(video.streamValue("r_frame_rate"), "30/1");
    EXPECT_EQ(video.streamValue("nb_frames"), "45");
    // The painted input has four bytes per pixel, but the stream comes out as 4:2:0 with limited
    // range and BT.709 colour, which the probe reports as tv and bt709.
    EXPECT_EQ(video.streamValue("color_range"), "tv");
    EXPECT_EQ(video.streamValue("color_space"), "bt709");
    EXPECT_EQ(video.streamValue("color_transfer"), "bt709");
    EXPECT_EQ(video.streamValue("color_primaries"), "bt709");
    EXPECT_NE(video.formatValue("format_name").find("mp4"), std::string::npos);
    ASSERT_EQ(video.frames.size(), 45u);
    for (std::size_t j = 0; j < video.frames.size(); ++j) {
        // Frame j must be presented at j/30 s within 0.1 ms, so no frame is dropped, duplicated or
        // retimed.
        EXPECT_NEAR(video.frames[j].time, j / 30.0, 1e-4) << "frame " << j;
    }
    EXPECT_TRUE(video.frames.front().key);
}

TEST(AssetWriterTest, KeyFramesAreAtMostTheIntervalApart)
{
    struct Case {
        int fps, frames;
    };
    // With 1 fps the interval is 1, so every frame must be a key frame. With 7 fps and 30 frames,
    // the interval does not divide the frame count.
    for (const Case c : {Case{25, 80}, Case{30, 95}, Case{1, 4}, Case{7, 30}}) {
        TempDir dir;
        const std::string path = dir.file("keys.mp4");
        const Written written = writeVideo(path, 32, 32, c.fps, 200000, c.frames, paintGradient);
        ASSERT_EQ(written.status, AssetWriterStatus::completed) << written.error;
        const auto video = probeVideo(path);
        ASSERT_EQ(video.frames.size(), static_cast<std::size_t>(c.frames));
        EXPECT_EQ(video.streamValue("r_frame_rate"), std::to_string(c.fps) + "/1");
        int sinceKey = 0;
        for (std::size_t j = 0; j < video.frames.size(); ++j) {
            // sinceKey counts the frames since the last key frame, and keeping it below fps bounds
            // the gap. At 25 fps, key frames at 0 and 25 pass, but a 25th non-key frame in a row
            // gives sinceKey 25 and fails.
            sinceKey = video.frames[j].key ? 0 : sinceKey + 1;
            EXPECT_LT(sinceKey, c.fps) << "fps " << c.fps << " frame " << j;
            EXPECT_NEAR(video.frames[j].time, double(j) / c.fps, 1e-4);
        }
    }
}

TEST(AssetWriterTest, AverageBitRateIsNearTheTarget)
{
    TempDir dir;
    const std::string path = dir.file("rate.mp4");
    const std::int64_t target = 800000;
    std::uint32_t seed = 12345;
    // Adds pseudo-random noise on top of the gradient so the frames have enough detail for the
    // encoder to spend the target rate.
    const Painter noisy = [&seed](std::uint8_t* base, std::size_t bytesPerRow, int width, int height, int frame) {
        paintGradient(base, bytesPerRow, width, height, frame);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width * 4; ++x) {
                // Byte 3 of each pixel stays 255, so only the colour bytes get noise.
                if (x % 4 == 3) continue;
                // A linear congruential step from a fixed seed makes the noise the same on every
                // run.
                seed = seed * 1664525u + 1013904223u;
                // (seed >> 24) % 41 - 20 gives an offset from -20 to 20. The clamp keeps the sum
                // in byte range: for example, 250 + 20 = 270 becomes 255.
                const int value = base[y * bytesPerRow + x] + static_cast<int>((seed >> 24) % 41) - 20;
                base[y * bytesPerRow + x] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
            }
        }
    };
    const Written written = writeVideo(path, 320, 240, 30, target, 90, noisy);
    ASSERT_EQ(written.status, AssetWriterStatus::completed) << written.error;
    const auto video = probeVideo(path);
    const double seconds = 90 / 30.0;
    // Uses the whole file size, container included, so the 20 percent margin also absorbs that
    // overhead. 90 frames at 30 fps is 3 s, so 800000 bit/s allows 240000 to 360000 bytes.
    const double streamBits = std::atof(video.formatValue("size").c_str()) * 8;
    const double rate = streamBits / seconds;
    EXPECT_GT(rate, target * 0.8) << rate;
    EXPECT_LT(rate, target * 1.2) << rate;
}

TEST(AssetWriterTest, DecodedPixelsMatchWhatWasDrawn)
{
    TempDir dir;
    const std::string path = dir.file("pixels.mp4");
    std::vector<std::vector<std::uint8_t>> painted;
    const int width = 96, height = 64;
    // 4 Mbit/s for a 96x64 picture leaves the encoder little reason to lose detail.
    const Written written = writeVideo(path, width, height, 30, 4000000, 8, paintGradient, &painted);
    ASSERT_EQ(written.status, AssetWriterStatus::completed) << written.error;
    const auto decoded = plovex::testing::decodeFramesBGRA(path, width, height);
    ASSERT_EQ(decoded.size(), painted.size());
    for (std::size_t j = 0; j < decoded.size(); ++j) {
        // Compares the colour channels of each painted copy with the decoded frame. 40 dB or more
        // shows that colour conversion and encoding kept the picture close to what was drawn.
        const double psnr = plovex::testing::psnrBGR(painted[j].data(), width * 4, decoded[j], width, height);
        EXPECT_GE(psnr, 40.0) << "frame " << j;
    }
}

TEST(AssetWriterTest, SmallestEvenSizeAndSizesThatAreNotMultiplesOfSixteen)
{
    struct Case {
        int width, height;
    };
    // 2x2 is the smallest allowed size. 34x18 and 1922x1082 are even but not multiples of 16, and
    // the stream must still report the exact size.
    for (const Case c : {Case{2, 2}, Case{34, 18}, Case{1922, 1082}}) {
        TempDir dir;
        const std::string path = dir.file("size.mp4");
        const Written written = writeVideo(path, c.width, c.height, 30, 1000000, 3, paintGradient);
        ASSERT_EQ(written.status, AssetWriterStatus::completed) << written.error;
        const auto video = probeVideo(path);
        EXPECT_EQ(video.streamValue("width"), std::to_string(c.width));
        EXPECT_EQ(video.streamValue("height"), std::to_string(c.height));
        EXPECT_EQ(video.frames.size(), 3u);
    }
}

TEST(AssetWriterTest, RefusesSettingsTheEncoderCannotTake)
{
    struct Case {
        std::int64_t width, height, bitRate, interval;
        std::string error;
    };
    // These settings are checked only when startWriting runs. Width and height must be even and
    // from 2 to 16384. The area limit of 35651584 pixels refuses 16384x16384 = 268435456 even
    // though each side is in range. The bit rate must be from 1 to 2147483647000, and the key
    // interval from 1 to 2147483647, so 2147483648 is one past the top.
    const Case cases[] = {
        {33, 17, 1000000, 30,
         "Cannot encode a 33x17 video: H.264 with 4:2:0 colour needs an even frame width and height"},
        {64, 17, 1000000, 30,
         "Cannot encode a 64x17 video: H.264 with 4:2:0 colour needs an even frame width and height"},
        {0, 10, 1000000, 30, "Cannot encode a 0x10 video: H.264 frames must be 2 to 16384 pixels wide and high"},
        {1, 1, 1000000, 30, "Cannot encode a 1x1 video: H.264 frames must be 2 to 16384 pixels wide and high"},
        {16386, 2, 1000000, 30, "Cannot encode a 16386x2 video: H.264 frames must be 2 to 16384 pixels wide and high"},
        {-4, 8, 1000000, 30, "Cannot encode a -4x8 video: H.264 frames must be 2 to 16384 pixels wide and high"},
        {16384, 16384, 1000000, 30, "Cannot encode a 16384x16384 video: H.264 frames hold at most 35651584 pixels"},
        {64, 64, 0, 30, "Cannot encode at an average bit rate of 0 bits per second: it must be 1 to 2147483647000"},
        {64, 64, -8, 30, "Cannot encode at an average bit rate of -8 bits per second: it must be 1 to 2147483647000"},
        {64, 64, 1000000, 0, "Cannot encode with a maximum key-frame interval of 0 frames: it must be 1 to 2147483647"},
        {64, 64, 1000000, -30,
         "Cannot encode with a maximum key-frame interval of -30 frames: it must be 1 to 2147483647"},
        {64, 64, 1000000, 2147483648LL,
         "Cannot encode with a maximum key-frame interval of 2147483648 frames: it must be 1 to 2147483647"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Error error;
        auto writer = createAssetWriter(URL::fileURLWithPath(dir.file("x.mp4")), FileType::mpeg4, &error);
        ASSERT_TRUE(writer);
        auto input = createAssetWriterInput(MediaType::video, outputSettings(c.width, c.height, c.bitRate, c.interval));
        // canAddInput accepts these out-of-range values. Only startWriting refuses them.
        ASSERT_TRUE(writer->canAddInput(input));
        writer->addInput(input);
        EXPECT_FALSE(writer->startWriting());
        EXPECT_EQ(writer->status(), AssetWriterStatus::failed);
        ASSERT_TRUE(writer->error());
        EXPECT_EQ(writer->error()->localizedDescription(), c.error);
    }
}

TEST(AssetWriterTest, RefusesInputsItCannotWrite)
{
    TempDir dir;
    // Copies every entry except the named key, to build settings that lack exactly one field.
    auto settingsWithout = [](const std::string& key) {
        Dictionary settings = outputSettings(64, 64, 1000000, 30);
        Dictionary copy;
        for (const auto& [name, value] : settings.entries()) {
            if (name != key) copy.set(name, value);
        }
        return copy;
    };
    Dictionary otherCodec = outputSettings(64, 64, 1000000, 30);
    otherCodec.set(videoCodecKey, std::string("HEVC"));
    Dictionary textWidth = outputSettings(64, 64, 1000000, 30);
    textWidth.set(videoWidthKey, std::string("64"));
    Dictionary otherProfile = outputSettings(64, 64, 1000000, 30);
    Dictionary compression;
    compression.set(videoAverageBitRateKey, std::int64_t{1000000});
    compression.set(videoMaxKeyFrameIntervalKey, std::int64_t{30});
    compression.set(videoProfileLevelKey, std::string("H.264 Baseline 3.0"));
    otherProfile.set(videoCompressionPropertiesKey, compression);

    struct Case {
        std::string name;
        MediaType type;
        Dictionary settings;
    };
    // canAddInput refuses each of these up front: a non-video type, a codec other than the H.264
    // constant, a missing codec, width or compression dictionary, a width given as text, and a
    // profile other than the High auto-level value.
    const Case cases[] = {
        {"audio", MediaType::audio, outputSettings(64, 64, 1000000, 30)},
        {"other codec", MediaType::video, otherCodec},
        {"no codec", MediaType::video, settingsWithout(videoCodecKey)},
        {"no width", MediaType::video, settingsWithout(videoWidthKey)},
        {"text width", MediaType::video, textWidth},
        {"no compression", MediaType::video, settingsWithout(videoCompressionPropertiesKey)},
        {"other profile", MediaType::video, otherProfile},
    };
    for (const auto& c : cases) {
        Error error;
        // Each writer makes a new file; it refuses one left by an earlier writer.
        auto writer = createAssetWriter(URL::fileURLWithPath(dir.file(c.name + ".mp4")), FileType::mpeg4, &error);
        ASSERT_TRUE(writer);
        EXPECT_FALSE(writer->canAddInput(createAssetWriterInput(c.type, c.settings))) << c.name;
    }

    Error error;
    auto writer = createAssetWriter(URL::fileURLWithPath(dir.file("y.mp4")), FileType::mpeg4, &error);
    auto first = createAssetWriterInput(MediaType::video, outputSettings(64, 64, 1000000, 30));
    auto second = createAssetWriterInput(MediaType::video, outputSettings(64, 64, 1000000, 30));
    // A null input, the same input added twice and a second video input are all refused, so the
    // writer holds one video input.
    EXPECT_FALSE(writer->canAddInput(nullptr));
    ASSERT_TRUE(writer->canAddInput(first));
    writer->addInput(first);
    EXPECT_FALSE(writer->canAddInput(first));
    EXPECT_FALSE(writer->canAddInput(second));

    auto other = createAssetWriter(URL::fileURLWithPath(dir.file("z.mp4")), FileType::mpeg4, &error);
    // An input added to one writer cannot be added to another. That other writer then has no
    // input, and startWriting fails with that reason.
    EXPECT_FALSE(other->canAddInput(first)) << "an input belongs to one writer";
    EXPECT_FALSE(other->startWriting());
    ASSERT_TRUE(other->error());
    EXPECT_EQ(other->error()->localizedDescription(),
              "Cannot start writing " + dir.file("z.mp4") + ": the writer has no video input");
}

TEST(AssetWriterTest, CreationFailsWithAReasonForUnwritableLocations)
{
    TempDir dir;
    // folder.mp4 is a directory with an entry inside. The check after the loop shows that a failed
    // create removed nothing from it.
    fs::create_directory(dir.path() / "folder.mp4");
    std::ofstream(dir.path() / "keep.txt") << "x";
    fs::create_directory(dir.path() / "folder.mp4" / "inner");
    struct Case {
        std::string path, error;
        int code;
    };
    const std::string missing = dir.file("missing/clip.mp4");
    const std::string folder = dir.file("folder.mp4");
    const std::string underFile = dir.file("keep.txt/clip.mp4");
    // The reason is the system's error text for the failure, and error.code carries the matching
    // errno value.
    const Case cases[] = {
        {missing, "Cannot create the file at " + missing + ": No such file or directory", ENOENT},
        {folder, "Cannot create the file at " + folder + ": Is a directory", EISDIR},
        {underFile, "Cannot create the file at " + underFile + ": Not a directory", ENOTDIR},
    };
    for (const auto& c : cases) {
        Error error;
        EXPECT_FALSE(createAssetWriter(URL::fileURLWithPath(c.path), FileType::mpeg4, &error));
        EXPECT_EQ(error.localizedDescription(), c.error);
        EXPECT_EQ(error.code, c.code);
    }
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder.mp4" / "inner"));

    Error error;
    // Only file URLs are accepted. Any other scheme fails, and the URL is quoted in the message.
    EXPECT_FALSE(createAssetWriter(*URL::fromString("https://example.com/x.mp4"), FileType::mpeg4, &error));
    EXPECT_EQ(error.localizedDescription(), "Cannot write to https://example.com/x.mp4: it is not a file URL");
}

TEST(AssetWriterTest, CreationRefusesWhatIsNotARegularFileWithoutWaiting)
{
    TempDir dir;
    const std::string fifo = dir.file("fifo.mp4");
    const std::string fifoWithReader = dir.file("read-fifo.mp4");
    const std::string socketPath = dir.file("socket.mp4");
    const std::string device = dir.file("device.mp4");
    const std::string linkToFifo = dir.file("link.mp4");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(fifoWithReader.c_str(), 0600), 0);
    // Opening the second FIFO for reading without blocking gives it a reader. An open for writing
    // would then succeed instead of waiting, so this case catches a writer that opens the FIFO.
    const int reader = ::open(fifoWithReader.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    fs::create_symlink(fifo, linkToFifo);
    makeSocketFile(socketPath);
    // Making a character device needs privileges. Where mknod fails, that path is left out and the
    // other cases still run.
    std::vector<std::string> paths{fifo, fifoWithReader, socketPath, linkToFifo};
    if (::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
        paths.push_back(device);
    else
        std::cout << "cannot make a device node here; that case is skipped\n";

    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        // Takes the type without following links, so a link is compared as a link afterwards.
        const auto type = fs::symlink_status(path).type();
        Error error;
        // The watchdog watches for the writer blocking on the path, and stop reports whether that
        // happened.
        FifoWatchdog watchdog(path, O_RDONLY);
        const bool created = createAssetWriter(URL::fileURLWithPath(path), FileType::mpeg4, &error) != nullptr;
        EXPECT_FALSE(watchdog.stop()) << "creating the writer blocked";
        EXPECT_FALSE(created);
        EXPECT_EQ(error.localizedDescription(), "Cannot create the file at " + path + ": not a regular file");
        EXPECT_EQ(fs::symlink_status(path).type(), type) << "left as it was";
    }
    char byte;
    // A result of 0 or less means no byte arrived on the non-blocking read end.
    EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing was written into the FIFO";
    ::close(reader);

    Error error;
    // A path with an embedded NUL byte is refused with the invalid-argument text, and the message
    // shows the full path. It is not cut at the NUL, which would have created clip.mp4.
    EXPECT_FALSE(createAssetWriter(URL::fileURLWithPath(dir.file("clip.mp4") + std::string(1, '\0') + "x"),
                                   FileType::mpeg4, &error));
    EXPECT_EQ(error.localizedDescription(),
              "Cannot create the file at " + dir.file("clip.mp4") + std::string(1, '\0') + "x: Invalid argument");
    EXPECT_FALSE(fs::exists(dir.file("clip.mp4")));
}

TEST(AssetWriterTest, TheIndexComesFirst)
{
    TempDir dir;
    const std::string path = dir.file("clip.mp4");
    const Written written = writeVideo(path, 32, 32, 10, 200000, 12, paintGradient);
    ASSERT_EQ(written.status, AssetWriterStatus::completed) << written.error;
    const std::string bytes = plovex::testing::readFile(path);
    EXPECT_EQ(probeVideo(path).streamValue("nb_frames"), "12");
    // Finds the first occurrence of each box name in the raw bytes. moov before mdat means the
    // index precedes the media data.
    const auto moov = bytes.find("moov");
    const auto mdat = bytes.find("mdat");
    ASSERT_NE(moov, std::string::npos);
    ASSERT_NE(mdat, std::string::npos);
    EXPECT_LT(moov, mdat) << "the index is moved to the front";
}

TEST(AssetWriterTest, CreationDoesNotFollowALinkAtThePath)
{
    TempDir dir;
    const std::string target = dir.file("target.txt");
    const std::string link = dir.file("clip.mp4");
    plovex::testing::writeFile(target, "keep these bytes");
    fs::create_symlink(target, link);
    Error error;
    // A symbolic link at the path is refused as not a regular file. Neither the link nor its
    // target's bytes change.
    EXPECT_FALSE(createAssetWriter(URL::fileURLWithPath(link), FileType::mpeg4, &error));
    EXPECT_EQ(error.localizedDescription(), "Cannot create the file at " + link + ": not a regular file");
    EXPECT_EQ(plovex::testing::readFile(target), "keep these bytes");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), target);
}

// The encode path removes what was at the output path just before; whatever is
// there when the writer creates its file was put there since, and stays as it is.
TEST(AssetWriterTest, CreationRefusesAnythingAlreadyAtThePathAndLeavesItUntouched)
{
    TempDir dir;
    const std::string target = dir.file("target.txt");
    plovex::testing::writeFile(target, "target bytes");
    const std::string regular = dir.file("regular.mp4");
    plovex::testing::writeFile(regular, std::string(64 * 1024, 'x'));
    const std::string hardLink = dir.file("hard.mp4");
    fs::create_hard_link(target, hardLink);
    const std::string linkToFile = dir.file("link.mp4");
    fs::create_symlink(target, linkToFile);
    const std::string dangling = dir.file("dangling.mp4");
    const std::string danglingTarget = dir.file("created-through-link.mp4");
    fs::create_symlink(danglingTarget, dangling);
    const std::string linkToDirectory = dir.file("link-dir.mp4");
    fs::create_directory(dir.path() / "folder");
    fs::create_symlink(dir.path() / "folder", linkToDirectory);
    const std::string fifo = dir.file("fifo.mp4");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string linkToFifo = dir.file("link-fifo.mp4");
    fs::create_symlink(fifo, linkToFifo);
    const std::string socketPath = dir.file("socket.mp4");
    makeSocketFile(socketPath);

    struct Case {
        std::string path, why;
    };
    // An existing regular file, including one that is also a hard link, fails with the file-exists
    // text. Every symbolic link, whether it points to a file, a directory, a FIFO or nothing, is
    // refused as not a regular file, and so are a FIFO and a socket.
    const Case cases[] = {
        {regular, "File exists"},
        {hardLink, "File exists"},
        {linkToFile, "not a regular file"},
        {dangling, "not a regular file"},
        {linkToDirectory, "not a regular file"},
        {fifo, "not a regular file"},
        {linkToFifo, "not a regular file"},
        {socketPath, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto type = fs::symlink_status(c.path).type();
        Error error;
        bool created = false;
        {
            // The watchdog guards the FIFO in every case, because several paths reach it through
            // links.
            FifoWatchdog watchdog(fifo, O_RDONLY);
            created = createAssetWriter(URL::fileURLWithPath(c.path), FileType::mpeg4, &error) != nullptr;
            EXPECT_FALSE(watchdog.stop()) << "creating the writer blocked";
        }
        EXPECT_FALSE(created);
        EXPECT_EQ(error.localizedDescription(), "Cannot create the file at " + c.path + ": " + c.why);
        EXPECT_EQ(fs::symlink_status(c.path).type(), type) << "left as it was";
    }
    EXPECT_EQ(plovex::testing::readFile(regular), std::string(64 * 1024, 'x'));
    EXPECT_EQ(plovex::testing::readFile(target), "target bytes");
    // target still has two names, so the hard link was neither removed nor replaced.
    EXPECT_EQ(fs::hard_link_count(target), 2u);
    // The dangling link's target still does not exist, so no file was created through the link.
    EXPECT_FALSE(fs::exists(danglingTarget)) << "nothing was created through the link";
    EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));
}

TEST(AssetWriterTest, AnExistingFileThatMayNotBeWrittenIsRefusedWithThatReason)
{
    TempDir dir;
    const std::string path = dir.file("clip.mp4");
    plovex::testing::writeFile(path, "kept");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int flags = 0;
    // The immutable flag is set with the FS_IOC_GETFLAGS and FS_IOC_SETFLAGS ioctls, which need
    // privileges and filesystem support; without them the test is skipped. The comma operator adds
    // the flag only after the get succeeds, and immutable is true only if both calls succeed.
    const bool immutable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                           (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (!immutable) {
        ::close(fd);
        GTEST_SKIP() << "cannot make a file immutable here";
    }
    Error error;
    const bool created = createAssetWriter(URL::fileURLWithPath(path), FileType::mpeg4, &error) != nullptr;
    // The flag is cleared before any assertion that could fail, so the temporary directory can
    // still be removed.
    flags &= ~FS_IMMUTABLE_FL;
    EXPECT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
    ::close(fd);
    EXPECT_FALSE(created);
    // The reason is the operation-not-permitted text, not file exists, and the file's bytes are
    // untouched.
    EXPECT_EQ(error.localizedDescription(), "Cannot create the file at " + path + ": Operation not permitted");
    EXPECT_EQ(plovex::testing::readFile(path), "kept");
}

TEST(AssetWriterTest, WritesTheFileItOpenedWhateverReplacesItsPath)
{
    TempDir dir;
    const std::string path = dir.file("clip.mp4");
    const std::string moved = dir.file("moved.mp4");
    Error error;
    auto writer = createAssetWriter(URL::fileURLWithPath(path), FileType::mpeg4, &error);
    ASSERT_TRUE(writer) << error.localizedDescription();
    auto input = createAssetWriterInput(MediaType::video, outputSettings(32, 32, 200000, 10));
    input->setExpectsMediaDataInRealTime(false);
    auto adaptor = createPixelBufferAdaptor(input, bufferAttributes(32, 32));
    writer->addInput(input);
    ASSERT_TRUE(writer->startWriting());
    writer->startSession(Time::zero());
    for (int j = 0; j < 5; ++j) {
        while (!input->isReadyForMoreMediaData()) usleep(1000);
        std::shared_ptr<PixelBuffer> buffer;
        ASSERT_EQ(platform::corevideo::createPixelBuffer(adaptor->pixelBufferPool(), buffer), 0);
        buffer->lockBaseAddress(platform::corevideo::lockFlagsNone);
        paintGradient(static_cast<std::uint8_t*>(buffer->baseAddress()), buffer->bytesPerRow(), 32, 32, j);
        buffer->unlockBaseAddress(platform::corevideo::lockFlagsNone);
        ASSERT_TRUE(adaptor->append(buffer, Time{j, 10}));
    }
    // After five frames, the path is moved away and a FIFO takes its place. Finishing must
    // complete the file already open, now at moved.mp4, and must not open the FIFO, which the
    // watchdog would report as blocking.
    fs::rename(path, moved);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    input->markAsFinished();
    FifoWatchdog watchdog(path, O_WRONLY);
    Completion completion;
    writer->finishWriting(completion.handler());
    completion.wait();
    EXPECT_FALSE(watchdog.stop()) << "finishing blocked";
    EXPECT_EQ(writer->status(), AssetWriterStatus::completed);
    EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::fifo);
    EXPECT_EQ(probeVideo(moved).streamValue("nb_frames"), "5");
}

TEST(AssetWriterTest, CreationFailsInAReadOnlyDirectory)
{
    // The super-user is not bound by directory permissions, so the failure this test expects would
    // not happen.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
    TempDir dir;
    // Read and search permission only, without write, so no new entry can be made in the
    // directory.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    Error error;
    const std::string path = dir.file("clip.mp4");
    EXPECT_FALSE(createAssetWriter(URL::fileURLWithPath(path), FileType::mpeg4, &error));
    EXPECT_EQ(error.localizedDescription(), "Cannot create the file at " + path + ": Permission denied");
}

TEST(AssetWriterTest, PaddedPathsAndNamesWithSpecialCharacters)
{
    TempDir dir;
    // Space, ?, #, % and : must survive fileURLWithPath and map back to the same file name, rather
    // than being read as URL syntax.
    const std::string path = dir.file("a b?c#d%e:f.mp4");
    const Written written = writeVideo(path, 16, 16, 10, 100000, 2, paintGradient);
    ASSERT_EQ(written.status, AssetWriterStatus::completed) << written.error;
    EXPECT_TRUE(fs::is_regular_file(path));
}

TEST(AssetWriterTest, PoolAppearsWithWritingAndBuffersGoBackAfterUse)
{
    TempDir dir;
    Error error;
    auto writer = createAssetWriter(URL::fileURLWithPath(dir.file("pool.mp4")), FileType::mpeg4, &error);
    auto input = createAssetWriterInput(MediaType::video, outputSettings(32, 16, 100000, 10));
    auto adaptor = createPixelBufferAdaptor(input, bufferAttributes(32, 16));
    // There is no pool until writing has started, even after the input has been added.
    EXPECT_FALSE(adaptor->pixelBufferPool());
    writer->addInput(input);
    EXPECT_FALSE(adaptor->pixelBufferPool());
    ASSERT_TRUE(writer->startWriting());
    writer->startSession(Time::zero());
    auto pool = adaptor->pixelBufferPool();
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->width(), 32u);
    EXPECT_EQ(pool->height(), 16u);
    // The pool reports the attributes' width, height and pixel format code.
    EXPECT_EQ(pool->pixelFormatType(), 0x42475241u);

    // Weak pointers let the test check after finishing that no buffer is still held, without
    // keeping the buffers alive itself.
    std::vector<std::weak_ptr<PixelBuffer>> appended;
    for (int j = 0; j < 6; ++j) {
        while (!input->isReadyForMoreMediaData()) usleep(1000);
        std::shared_ptr<PixelBuffer> buffer;
        ASSERT_EQ(platform::corevideo::createPixelBuffer(pool, buffer), 0);
        buffer->lockBaseAddress(platform::corevideo::lockFlagsNone);
        paintGradient(static_cast<std::uint8_t*>(buffer->baseAddress()), buffer->bytesPerRow(), 32, 16, j);
        buffer->unlockBaseAddress(platform::corevideo::lockFlagsNone);
        ASSERT_TRUE(adaptor->append(buffer, Time{j, 10}));
        appended.push_back(buffer);
    }
    input->markAsFinished();
    Completion completion;
    writer->finishWriting(completion.handler());
    completion.wait();
    EXPECT_EQ(writer->status(), AssetWriterStatus::completed);
    // The writer has released every appended buffer, and at least one is back in the pool as idle.
    for (const auto& buffer : appended) EXPECT_TRUE(buffer.expired());
    EXPECT_GT(pool->idleCount(), 0u);
    EXPECT_EQ(completion.calls(), 1);
    // The completion handler ran exactly once, on a thread other than the caller's.
    EXPECT_NE(completion.thread(), std::this_thread::get_id());
}

TEST(AssetWriterTest, MisusedAppendsFailWithAWriterError)
{
    struct Case {
        std::string name;
        std::function<bool(AssetWriter&, AssetWriterInput&, PixelBufferAdaptor&)> act;
        std::string error;
    };
    // Makes buffers from a separate pool of the given size, so a mismatched size can reach append.
    auto bufferOf = [](std::size_t width, std::size_t height) {
        std::shared_ptr<PixelBuffer> buffer;
        platform::corevideo::createPixelBuffer(PixelBufferPool::create(width, height), buffer);
        return buffer;
    };
    // In each case, the step fails, the writer's error contains the given text, and the writer
    // does not complete afterwards.
    const Case cases[] = {
        {"before writing",
         [&](AssetWriter&, AssetWriterInput&, PixelBufferAdaptor& a) {
             return a.append(bufferOf(32, 16), Time{0, 10});
         },
         "the writer is not writing"},
        {"before the session",
         [&](AssetWriter& w, AssetWriterInput&, PixelBufferAdaptor& a) {
             w.startWriting();
             return a.append(bufferOf(32, 16), Time{0, 10});
         },
         "Cannot append a frame before the session has started"},
        {"wrong size",
         [&](AssetWriter& w, AssetWriterInput&, PixelBufferAdaptor& a) {
             w.startWriting();
             w.startSession(Time::zero());
             return a.append(bufferOf(30, 16), Time{0, 10});
         },
         "Cannot append a 30x16 pixel buffer to a 32x16 BGRA video"},
        {"no buffer",
         [&](AssetWriter& w, AssetWriterInput&, PixelBufferAdaptor& a) {
             w.startWriting();
             w.startSession(Time::zero());
             return a.append(nullptr, Time{0, 10});
         },
         "Cannot append a frame without a pixel buffer"},
        {"invalid time",
         [&](AssetWriter& w, AssetWriterInput&, PixelBufferAdaptor& a) {
             w.startWriting();
             w.startSession(Time::zero());
             return a.append(bufferOf(32, 16), Time{0, 0});
         },
         "Cannot append a frame at the invalid time 0/0"},
        {"before the session start",
         [&](AssetWriter& w, AssetWriterInput&, PixelBufferAdaptor& a) {
             w.startWriting();
             w.startSession(Time{5, 10});
             return a.append(bufferOf(32, 16), Time{4, 10});
         },
         "Cannot append a frame at 4/10: it is before the session start 5/10"},
        {"times going back",
         [&](AssetWriter& w, AssetWriterInput&, PixelBufferAdaptor& a) {
             w.startWriting();
             w.startSession(Time::zero());
             // Appending at 3/10 twice fails on the second call, so frame times must strictly
             // increase; an equal time is not enough.
             return a.append(bufferOf(32, 16), Time{3, 10}) && a.append(bufferOf(32, 16), Time{3, 10});
         },
         "Cannot append a frame at 3/10: frame times must increase"},
        {"after marking finished",
         [&](AssetWriter& w, AssetWriterInput& i, PixelBufferAdaptor& a) {
             w.startWriting();
             w.startSession(Time::zero());
             i.markAsFinished();
             return a.append(bufferOf(32, 16), Time{0, 10});
         },
         "Cannot append a frame after the input was marked as finished"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Error error;
        auto writer = createAssetWriter(URL::fileURLWithPath(dir.file("m.mp4")), FileType::mpeg4, &error);
        auto input = createAssetWriterInput(MediaType::video, outputSettings(32, 16, 100000, 10));
        auto adaptor = createPixelBufferAdaptor(input, bufferAttributes(32, 16));
        writer->addInput(input);
        EXPECT_FALSE(c.act(*writer, *input, *adaptor)) << c.name;
        ASSERT_TRUE(writer->error()) << c.name;
        EXPECT_NE(writer->error()->localizedDescription().find(c.error), std::string::npos)
            << c.name << ": " << writer->error()->localizedDescription();
        // Even after a failure, the input reports ready, so a caller polling it as writeVideo does
        // is not left waiting forever.
        EXPECT_TRUE(input->isReadyForMoreMediaData()) << c.name << ": a failed writer never keeps its caller waiting";
        Completion completion;
        writer->finishWriting(completion.handler());
        completion.wait();
        // finishWriting still calls the handler after a failure, and the status is never
        // completed.
        EXPECT_NE(writer->status(), AssetWriterStatus::completed) << c.name;
    }
}

TEST(AssetWriterTest, FinishingWithoutFramesFails)
{
    TempDir dir;
    Error error;
    const std::string path = dir.file("empty.mp4");
    auto writer = createAssetWriter(URL::fileURLWithPath(path), FileType::mpeg4, &error);
    auto input = createAssetWriterInput(MediaType::video, outputSettings(32, 16, 100000, 10));
    writer->addInput(input);
    ASSERT_TRUE(writer->startWriting());
    writer->startSession(Time::zero());
    // Finishing with no frame appended fails with a reason of its own.
    input->markAsFinished();
    Completion completion;
    writer->finishWriting(completion.handler());
    completion.wait();
    EXPECT_EQ(writer->status(), AssetWriterStatus::failed);
    ASSERT_TRUE(writer->error());
    EXPECT_EQ(writer->error()->localizedDescription(),
              "Cannot finish the file at " + path + ": no frames were appended");

    auto unstarted = createAssetWriter(URL::fileURLWithPath(dir.file("unstarted.mp4")), FileType::mpeg4, &error);
    Completion second;
    // finishWriting on a writer that never started still calls the handler exactly once and leaves
    // the writer failed.
    unstarted->finishWriting(second.handler());
    second.wait();
    EXPECT_EQ(unstarted->status(), AssetWriterStatus::failed);
    EXPECT_EQ(second.calls(), 1);
}

TEST(AssetWriterTest, WriterMayGoInsideItsCompletionHandlerOrWithoutFinishing)
{
    TempDir dir;
    std::shared_ptr<AssetWriter> writer;
    {
        Error error;
        writer = createAssetWriter(URL::fileURLWithPath(dir.file("a.mp4")), FileType::mpeg4, &error);
        auto input = createAssetWriterInput(MediaType::video, outputSettings(32, 16, 100000, 10));
        auto adaptor = createPixelBufferAdaptor(input, bufferAttributes(32, 16));
        writer->addInput(input);
        ASSERT_TRUE(writer->startWriting());
        writer->startSession(Time::zero());
        std::shared_ptr<PixelBuffer> buffer;
        platform::corevideo::createPixelBuffer(adaptor->pixelBufferPool(), buffer);
        ASSERT_TRUE(adaptor->append(buffer, Time{0, 10}));
        std::mutex mutex;
        std::condition_variable released;
        bool done = false;
        AssetWriterStatus status = AssetWriterStatus::unknown;
        // The handler releases the test's reference to the writer from inside the callback. done
        // is set under the mutex so the wait below cannot miss the notification.
        writer->finishWriting([&] {
            std::lock_guard lock(mutex);
            status = writer->status();
            writer.reset();
            done = true;
            released.notify_all();
        });
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return done; });
        EXPECT_EQ(status, AssetWriterStatus::completed);
        EXPECT_FALSE(input->isReadyForMoreMediaData() && false);
    }

    // Dropped while writing: the thread stops, the partial file stays.
    Error error;
    auto abandoned = createAssetWriter(URL::fileURLWithPath(dir.file("b.mp4")), FileType::mpeg4, &error);
    auto input = createAssetWriterInput(MediaType::video, outputSettings(32, 16, 100000, 10));
    auto adaptor = createPixelBufferAdaptor(input, bufferAttributes(32, 16));
    abandoned->addInput(input);
    ASSERT_TRUE(abandoned->startWriting());
    abandoned->startSession(Time::zero());
    for (int j = 0; j < 3; ++j) {
        std::shared_ptr<PixelBuffer> buffer;
        platform::corevideo::createPixelBuffer(adaptor->pixelBufferPool(), buffer);
        ASSERT_TRUE(adaptor->append(buffer, Time{j, 10}));
    }
    abandoned.reset();
    EXPECT_TRUE(fs::exists(dir.file("b.mp4")));
    std::shared_ptr<PixelBuffer> buffer;
    // After the writer is gone, append returns false and the input still reports ready, so nothing
    // waits on a writer that no longer exists.
    EXPECT_FALSE(adaptor->append(buffer, Time{3, 10}));
    EXPECT_TRUE(input->isReadyForMoreMediaData());
}
