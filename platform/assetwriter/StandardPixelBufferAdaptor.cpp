/*
 * Hands out a pixel-buffer pool and appends frames by reaching the WriterCore through the input it
 * was built with. The pool is made once, on the first request after writing has started, with its
 * size taken from the attributes or else the input's settings. Append passes frames straight to
 * the core.
 */
#include "assetwriter/StandardPixelBufferAdaptor.h"

#include "assetwriter/SettingsKeys.h"

#include <utility>

namespace platform::assetwriter {

StandardPixelBufferAdaptor::StandardPixelBufferAdaptor(std::shared_ptr<AssetWriterInput> input,
                                                       foundation::Dictionary attributes)
    : input_(std::move(input)), attributes_(std::move(attributes))
{
}

// An input of any other type has no core, so the pool stays null and append returns false.
std::shared_ptr<WriterCore> StandardPixelBufferAdaptor::core() const
{
    const auto* input = dynamic_cast<const StandardAssetWriterInput*>(input_.get());
    return input ? input->core() : nullptr;
}

std::shared_ptr<corevideo::PixelBufferPool> StandardPixelBufferAdaptor::pixelBufferPool() const
{
    const auto writer = core();
    // Nothing is cached on this path or on a rejected size below, so a later call after
    // startWriting can still build the pool.
    if (!writer || !writer->hasStartedWriting()) return nullptr;
    std::lock_guard lock(mutex_);
    if (!pool_) {
        // Missing sizes follow the input's output settings.
        const auto& settings = input_->outputSettings();
        const auto format = attributes_.integer(pixelBufferPixelFormatTypeKey).value_or(corevideo::pixelFormat32BGRA);
        // For example, empty attributes and settings of 1280 by 720 give a 1280x720 BGRA pool; a
        // zero or missing size gives no pool.
        const auto width =
            attributes_.integer(pixelBufferWidthKey).value_or(settings.integer(videoWidthKey).value_or(0));
        const auto height =
            attributes_.integer(pixelBufferHeightKey).value_or(settings.integer(videoHeightKey).value_or(0));
        // Only BGRA is produced, matching what WriterCore accepts in a frame.
        if (format != corevideo::pixelFormat32BGRA || width < 1 || height < 1 || width > VideoSettings::maximumSide ||
            height > VideoSettings::maximumSide) {
            return nullptr;
        }
        // Room for the frame being drawn, the queued ones and the one being converted.
        pool_ = corevideo::PixelBufferPool::create(static_cast<std::size_t>(width), static_cast<std::size_t>(height),
                                                   corevideo::pixelFormat32BGRA, WriterCore::queueCapacity + 2);
    }
    return pool_;
}

bool StandardPixelBufferAdaptor::append(const std::shared_ptr<corevideo::PixelBuffer>& buffer, Time presentationTime)
{
    const auto writer = core();
    return writer && writer->append(buffer, presentationTime);
}

} // namespace platform::assetwriter
