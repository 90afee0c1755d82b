#pragma once

#include "assetwriter/MediaTypes.h"
#include "foundation/Dictionary.h"

namespace platform::assetwriter {

// One track's input of an asset writer.
class AssetWriterInput {
public:
    virtual ~AssetWriterInput() = default;

    virtual MediaType mediaType() const = 0;
    virtual const foundation::Dictionary& outputSettings() const = 0;
    virtual void setExpectsMediaDataInRealTime(bool expects) = 0;
    virtual bool expectsMediaDataInRealTime() const = 0;
    // True when the input takes another sample now. Also true once the writer
    // can take nothing more (failed, cancelled, finished), so that the next
    // append reports why instead of the caller waiting forever.
    virtual bool isReadyForMoreMediaData() const = 0;
    virtual void markAsFinished() = 0;
};

} // namespace platform::assetwriter
