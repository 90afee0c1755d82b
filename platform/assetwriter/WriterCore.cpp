/*
 * Runs one video file write: producers call append, which checks each frame and queues it, and one
 * worker thread encodes queued frames with the mutex released. The queue holds at most
 * queueCapacity frames, and append blocks while it is full. finish queues completion handlers; the
 * worker finalizes the file once, then runs them. Calls must come in order: settings,
 * startWriting, startSession, appends, then finish; status moves from unknown to writing, then to
 * completed, failed or cancelled.
 */
#include "assetwriter/WriterCore.h"

#include "assetwriter/SettingsKeys.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <cerrno>
#include <string>
#include <utility>

namespace platform::assetwriter {
namespace {

foundation::Error writerError(int code, std::string description)
{
    return foundation::Error(assetWriterErrorDomain, code, std::move(description));
}

std::string timeText(Time time) { return std::to_string(time.value) + "/" + std::to_string(time.timescale); }

} // namespace

WriterCore::WriterCore(std::string path, std::unique_ptr<VideoFileEncoder> encoder)
    : path_(std::move(path)), encoder_(std::move(encoder))
{
}

// The worker lambda holds a reference, so the last release can happen on the worker itself, where
// joining would throw; that case detaches.
WriterCore::~WriterCore()
{
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
}

// hasInput_ is set even for empty settings, so a second input is refused and startWriting then
// fails instead of starting.
void WriterCore::setVideoSettings(std::optional<VideoSettings> settings)
{
    std::lock_guard lock(mutex_);
    hasInput_ = true;
    settings_ = std::move(settings);
}

bool WriterCore::hasInput() const
{
    std::lock_guard lock(mutex_);
    return hasInput_;
}

// Keeps the first error, leaves completed and cancelled as they are, and wakes producers blocked
// in append so they see the status change and return false.
bool WriterCore::failLocked(foundation::Error error)
{
    if (!error_) error_ = std::move(error);
    if (status_ == AssetWriterStatus::writing || status_ == AssetWriterStatus::unknown) {
        status_ = AssetWriterStatus::failed;
    }
    queue_.clear();
    space_.notify_all();
    return false;
}

bool WriterCore::startWriting()
{
    std::lock_guard lock(mutex_);
    // A second call returns false without touching the error or status.
    if (status_ != AssetWriterStatus::unknown) return false;
    if (!hasInput_ || !settings_) {
        return failLocked(writerError(EINVAL, "Cannot start writing " + path_ + ": the writer has no video input"));
    }
    if (auto reason = settings_->unsupportedReason()) return failLocked(std::move(*reason));
    status_ = AssetWriterStatus::writing;
    startedWriting_ = true;
    startThreadLocked();
    return true;
}

void WriterCore::startSession(Time sourceTime)
{
    std::lock_guard lock(mutex_);
    // The first valid start time wins; later calls and calls outside writing are ignored.
    if (status_ != AssetWriterStatus::writing || sessionStart_) return;
    if (!sourceTime.isValid()) {
        failLocked(writerError(EINVAL, "Cannot start a session at the invalid time " + timeText(sourceTime)));
        return;
    }
    sessionStart_ = sourceTime;
}

bool WriterCore::checkFrameLocked(const corevideo::PixelBuffer* buffer, Time time, std::int64_t& pts)
{
    if (!buffer) return failLocked(writerError(EINVAL, "Cannot append a frame without a pixel buffer"));
    const auto width = static_cast<std::int64_t>(buffer->width());
    const auto height = static_cast<std::int64_t>(buffer->height());
    if (buffer->pixelFormatType() != corevideo::pixelFormat32BGRA || width != settings_->width ||
        height != settings_->height) {
        return failLocked(writerError(
            EINVAL, "Cannot append a " + std::to_string(width) + "x" + std::to_string(height) + " pixel buffer to a " +
                        std::to_string(settings_->width) + "x" + std::to_string(settings_->height) + " BGRA video"));
    }
    if (!time.isValid()) {
        return failLocked(writerError(EINVAL, "Cannot append a frame at the invalid time " + timeText(time)));
    }
    // The first frame's timescale becomes the encoder's time base for the whole file, and the
    // session start is rescaled to it; a start of 1000/1000 with a first frame in 1/600 gives a
    // session start pts of 600.
    if (timescale_ == 0) {
        timescale_ = time.timescale;
        sessionStartPts_ =
            av_rescale_q(sessionStart_->value, AVRational{1, sessionStart_->timescale}, AVRational{1, timescale_});
    }
    // A frame in another timescale is rounded to the nearest unit: 1/1000 and 2/1000 both become 1
    // in 1/600, so the second is rejected as not increasing.
    const std::int64_t scaled = av_rescale_q(time.value, AVRational{1, time.timescale}, AVRational{1, timescale_});
    // The overflow check catches times whose difference would not fit in 64 bits.
    if (__builtin_sub_overflow(scaled, sessionStartPts_, &pts) || pts < 0) {
        return failLocked(writerError(EINVAL, "Cannot append a frame at " + timeText(time) +
                                                  ": it is before the session start " + timeText(*sessionStart_)));
    }
    if (lastPts_ && pts <= *lastPts_) {
        return failLocked(
            writerError(EINVAL, "Cannot append a frame at " + timeText(time) + ": frame times must increase"));
    }
    return true;
}

bool WriterCore::append(std::shared_ptr<corevideo::PixelBuffer> buffer, Time time)
{
    std::unique_lock lock(mutex_);
    // Outside writing, the first error is recorded but the status stays as it is.
    if (status_ != AssetWriterStatus::writing) {
        if (!error_) error_ = writerError(EINVAL, "Cannot append a frame to " + path_ + ": the writer is not writing");
        return false;
    }
    if (inputFinished_ || finishRequested_) {
        return failLocked(writerError(EINVAL, "Cannot append a frame after the input was marked as finished"));
    }
    if (!sessionStart_) return failLocked(writerError(EINVAL, "Cannot append a frame before the session has started"));
    std::int64_t pts = 0;
    if (!checkFrameLocked(buffer.get(), time, pts)) return false;
    // The encoder opens on the first frame because its time base comes from that frame; it opens
    // while the mutex is held.
    if (!encoder_->started()) {
        foundation::Error error;
        if (!encoder_->start(*settings_, timescale_, &error)) return failLocked(std::move(error));
    }
    space_.wait(lock, [&] { return queue_.size() < queueCapacity || status_ != AssetWriterStatus::writing; });
    // Fail, cancel and shutDown wake this wait, so it must be checked again before queuing.
    if (status_ != AssetWriterStatus::writing) return false;
    queue_.push_back(Item{std::move(buffer), pts});
    lastPts_ = pts;
    work_.notify_one();
    return true;
}

bool WriterCore::isReadyForMoreMediaData() const
{
    std::lock_guard lock(mutex_);
    // Also true when appending cannot succeed, so a caller waiting for readiness is not stuck;
    // otherwise true only while the queue has room.
    return status_ != AssetWriterStatus::writing || inputFinished_ || finishRequested_ || queue_.size() < queueCapacity;
}

void WriterCore::markInputFinished()
{
    std::lock_guard lock(mutex_);
    inputFinished_ = true;
}

void WriterCore::finish(std::function<void()> completion)
{
    std::lock_guard lock(mutex_);
    finishRequested_ = true;
    // An empty handler is queued when none is given, because run finalizes only when completions_
    // is non-empty.
    if (completion)
        completions_.push_back(std::move(completion));
    else
        completions_.push_back([] {});
    // Starts the worker even when startWriting never did, so the handler still runs and finalize
    // reports the error.
    if (!thread_.joinable()) startThreadLocked();
    work_.notify_one();
}

void WriterCore::cancel()
{
    std::lock_guard lock(mutex_);
    if (status_ == AssetWriterStatus::writing || status_ == AssetWriterStatus::unknown) {
        status_ = AssetWriterStatus::cancelled;
    }
    queue_.clear();
    space_.notify_all();
    work_.notify_one();
}

void WriterCore::shutDown()
{
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
        // With finish requested, writing is left alone: run drains the queue and finalizes before
        // it looks at stopRequested_.
        if (status_ == AssetWriterStatus::writing && !finishRequested_) {
            status_ = AssetWriterStatus::cancelled;
            queue_.clear();
        }
        work_.notify_one();
        space_.notify_all();
    }
    if (thread_.joinable()) {
        // Joining from the worker, as when the writer is destroyed inside a completion handler,
        // would throw, so that case detaches.
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
}

AssetWriterStatus WriterCore::status() const
{
    std::lock_guard lock(mutex_);
    return status_;
}

std::optional<foundation::Error> WriterCore::error() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

bool WriterCore::hasStartedWriting() const
{
    std::lock_guard lock(mutex_);
    return startedWriting_;
}

void WriterCore::startThreadLocked()
{
    // The thread keeps the core alive, so the writer object may go from inside a completion handler.
    thread_ = std::thread([self = shared_from_this()] { self->run(); });
}

void WriterCore::run()
{
    std::unique_lock lock(mutex_);
    bool finalized = false;
    for (;;) {
        work_.wait(lock, [&] { return stopRequested_ || !queue_.empty() || !completions_.empty(); });
        // Frames are encoded one at a time with the mutex released, so producers can queue the
        // next frames while one is being encoded.
        if (!queue_.empty() && status_ == AssetWriterStatus::writing) {
            Item item = std::move(queue_.front());
            queue_.pop_front();
            space_.notify_all();
            lock.unlock();
            foundation::Error error;
            const bool encoded = encoder_->encode(std::move(item.buffer), item.pts, &error);
            lock.lock();
            if (!encoded) failLocked(std::move(error));
            continue;
        }
        // Frames left after a failure or cancel are dropped here.
        queue_.clear();
        if (!completions_.empty() && finishRequested_) {
            // finalized keeps the file from being finished twice when finish is called again;
            // later handlers still run.
            if (!finalized) {
                finalize(lock);
                finalized = true;
            }
            // Handlers run outside the lock so they may call back into the writer.
            auto completions = std::move(completions_);
            completions_.clear();
            lock.unlock();
            for (auto& completion : completions) completion();
            lock.lock();
            continue;
        }
        if (stopRequested_) return;
    }
}

void WriterCore::finalize(std::unique_lock<std::mutex>& lock)
{
    if (status_ == AssetWriterStatus::unknown) {
        failLocked(writerError(EINVAL, "Cannot finish writing " + path_ + ": writing has not started"));
        return;
    }
    // After a fail or cancel nothing more is written, and the queued handlers still run.
    if (status_ != AssetWriterStatus::writing) return;
    // An encoder that never started means no header was written, so there is no file to finish.
    if (!encoder_->started()) {
        failLocked(writerError(EINVAL, "Cannot finish the file at " + path_ + ": no frames were appended"));
        return;
    }
    lock.unlock();
    foundation::Error error;
    const bool finished = encoder_->finish(&error);
    lock.lock();
    // A cancel during the encoder's finish keeps the cancelled status, even though the file has
    // been finalized.
    if (status_ != AssetWriterStatus::writing) return;
    if (finished) {
        status_ = AssetWriterStatus::completed;
    } else {
        failLocked(std::move(error));
    }
}

} // namespace platform::assetwriter
