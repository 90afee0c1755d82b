// Bad input, end to end: each row is a bundle that calls PlovexVideo.encode through the
// real executable. A row either is rejected with an exact code and message, or writes a
// video that ffprobe reads back; in both cases nothing that should survive is lost.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BundleRunner.h"

namespace e2e {
namespace {

// Messages are compared exactly, so these prefixes must match the module's wording, including the
// arrows and newlines.
const std::string kEncodeFailed = "Calling the 'encode' function has failed\n→ Caused by: Plovex video encode failed: ";
const std::string kConversionFailed =
    "Calling the 'encode' function has failed\n→ Caused by: The 1st argument cannot be cast to type EncodeOptions\n"
    "→ Caused by: ";
// Appended after "Cannot encode a WxH": for Width1 the full expected message is "Cannot encode a
// 1x16 video: H.264 frames must be 2 to 16384 pixels wide and high".
const std::string kSizeRange = " video: H.264 frames must be 2 to 16384 pixels wide and high";

// What sits at $DIR/out.mp4 before the call and what must be true of it after.
enum class Before {
    nothing,
    goodFile,          // a good video, which must survive byte for byte
    directory,         // a directory with a file inside, which must survive untouched
    immutableGoodFile, // a good video nobody may change, not even root; must survive
    readOnlyGoodFile,  // a good video with mode 0444 in a writable directory: replaced
    linkToGoodFile,    // a symbolic link to a good video elsewhere: the link is replaced, its target survives
};

// A row with a non-empty code is a rejection; otherwise width, height and frames describe the
// expected video, and the test branches on code.empty().
struct Row {
    std::string name;
    std::string options; // a JS expression; $DIR stands for the row's directory
    Before before = Before::nothing;
    // A rejected call:
    std::string code;
    std::string message; // $DIR as above
    // Else the video written to $DIR/out.mp4:
    int width = 0;
    int height = 0;
    long frames = 0;
};

// Keeps test listings readable: a row prints as its name.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// The ThreadSanitizer step sets JSC_SIGNAL_FOR_GC (see scripts/test); the engine also
// reads every JSC_ variable as one of its options and names that one as unknown.
std::string withoutEngineOptionNotice(std::string err)
{
    const std::string notice = "ERROR: invalid option: JSC_SIGNAL_FOR_GC=";
    // Drops only a notice at the very start, up to and including its first newline, or everything
    // when there is no newline; any other standard error text stays and fails the empty check.
    if (err.starts_with(notice)) err.erase(0, err.find('\n') == std::string::npos ? err.size() : err.find('\n') + 1);
    return err;
}

std::string expand(std::string text, const std::string& dir)
{
    for (std::size_t at; (at = text.find("$DIR")) != std::string::npos;) text.replace(at, 4, dir);
    return text;
}

// Rejected rows default to an empty output path unless a row asks for something to protect.
Row rejected(std::string name, std::string options, std::string code, std::string message,
             Before before = Before::nothing)
{
    Row row;
    row.name = std::move(name);
    row.options = std::move(options);
    row.code = std::move(code);
    row.message = std::move(message);
    row.before = before;
    return row;
}

Row encodeFailed(std::string name, std::string options, const std::string& detail, Before before = Before::nothing)
{
    return rejected(std::move(name), std::move(options), "ERR_ENCODE_FAILED", kEncodeFailed + detail, before);
}

// Video rows default to a good file already at the output path, so each success also shows an
// existing file is replaced.
Row video(std::string name, std::string options, int width, int height, long frames, Before before = Before::goodFile)
{
    Row row;
    row.name = std::move(name);
    row.options = std::move(options);
    row.before = before; // replaced by the new video
    row.width = width;
    row.height = height;
    row.frames = frames;
    return row;
}

// Options for a frame size: two frames, one placement of the good image.
std::string sized(const std::string& width, const std::string& height, const std::string& more = "")
{
    return "{ outPath: '$DIR/out.mp4', width: " + width + ", height: " + height +
           ", images: ['$DIR/good.png'], frames: [[0, 0, 0, 8, 8, 1], []]" + more + " }";
}

std::string withImages(const std::string& images)
{
    return "{ outPath: '$DIR/out.mp4', width: 32, height: 32, images: " + images + ", frames: [[0, 0, 0, 32, 32, 1]] }";
}

// Rows are grouped by the check that ends them. Rows that fail before writing put a good video at
// the output path, to show it survives unchanged.
std::vector<Row> rows()
{
    return {
        // Images that cannot be read: the call fails before the output is touched.
        encodeFailed("CorruptImage", withImages("['$DIR/corrupt.png']"), "cannot read $DIR/corrupt.png",
                     Before::goodFile),
        encodeFailed("TruncatedImage", withImages("['$DIR/truncated.png']"), "cannot read $DIR/truncated.png",
                     Before::goodFile),
        encodeFailed("ZeroByteImage", withImages("['$DIR/zero.png']"), "cannot read $DIR/zero.png", Before::goodFile),
        encodeFailed("DirectoryAsImage", withImages("['$DIR/folder.png']"), "cannot read $DIR/folder.png",
                     Before::goodFile),
        encodeFailed("DecompressionBombImage", withImages("['$DIR/bomb.png']"), "cannot read $DIR/bomb.png",
                     Before::goodFile),
        encodeFailed("MissingImage", withImages("['$DIR/none.png']"), "cannot read $DIR/none.png", Before::goodFile),
        encodeFailed("ThirdImageBadNamedAsPassed",
                     withImages("['$DIR/good.png', 'file://$DIR/good.png', 'file://$DIR/corrupt.png']"),
                     "cannot read file://$DIR/corrupt.png", Before::goodFile),
        // The record checks: the output is not touched either.
        encodeFailed("NothingToEncode", "{ outPath: '$DIR/out.mp4', width: 0, height: 16, frames: [[]] }",
                     "nothing to encode", Before::goodFile),
        encodeFailed("NoFrames", "{ outPath: '$DIR/out.mp4', width: 16, height: 16, frames: [] }", "nothing to encode",
                     Before::goodFile),
        rejected("FractionalWidth", "{ outPath: '$DIR/out.mp4', width: 1.5, height: 16, frames: [[]] }",
                 "ERR_ARGUMENT_CONVERSION",
                 kConversionFailed +
                     "Cannot cast '1.5' for field 'width' of type Int\n→ Caused by: Cannot convert '1.5' to Int",
                 Before::goodFile),
        rejected("NullOptions", "null", "ERR_ARGUMENT_CONVERSION",
                 kConversionFailed + "Cannot convert 'null' to EncodeOptions", Before::goodFile),
        // Placements of any numbers draw what they can; the video is written.
        video(
            "NonFiniteAndHugePlacements",
            "{ outPath: '$DIR/out.mp4', width: 64, height: 48, images: ['$DIR/good.png'], frames: ["
            "[0, NaN, Infinity, -Infinity, 1e308, 1], [NaN, 0, 0, 64, 48, NaN], [Infinity, 0, 0, 8, 8, 1],"
            "[0, -1e308, 1e308, 1e308, 1e308, -Infinity], [1e308, 0, 0, 1, 1, 1], [-0.5, 1e-300, -0, 1e300, 1e-300, 1],"
            "[0, 3.5, 2.25, -10, -10, 0.5, 0, 0, 0, 2**53, 2**53, 1]] }",
            64, 48, 7),
        // Sizes: the writer's own limits, reported through the encode failure.
        encodeFailed("Width1", sized("1", "16"), "Cannot encode a 1x16" + kSizeRange),
        encodeFailed("Height1", sized("16", "1"), "Cannot encode a 16x1" + kSizeRange),
        encodeFailed("OddSize", sized("17", "16"),
                     "Cannot encode a 17x16 video: H.264 with 4:2:0 colour needs an even frame width and height"),
        video("SmallestSize", sized("2", "2"), 2, 2, 2),
        video("Width16384", sized("16384", "16"), 16384, 16, 2),
        video("Height16384", sized("16", "16384"), 16, 16384, 2),
        encodeFailed("Width16386", sized("16386", "16"), "Cannot encode a 16386x16" + kSizeRange),
        encodeFailed("Height2Pow31", sized("16", "2**31"), "Cannot encode a 16x2147483648" + kSizeRange),
        encodeFailed("Square16384", sized("16384", "16384"),
                     "Cannot encode a 16384x16384 video: H.264 frames hold at most 35651584 pixels"),
        // Frame rates and bit rates.
        encodeFailed("Fps0", sized("16", "16", ", fps: 0"),
                     "Cannot encode with a maximum key-frame interval of 0 frames: it must be 1 to 2147483647"),
        encodeFailed("FpsMinus1", sized("16", "16", ", fps: -1"),
                     "Cannot encode with a maximum key-frame interval of -1 frames: it must be 1 to 2147483647"),
        encodeFailed(
            "Fps2Pow31", sized("16", "16", ", fps: 2**31"),
            "Cannot encode with a maximum key-frame interval of 2147483648 frames: it must be 1 to 2147483647"),
        video("Fps1", sized("16", "16", ", fps: 1"), 16, 16, 2),
        encodeFailed("BitRate0", sized("16", "16", ", bitRate: 0"),
                     "Cannot encode at an average bit rate of 0 bits per second: it must be 1 to 2147483647000"),
        encodeFailed("BitRateMinus1", sized("16", "16", ", bitRate: -1"),
                     "Cannot encode at an average bit rate of -1 bits per second: it must be 1 to 2147483647000"),
        video("BitRate1", sized("16", "16", ", bitRate: 1"), 16, 16, 2),
        // Output paths: only the writer's own error reaches JavaScript.
        rejected("OutputDirectoryMissing", "{ outPath: '$DIR/missing/out.mp4', width: 16, height: 16, frames: [[]] }",
                 "ERR_UNEXPECTED", "Cannot create the file at $DIR/missing/out.mp4: No such file or directory"),
        rejected("OutputIsDirectory", "{ outPath: '$DIR/out.mp4', width: 16, height: 16, frames: [[]] }",
                 "ERR_UNEXPECTED", "Cannot create the file at $DIR/out.mp4: Is a directory", Before::directory),
        rejected("OutputFileImmutable", "{ outPath: 'file://$DIR/out.mp4', width: 16, height: 16, frames: [[]] }",
                 "ERR_UNEXPECTED", "Cannot create the file at $DIR/out.mp4: Operation not permitted",
                 Before::immutableGoodFile),
        video("OutputFileURLReplacesFile", "{ outPath: 'file://$DIR/out.mp4', width: 16, height: 16, frames: [[]] }",
              16, 16, 1),
        video("OutputFileReadOnlyModeIsReplaced", "{ outPath: '$DIR/out.mp4', width: 16, height: 16, frames: [[]] }",
              16, 16, 1, Before::readOnlyGoodFile),
        video("OutputSymlinkIsReplacedTargetSurvives",
              "{ outPath: '$DIR/out.mp4', width: 16, height: 16, frames: [[]] }", 16, 16, 1, Before::linkToGoodFile),
    };
}

class BadInputTest : public testing::TestWithParam<Row> {
protected:
    // Files shared by all rows are built once: a good PNG, a noise PNG whose first half becomes
    // truncated_, and a small MP4 made by ffmpeg whose bytes become goodVideo_.
    static void SetUpTestSuite()
    {
        fixtures_ = new TempDir;
        const fs::path& dir = fixtures_->path();
        makeImage(dir / "good.png", "testsrc2=s=64x64");
        makeImage(dir / "noise.png", "cellauto=s=256x256");
        const std::string noise = readFile(dir / "noise.png");
        // The noise image must be over 2000 bytes, so that half of it is still a sizeable but
        // incomplete PNG.
        ASSERT_GT(noise.size(), 2000u);
        truncated_ = noise.substr(0, noise.size() / 2);
        // A small, good MP4 made by another encoder.
        const auto made = runProcess({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                      "color=c=green:s=32x32:d=0.2", (dir / "good.mp4").string()});
        ASSERT_TRUE(made.succeeded()) << made.err;
        goodVideo_ = readFile(dir / "good.mp4");
        ASSERT_FALSE(goodVideo_.empty());
    }
    static void TearDownTestSuite()
    {
        // Resetting the pointer after the delete means the suite can be set up again in a repeated
        // run without a dangling pointer.
        delete fixtures_;
        fixtures_ = nullptr;
    }

    // Each row gets its own directory with fresh copies of every input, so nothing one row does to
    // an input reaches another row.
    void SetUp() override
    {
        const fs::path& d = dir_.path();
        fs::copy_file(fixtures_->path() / "good.png", d / "good.png");
        writeFile(d / "truncated.png", truncated_);
        // Starts with the 8-byte PNG signature, followed by 300 filler bytes, so it is recognised
        // as a PNG but cannot be decoded.
        writeFile(d / "corrupt.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300, '\x5a'));
        writeFile(d / "zero.png", "");
        fs::create_directory(d / "folder.png");
        writeFile(d / "bomb.png", bombPng());
    }

    void TearDown() override
    {
        // An immutable file cannot be removed even by root, so the flag must be cleared before
        // dir_ is destroyed and its contents deleted.
        if (immutable_) {
            runProcess({"chattr", "-i", (dir_.path() / "out.mp4").string()});
        }
    }

    // A PNG whose header announces 100000 x 100000 pixels, with valid checksums.
    static std::string bombPng()
    {
        return std::string("\x89PNG\r\n\x1a\n", 8) +
               std::string("\x00\x00\x00\x0dIHDR\x00\x01\x86\xa0\x00\x01\x86\xa0\x08\x06\x00\x00\x00\xa8\x52\x0b\xc8",
                           25) +
               std::string("\x00\x00\x00\x0bIDAT\x78\x9c\x63\x60\x40\x05\x00\x00\x10\x00\x01\x39\xbd\x8f\x65", 23) +
               std::string("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12);
    }

    // Sets up what sits at out.mp4 before the call. GTEST_SKIP here only returns from this helper,
    // which is why the test body checks IsSkipped afterwards.
    void prepareOutput(Before before)
    {
        const fs::path out = dir_.path() / "out.mp4";
        switch (before) {
        case Before::nothing:
            break;
        case Before::goodFile:
            writeFile(out, goodVideo_);
            break;
        case Before::directory:
            fs::create_directory(out);
            writeFile(out / "inside.txt", "keep me");
            break;
        case Before::readOnlyGoodFile:
            writeFile(out, goodVideo_);
            // Read-only for everyone while the directory stays writable, so the writer can replace
            // the file but could not write into it in place.
            fs::permissions(out, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            break;
        case Before::linkToGoodFile:
            writeFile(dir_.path() / "target.mp4", goodVideo_);
            // The link points to target.mp4 in the same directory; a video row later checks that
            // the target's bytes did not change.
            fs::create_symlink(dir_.path() / "target.mp4", out);
            break;
        case Before::immutableGoodFile:
            writeFile(out, goodVideo_);
            // Root ignores permission bits, so only chattr +i keeps root from writing; without
            // root, a non-writable file gives a different error than the expected "Operation not
            // permitted".
            if (::geteuid() == 0) {
                if (!runProcess({"chattr", "+i", out.string()}).succeeded()) {
                    GTEST_SKIP() << "chattr +i is not available on " << dir_.path()
                                 << ", and permission bits do not stop root from writing";
                }
                immutable_ = true;
            } else {
                GTEST_SKIP() << "an immutable file needs root; permission bits alone give a different error";
            }
            break;
        }
    }

    TempDir dir_;
    bool immutable_ = false;
    static inline TempDir* fixtures_ = nullptr;
    static inline std::string truncated_;
    static inline std::string goodVideo_;
};

TEST_P(BadInputTest, EndsAsExpectedAndLosesNothing)
{
    const Row& row = GetParam();
    const std::string dir = dir_.path().string();
    prepareOutput(row.before);
    // A skipped row returns here, before the bundle runs, so nothing below reports a failure for
    // it.
    if (IsSkipped()) return;

    // runBundle is given the row's directory and a bundle built from the expanded options.
    const ProcessResult run = runBundle(dir_.path(), encodeBundle({expand(row.options, dir)}));
    // exitStatus is empty when the process ended by a signal, and the message then names that
    // signal.
    ASSERT_TRUE(run.exitStatus) << "ended by signal " << run.signal.value_or(0) << "\n" << run.err;
    EXPECT_EQ(*run.exitStatus, 0) << run.err;
    // Rejections come back as data, not as crashes: standard error must be empty apart from the
    // engine notice, and stdout must hold exactly one JSON line.
    EXPECT_EQ(withoutEngineOptionNotice(run.err), "");
    const auto lines = run.lines();
    ASSERT_EQ(lines.size(), 1u) << run.out << run.err;
    const auto result = nlohmann::json::parse(lines[0]);

    const fs::path out = dir_.path() / "out.mp4";
    // A rejection must carry the exact code and the expanded message, and no "ok" key.
    if (!row.code.empty()) {
        EXPECT_EQ(result.value("code", ""), row.code);
        EXPECT_EQ(result.value("message", ""), expand(row.message, dir));
        EXPECT_FALSE(result.contains("ok"));
    } else {
        ASSERT_TRUE(result.contains("ok")) << lines[0];
        EXPECT_EQ(result["ok"], out.string());
        const auto info = probeVideo(out);
        ASSERT_TRUE(info.readable) << "ffprobe cannot read " << out;
        EXPECT_EQ(info.codec(), "h264");
        EXPECT_EQ(info.width(), row.width);
        EXPECT_EQ(info.height(), row.height);
        EXPECT_EQ(info.frameCount(), row.frames);
        EXPECT_TRUE(decodesCleanly(out));
        // symlink_status does not follow links, so for the link row this shows the link itself was
        // replaced by a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out)));
        if (row.before == Before::linkToGoodFile) {
            EXPECT_TRUE(readFile(dir_.path() / "target.mp4") == goodVideo_) << "the link's target changed";
        }
        return;
    }

    // For a rejected row, whatever sat at the output path must remain: the good video byte for
    // byte, or the directory holding exactly its one file.
    switch (row.before) {
    case Before::goodFile:
    case Before::immutableGoodFile:
        EXPECT_TRUE(readFile(out) == goodVideo_) << "the file at the output path changed";
        break;
    case Before::directory:
        EXPECT_TRUE(fs::is_directory(out));
        EXPECT_EQ(readFile(out / "inside.txt"), "keep me");
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
        break;
    case Before::nothing:
    case Before::readOnlyGoodFile:
    case Before::linkToGoodFile:
        break;
    }
    // The inputs are never changed.
    EXPECT_EQ(readFile(dir_.path() / "truncated.png"), truncated_);
    // These input checks run only for rejected rows, since video rows return earlier.
    EXPECT_TRUE(fs::is_directory(dir_.path() / "folder.png"));
}

// rows() is called once, when the suite is instantiated; the name generator uses Row::name, so row
// names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Rows, BadInputTest, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

} // namespace
} // namespace e2e
