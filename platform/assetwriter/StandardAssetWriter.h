#pragma once

#include "assetwriter/AssetWriter.h"
#include "assetwriter/WriterCore.h"
#include "foundation/URL.h"

#include <memory>

namespace platform::assetwriter {

// Writes one H.264 video track into an MPEG-4 file.
class StandardAssetWriter final : public AssetWriter {
public:
    // nullptr with `error` saying what and why when the file cannot be created.
    static std::shared_ptr<StandardAssetWriter> create(const foundation::URL& url, FileType fileType,
                                                       foundation::Error* error);
    ~StandardAssetWriter() override;

    bool canAddInput(const std::shared_ptr<AssetWriterInput>& input) const override;
    void addInput(const std::shared_ptr<AssetWriterInput>& input) override;
    bool startWriting() override;
    void startSession(Time sourceTime) override;
    void finishWriting(std::function<void()> completion) override;
    void cancelWriting() override;
    AssetWriterStatus status() const override;
    std::optional<foundation::Error> error() const override;

private:
    explicit StandardAssetWriter(std::shared_ptr<WriterCore> core) : core_(std::move(core)) {}

    std::shared_ptr<WriterCore> core_;
};

} // namespace platform::assetwriter
