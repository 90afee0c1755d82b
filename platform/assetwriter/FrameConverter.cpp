/*
 * Converts locked BGRA pixel buffers into preallocated YUV 4:2:0 frames and splits the rows across
 * threads. create checks the size once, because 4:2:0 shares each chroma sample across a 2x2 block
 * and so needs even dimensions. convert then checks every buffer and frame against that size and
 * format before reading any bytes. The work is cut into bands of whole row pairs, and each band is
 * passed to convertBgraToYuv420.
 */
#include "assetwriter/FrameConverter.h"

#include "assetwriter/SettingsKeys.h"
#include "assetwriter/Yuv420Conversion.h"

#include "dispatch/ConcurrentPerform.h"

#include <cerrno>
#include <string>

namespace platform::assetwriter {
namespace {

// Row pairs below which a band is not worth a thread.
constexpr std::size_t kMinBandPairs = 32;

foundation::Error conversionError(const std::string& why)
{
    return foundation::Error(assetWriterErrorDomain, EINVAL, "Cannot convert a frame to 4:2:0: " + why);
}

} // namespace

std::unique_ptr<FrameConverter> FrameConverter::create(int width, int height, foundation::Error* error)
{
    // For example 1920x1080 passes, while 1921x1080 and 0x0 fail; 2x2 is the smallest size
    // accepted.
    if (width < 2 || height < 2 || width % 2 != 0 || height % 2 != 0) {
        if (error)
            *error =
                conversionError("the size " + std::to_string(width) + "x" + std::to_string(height) + " is not even");
        return nullptr;
    }
    return std::unique_ptr<FrameConverter>(new FrameConverter(width, height));
}

bool FrameConverter::convert(const corevideo::PixelBuffer& buffer, AVFrame* frame, foundation::Error* error) const
{
    const auto* base = static_cast<const std::uint8_t*>(buffer.baseAddress());
    // A null base address is taken to mean the buffer is not locked.
    if (!base) {
        if (error) *error = conversionError("the pixel buffer is not locked");
        return false;
    }
    if (buffer.pixelFormatType() != corevideo::pixelFormat32BGRA ||
        buffer.width() != static_cast<std::size_t>(width_) || buffer.height() != static_cast<std::size_t>(height_) ||
        frame->format != AV_PIX_FMT_YUV420P || frame->width != width_ || frame->height != height_ || !frame->data[0] ||
        !frame->data[1] || !frame->data[2]) {
        if (error) *error = conversionError("the pixel buffer or the frame has another size or format");
        return false;
    }
    // Bands of whole row pairs, converted at the same time.
    const std::size_t sourceBytesPerRow = buffer.bytesPerRow();
    const auto lumaBytesPerRow = static_cast<std::size_t>(frame->linesize[0]);
    const auto chromaBytesPerRow = static_cast<std::size_t>(frame->linesize[1]);
    // Bands start on even rows, so a band's chroma rows begin at y / 2 and no two bands write the
    // same chroma row; 1080 rows give 540 pairs.
    const auto pairs = static_cast<std::size_t>(height_ / 2);
    dispatch::concurrentBands(pairs, kMinBandPairs, [&](std::size_t first, std::size_t last) {
        // Pair index 10 starts at source and luma row 20 and at chroma row 10.
        const std::size_t y = first * 2;
        convertBgraToYuv420(base + y * sourceBytesPerRow, sourceBytesPerRow, width_, static_cast<int>(last - first) * 2,
                            frame->data[0] + y * lumaBytesPerRow, lumaBytesPerRow,
                            frame->data[1] + y / 2 * chromaBytesPerRow, frame->data[2] + y / 2 * chromaBytesPerRow,
                            chromaBytesPerRow);
    });
    return true;
}

} // namespace platform::assetwriter
