/*
 * Declares the standard input; media type and settings never change after construction, and one
 * mutex guards the real-time flag, the attached flag and the core link so any thread may query
 * them.
 */
#pragma once

#include "assetwriter/AssetWriterInput.h"
#include "assetwriter/WriterCore.h"

#include <memory>
#include <mutex>

namespace platform::assetwriter {

// The input of the standard writer; it talks to its writer once added to one.
class StandardAssetWriterInput final : public AssetWriterInput {
public:
    StandardAssetWriterInput(MediaType mediaType, foundation::Dictionary outputSettings);

    MediaType mediaType() const override { return mediaType_; }
    const foundation::Dictionary& outputSettings() const override { return outputSettings_; }
    void setExpectsMediaDataInRealTime(bool expects) override;
    bool expectsMediaDataInRealTime() const override;
    bool isReadyForMoreMediaData() const override;
    void markAsFinished() override;

    void attach(const std::shared_ptr<WriterCore>& core);
    std::shared_ptr<WriterCore> core() const;
    bool isAttached() const;

private:
    const MediaType mediaType_;
    const foundation::Dictionary outputSettings_;
    // Guards expectsRealTime_, attached_ and core_; the const getters lock it too, so it must be
    // mutable.
    mutable std::mutex mutex_;
    bool expectsRealTime_ = false;
    // Needed beside core_ because an expired weak pointer cannot tell "never attached" from
    // "writer gone".
    bool attached_ = false;
    // Weak so an input held by the caller does not keep the writer core alive.
    std::weak_ptr<WriterCore> core_;
};

} // namespace platform::assetwriter
