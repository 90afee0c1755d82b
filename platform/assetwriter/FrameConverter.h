#pragma once

#include "assetwriter/LibavHandles.h"
#include "corevideo/PixelBuffer.h"
#include "foundation/Error.h"

#include <memory>

namespace platform::assetwriter {

// Converts BGRA pixel buffers into 4:2:0 frames in BT.709 colours at limited range.
class FrameConverter {
public:
    // nullptr with `error` set for sizes that are not even and positive.
    static std::unique_ptr<FrameConverter> create(int width, int height, foundation::Error* error);

    // Reads `buffer` (locked, with the converter's size) into `frame`, a
    // writable 4:2:0 frame of the same size.
    bool convert(const corevideo::PixelBuffer& buffer, AVFrame* frame, foundation::Error* error) const;

private:
    FrameConverter(int width, int height) : width_(width), height_(height) {}

    int width_;
    int height_;
};

} // namespace platform::assetwriter
