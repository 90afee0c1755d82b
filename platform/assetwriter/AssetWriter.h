#pragma once

#include "assetwriter/AssetWriterInput.h"
#include "assetwriter/MediaTypes.h"
#include "assetwriter/Time.h"
#include "foundation/Error.h"

#include <functional>
#include <memory>
#include <optional>

namespace platform::assetwriter {

// Writes media samples into one file.
class AssetWriter {
public:
    virtual ~AssetWriter() = default;

    virtual bool canAddInput(const std::shared_ptr<AssetWriterInput>& input) const = 0;
    virtual void addInput(const std::shared_ptr<AssetWriterInput>& input) = 0;
    // True when writing has started; false with error() telling why otherwise.
    virtual bool startWriting() = 0;
    virtual void startSession(Time sourceTime) = 0;
    // Ends the file; `completion` is called once, on a thread of the writer's
    // own, when finishing has ended well or badly.
    virtual void finishWriting(std::function<void()> completion) = 0;
    // Stops writing and leaves the file as far as it got.
    virtual void cancelWriting() = 0;
    virtual AssetWriterStatus status() const = 0;
    virtual std::optional<foundation::Error> error() const = 0;
};

} // namespace platform::assetwriter
