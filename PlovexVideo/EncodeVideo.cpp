/*
 * Encodes a video from still images. It loads every image on several threads and builds a schedule
 * of when and how large each is drawn. It then opens an MPEG-4 asset writer with an H.264 input
 * and a pixel-buffer adaptor. Each frame waits for the input, takes a buffer from the adaptor's
 * pool, composes the frame into it under a base-address lock, and appends it at time j over fps.
 * At the end it releases images and schedule, finishes the writer while blocking on a semaphore,
 * and returns the output path or throws.
 */
#include "PlovexVideo/EncodeVideo.h"

#include "PlovexVideo/ComposeFrame.h"
#include "PlovexVideo/EncodeFailedException.h"
#include "assetwriter/PixelBufferAdaptor.h"
#include "assetwriter/SettingsKeys.h"
#include "assetwriter/Time.h"
#include "corevideo/PixelBuffer.h"
#include "corevideo/PixelBufferPool.h"
#include "dispatch/Sleep.h"
#include "foundation/Dictionary.h"
#include "foundation/ErrorException.h"
#include "foundation/FileManager.h"
#include "graphics/Bitmap.h"
#include "graphics/BitmapCache.h"
#include "graphics/BitmapSchedule.h"
#include "graphics/ColorSpace.h"
#include "imageio/Image.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace plovex {
namespace {

namespace aw = platform::assetwriter;
namespace cv = platform::corevideo;
using platform::foundation::Dictionary;
using platform::foundation::URL;
using Bitmaps = std::vector<std::shared_ptr<const platform::graphics::Bitmap>>;

constexpr char fileScheme[] = "file://";

std::string withoutFileScheme(const std::string& path)
{
    return path.starts_with(fileScheme) ? path.substr(sizeof fileScheme - 1) : path;
}

// Decodes the entries on a few threads, since large photos take a while each. The outcome is
// that of loading them one after another: the first entry that cannot be read, in list order,
// is the one reported, and entries after a known failure are not started.
Bitmaps loadImages(const std::vector<std::string>& entries)
{
    const std::size_t count = entries.size();
    Bitmaps bitmaps(count);
    std::vector<std::exception_ptr> exceptions(count);
    std::atomic<std::size_t> next{0};
    // A value of count means no failure yet; it only ever moves down.
    std::atomic<std::size_t> firstFailure{count};
    const auto work = [&] {
        // Each worker claims the next index atomically, so every entry is taken by exactly one
        // thread.
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            // Entries past the lowest known failure cannot change the outcome. Entries before it
            // still load, since one of them may fail earlier in the list.
            if (i > firstFailure.load()) continue;
            try {
                const auto image = platform::imageio::Image::fromFile(withoutFileScheme(entries[i]));
                // A file that gives no image, or an image with no bitmap, counts as a failure too.
                bitmaps[i] = image ? image->bitmap() : nullptr;
            } catch (...) {
                exceptions[i] = std::current_exception();
            }
            if (!bitmaps[i]) {
                // Lowers firstFailure to i only when i is smaller. A failed exchange reloads seen,
                // so failures at 5 and then 2 leave 2.
                std::size_t seen = firstFailure.load();
                while (i < seen && !firstFailure.compare_exchange_weak(seen, i)) {}
            }
        }
    };
    {
        // One worker is the calling thread. With 8 cores and 20 images this gives 7 helpers; with
        // 1 image, 0 helpers. With no images, the subtraction is 0 and cannot wrap. The clamp
        // keeps a zero from hardware_concurrency at 1.
        const std::size_t helpers =
            std::min<std::size_t>(count, std::clamp(std::thread::hardware_concurrency(), 1u, 8u)) - (count > 0);
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < helpers; ++t) {
            try {
                threads.emplace_back(work);
            } catch (const std::system_error&) {
                break; // fewer threads only means slower loading
            }
        }
        // The calling thread works as well; the jthreads join when this block ends, before any
        // result is read.
        work();
    }
    // Scanned in list order, so the earliest failing entry decides. A decoding exception is
    // rethrown as it was; an entry with no bitmap becomes a "cannot read" error.
    for (std::size_t i = 0; i < count; ++i) {
        if (exceptions[i]) std::rethrow_exception(exceptions[i]);
        if (!bitmaps[i]) throwEncodeFailed("cannot read " + entries[i], 44);
    }
    return bitmaps;
}

// When and how large each image is drawn, by composeFrame's rules: a hint that lets the image
// layer decode photos ahead of the frames that need them and release them after.
std::vector<platform::graphics::BitmapSchedule::Drawing> drawings(const Bitmaps& images,
                                                                  const std::vector<std::vector<double>>& frames)
{
    std::vector<platform::graphics::BitmapSchedule::Drawing> result;
    for (std::size_t j = 0; j < frames.size(); ++j) {
        for (const Placement& p : readPlacements(frames[j], images.size())) {
            // Placements with zero alpha are left out of the hint.
            if (p.alpha > 0) {
                result.push_back({images[p.image], j, p.w, p.h});
            }
        }
    }
    return result;
}

Dictionary outputSettings(const EncodeOptions& options)
{
    Dictionary compression;
    compression.set(aw::videoAverageBitRateKey, options.bitRate());
    // A key frame at least every fps frames; for example every 30 frames at 30 fps.
    compression.set(aw::videoMaxKeyFrameIntervalKey, options.fps());
    compression.set(aw::videoProfileLevelKey, std::string(aw::videoProfileLevelH264HighAutoLevel));
    Dictionary settings;
    settings.set(aw::videoCodecKey, std::string(aw::videoCodecTypeH264));
    settings.set(aw::videoWidthKey, options.width());
    settings.set(aw::videoHeightKey, options.height());
    settings.set(aw::videoCompressionPropertiesKey, std::move(compression));
    return settings;
}

Dictionary pixelBufferAttributes(const EncodeOptions& options)
{
    Dictionary attributes;
    // The same 32-bit BGRA format that fitsFrame checks for and that composeFrame draws.
    attributes.set(aw::pixelBufferPixelFormatTypeKey, std::int64_t{cv::pixelFormat32BGRA});
    attributes.set(aw::pixelBufferWidthKey, options.width());
    attributes.set(aw::pixelBufferHeightKey, options.height());
    return attributes;
}

std::string writerErrorDescription(const aw::AssetWriter& writer, std::string otherwise)
{
    const auto error = writer.error();
    return error ? error->localizedDescription() : std::move(otherwise);
}

// A frame rate that is no valid timescale gives an invalid time, which the writer refuses.
std::int32_t timescaleFor(std::int64_t fps)
{
    // Example: fps 0, or fps 3,000,000,000, gives 0.
    return fps >= 1 && fps <= std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t>(fps) : 0;
}

// Holds a buffer's base address locked; unlocks at the latest when it goes.
class BaseAddressLock {
public:
    explicit BaseAddressLock(cv::PixelBuffer& buffer) : buffer_(&buffer)
    {
        buffer_->lockBaseAddress(cv::lockFlagsNone);
    }
    ~BaseAddressLock() { unlock(); }
    BaseAddressLock(const BaseAddressLock&) = delete;
    BaseAddressLock& operator=(const BaseAddressLock&) = delete;

    void unlock()
    {
        // Clearing the pointer makes a second call, including the destructor's, do nothing.
        if (buffer_) buffer_->unlockBaseAddress(cv::lockFlagsNone);
        buffer_ = nullptr;
    }

private:
    cv::PixelBuffer* buffer_;
};

// Whether the buffer can hold a frame of the given size; a smaller one is never drawn into.
bool fitsFrame(const cv::PixelBuffer& buffer, std::int64_t width, std::int64_t height)
{
    // The last test makes each row hold width four-byte pixels; width 1920 needs at least 7680
    // bytes per row. The casts are exact because width and height are at least 1 here.
    return buffer.pixelFormatType() == cv::pixelFormat32BGRA && static_cast<std::uint64_t>(width) <= buffer.width() &&
           static_cast<std::uint64_t>(height) <= buffer.height() &&
           static_cast<std::uint64_t>(width) <= buffer.bytesPerRow() / 4;
}

} // namespace

std::shared_ptr<aw::AssetWriter> makeAssetWriter(const URL& url, aw::FileType fileType,
                                                 const aw::AssetWriterFactory& factory)
{
    platform::foundation::Error error;
    auto writer = factory.makeWriter(url, fileType, &error);
    if (!writer) throw platform::foundation::ErrorException(std::move(error));
    return writer;
}

std::function<void()> signalFinished(std::shared_ptr<platform::dispatch::Semaphore> semaphore)
{
    // The handler owns a share of the semaphore, so the semaphore lives as long as the handler
    // does.
    return [semaphore = std::move(semaphore)] { semaphore->signal(); };
}

std::string encodeVideo(const EncodeOptions& options)
{
    return encodeVideo(options, aw::AssetWriterFactory::standard());
}

std::string encodeVideo(const EncodeOptions& options, const aw::AssetWriterFactory& factory)
{
    const std::int64_t width = options.width();
    const std::int64_t height = options.height();
    const auto& frames = options.frames();
    // Checked before any image is loaded or any file removed.
    if (width < 1 || height < 1 || frames.empty()) throwEncodeFailed("nothing to encode", 39);

    Bitmaps images = loadImages(options.images());
    auto schedule = std::make_unique<platform::graphics::BitmapSchedule>(drawings(images, frames));

    // Only a file or a link is ever removed here, never a directory.
    const URL outputURL = URL::fileURLWithPath(withoutFileScheme(options.outPath()));
    // Whatever was at the path goes before the writer is made; the outcome of the removal is not
    // checked.
    platform::foundation::FileManager::defaultManager().removeItemAtURL(outputURL);

    const auto writer = makeAssetWriter(outputURL, aw::FileType::mpeg4, factory);
    const auto input = factory.makeInput(aw::MediaType::video, outputSettings(options));
    // Frames are produced as fast as they can be drawn, not live.
    input->setExpectsMediaDataInRealTime(false);
    const auto adaptor = factory.makeAdaptor(input, pixelBufferAttributes(options));

    // The input must be added before writing starts; a refusal is reported with its own message.
    if (!writer->canAddInput(input)) throwEncodeFailed("writer rejected the video input", 78);
    writer->addInput(input);
    if (!writer->startWriting()) throwEncodeFailed(writerErrorDescription(*writer, "cannot start writing"), 82);

    // The session starts at zero, so frame j shows at j over fps seconds.
    writer->startSession(aw::Time::zero());
    const auto colorSpace = platform::graphics::ColorSpace::createDeviceRGB();
    const std::int32_t timescale = timescaleFor(options.fps());

    // Each pass polls every millisecond until the input accepts data, then advances the schedule
    // so frame j's images are ready before it is drawn.
    for (std::size_t j = 0; j < frames.size(); ++j) {
        while (!input->isReadyForMoreMediaData()) platform::dispatch::sleepMicroseconds(1000);
        schedule->advanceTo(j);

        // The pool is fetched per frame, after writing has started.
        const auto pool = adaptor->pixelBufferPool();
        if (!pool) throwEncodeFailed("no pixel buffer pool", 97);
        std::shared_ptr<cv::PixelBuffer> buffer;
        if (cv::createPixelBuffer(pool, buffer) != cv::returnSuccess || !buffer) {
            throwEncodeFailed("cannot allocate a pixel buffer", 102);
        }

        BaseAddressLock lock(*buffer);
        void* base = buffer->baseAddress();
        const std::size_t bytesPerRow = buffer->bytesPerRow();
        std::unique_ptr<platform::graphics::BitmapContext> context;
        // A null base address or a buffer too small for the frame counts as noContext, and nothing
        // is drawn.
        const ComposeResult composed =
            base && fitsFrame(*buffer, width, height)
                ? composeFrame(base, bytesPerRow, width, height, colorSpace, images, frames[j], context)
                : ComposeResult{ComposeResult::Status::noContext};
        // Unlocked before appending; on any throw, the lock's destructor unlocks instead.
        lock.unlock();
        if (composed.status == ComposeResult::Status::noContext) {
            throwEncodeFailed("cannot draw into the pixel buffer", 116);
        }
        // A photo that can no longer be read as it was loaded (changed, gone, or memory short even
        // after a second try) fails the call rather than leaving its placement empty.
        if (composed.status == ComposeResult::Status::imageUnavailable) {
            throwEncodeFailed("cannot read " + options.images()[composed.image], 44);
        }

        // Example: at 30 fps, frame 45 is stamped 45/30 = 1.5 s.
        const aw::Time time{static_cast<std::int64_t>(j), timescale};
        if (!adaptor->append(buffer, time)) {
            throwEncodeFailed(writerErrorDescription(*writer, "cannot append frame " + std::to_string(j)), 146);
        }
    }

    // Schedule and images are released before the wait for finishing.
    schedule.reset();
    images.clear();
    input->markAsFinished();
    const auto semaphore = std::make_shared<platform::dispatch::Semaphore>(0);
    writer->finishWriting(signalFinished(semaphore));
    // Blocks the calling thread until the finish handler signals.
    semaphore->wait();

    // Only a completed status counts as success; any other status throws with the writer's error
    // if it has one.
    if (writer->status() == aw::AssetWriterStatus::completed) return outputURL.path();
    throwEncodeFailed(writerErrorDescription(*writer, "writer did not finish"), 158);
}

} // namespace plovex
