#pragma once

#include "assetwriter/Time.h"
#include "corevideo/PixelBuffer.h"
#include "corevideo/PixelBufferPool.h"

#include <memory>

namespace platform::assetwriter {

// Appends pixel buffers to a video input.
class PixelBufferAdaptor {
public:
    virtual ~PixelBufferAdaptor() = default;

    // Buffers of the adaptor's attributes; none until the writer has started writing.
    virtual std::shared_ptr<corevideo::PixelBufferPool> pixelBufferPool() const = 0;
    // True when the frame was taken; false with the writer's error set otherwise.
    // The buffer is kept by the writer until it has been read.
    virtual bool append(const std::shared_ptr<corevideo::PixelBuffer>& buffer, Time presentationTime) = 0;
};

} // namespace platform::assetwriter
