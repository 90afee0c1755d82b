/*
 * Declares the adaptor that draws frames from a lazily made pool and appends them through the
 * writer core of its input.
 */
#pragma once

#include "assetwriter/PixelBufferAdaptor.h"
#include "assetwriter/StandardAssetWriterInput.h"
#include "foundation/Dictionary.h"

#include <memory>
#include <mutex>

namespace platform::assetwriter {

class StandardPixelBufferAdaptor final : public PixelBufferAdaptor {
public:
    StandardPixelBufferAdaptor(std::shared_ptr<AssetWriterInput> input, foundation::Dictionary attributes);

    std::shared_ptr<corevideo::PixelBufferPool> pixelBufferPool() const override;
    bool append(const std::shared_ptr<corevideo::PixelBuffer>& buffer, Time presentationTime) override;

private:
    std::shared_ptr<WriterCore> core() const;

    const std::shared_ptr<AssetWriterInput> input_;
    const foundation::Dictionary attributes_;
    mutable std::mutex mutex_;
    // Made once inside the const pool getter, under mutex_, so the first caller's sizes fix it.
    mutable std::shared_ptr<corevideo::PixelBufferPool> pool_;
};

} // namespace platform::assetwriter
