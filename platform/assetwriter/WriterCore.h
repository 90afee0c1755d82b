#pragma once

#include "assetwriter/MediaTypes.h"
#include "assetwriter/Time.h"
#include "assetwriter/VideoFileEncoder.h"
#include "assetwriter/VideoSettings.h"
#include "corevideo/PixelBuffer.h"
#include "foundation/Error.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform::assetwriter {

// The state a writer shares with its input and adaptor, and the writer's own
// thread, which converts, encodes and writes the appended frames behind a
// small bounded queue.
class WriterCore : public std::enable_shared_from_this<WriterCore> {
public:
    // Frames waiting for the writer's thread; the caller draws the next one meanwhile.
    static constexpr std::size_t queueCapacity = 2;

    WriterCore(std::string path, std::unique_ptr<VideoFileEncoder> encoder);
    ~WriterCore();
    WriterCore(const WriterCore&) = delete;
    WriterCore& operator=(const WriterCore&) = delete;

    void setVideoSettings(std::optional<VideoSettings> settings);
    bool hasInput() const;
    bool startWriting();
    void startSession(Time sourceTime);
    bool append(std::shared_ptr<corevideo::PixelBuffer> buffer, Time time);
    bool isReadyForMoreMediaData() const;
    void markInputFinished();
    void finish(std::function<void()> completion);
    void cancel();
    // Called when the writer object goes: stops writing unless finishing, and
    // waits for the thread (unless called on it).
    void shutDown();

    AssetWriterStatus status() const;
    std::optional<foundation::Error> error() const;
    bool hasStartedWriting() const;

private:
    struct Item {
        std::shared_ptr<corevideo::PixelBuffer> buffer;
        std::int64_t pts;
    };

    bool failLocked(foundation::Error error);
    bool checkFrameLocked(const corevideo::PixelBuffer* buffer, Time time, std::int64_t& pts);
    void startThreadLocked();
    void run();
    void finalize(std::unique_lock<std::mutex>& lock);

    const std::string path_;
    mutable std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable space_;
    std::unique_ptr<VideoFileEncoder> encoder_;
    bool hasInput_ = false;
    std::optional<VideoSettings> settings_;
    AssetWriterStatus status_ = AssetWriterStatus::unknown;
    std::optional<foundation::Error> error_;
    bool startedWriting_ = false;
    std::optional<Time> sessionStart_;
    std::int64_t sessionStartPts_ = 0;
    std::int32_t timescale_ = 0;
    std::optional<std::int64_t> lastPts_;
    std::deque<Item> queue_;
    bool inputFinished_ = false;
    bool finishRequested_ = false;
    bool stopRequested_ = false;
    std::vector<std::function<void()>> completions_;
    std::thread thread_;
};

} // namespace platform::assetwriter
