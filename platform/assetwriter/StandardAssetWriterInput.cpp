/*
 * Keeps an input's fixed media type and settings, a real-time flag, and a weak link to the
 * WriterCore set by attach. Until it is attached, or once the core is gone, it reports ready and
 * markAsFinished does nothing.
 */
#include "assetwriter/StandardAssetWriterInput.h"

#include <utility>

namespace platform::assetwriter {

StandardAssetWriterInput::StandardAssetWriterInput(MediaType mediaType, foundation::Dictionary outputSettings)
    : mediaType_(mediaType), outputSettings_(std::move(outputSettings))
{
}

void StandardAssetWriterInput::setExpectsMediaDataInRealTime(bool expects)
{
    std::lock_guard lock(mutex_);
    expectsRealTime_ = expects;
}

bool StandardAssetWriterInput::expectsMediaDataInRealTime() const
{
    std::lock_guard lock(mutex_);
    return expectsRealTime_;
}

bool StandardAssetWriterInput::isReadyForMoreMediaData() const
{
    const auto writer = core();
    // With no live core this reports ready, so a caller polling it is not held up.
    return !writer || writer->isReadyForMoreMediaData();
}

void StandardAssetWriterInput::markAsFinished()
{
    if (const auto writer = core()) writer->markInputFinished();
}

// attached_ stays true even after the core expires, so canAddInput never accepts this input a
// second time.
void StandardAssetWriterInput::attach(const std::shared_ptr<WriterCore>& core)
{
    std::lock_guard lock(mutex_);
    attached_ = true;
    core_ = core;
}

std::shared_ptr<WriterCore> StandardAssetWriterInput::core() const
{
    std::lock_guard lock(mutex_);
    return core_.lock();
}

bool StandardAssetWriterInput::isAttached() const
{
    std::lock_guard lock(mutex_);
    return attached_;
}

} // namespace platform::assetwriter
