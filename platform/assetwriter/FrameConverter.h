#pragma once

#include "assetwriter/LibavHandles.h"
#include "corevideo/PixelBuffer.h"
#include "foundation/Error.h"

#include <memory>

namespace platform::assetwriter {

// Converts BGRA pixel buffers into 4:2:0 frames in BT.709 colours at
// limited range, on several threads.
class FrameConverter {
public:
    static std::unique_ptr<FrameConverter> create(int width, int height, int threads, foundation::Error* error);

    // Reads `buffer` (which must have the converter's size) into `frame`, a
    // writable 4:2:0 frame of the same size.
    bool convert(const corevideo::PixelBuffer& buffer, AVFrame* frame, foundation::Error* error);

private:
    explicit FrameConverter(libav::SwsContextPtr context) : context_(std::move(context)) {}

    libav::SwsContextPtr context_;
    libav::FramePtr source_;
};

} // namespace platform::assetwriter
