#include "assetwriter/FrameConverter.h"

#include "assetwriter/SettingsKeys.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cerrno>
#include <utility>

namespace platform::assetwriter {
namespace {

void releaseNothing(void*, std::uint8_t*) {}

foundation::Error conversionError(int code) {
    return foundation::Error(assetWriterErrorDomain, code, "Cannot convert a frame to 4:2:0: " + libav::errorText(code));
}

} // namespace

std::unique_ptr<FrameConverter> FrameConverter::create(int width, int height, int threads, foundation::Error* error) {
    libav::SwsContextPtr context(sws_alloc_context());
    if (!context) {
        if (error) *error = conversionError(AVERROR(ENOMEM));
        return nullptr;
    }
    av_opt_set_int(context.get(), "srcw", width, 0);
    av_opt_set_int(context.get(), "srch", height, 0);
    av_opt_set_int(context.get(), "src_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(context.get(), "dstw", width, 0);
    av_opt_set_int(context.get(), "dsth", height, 0);
    av_opt_set_int(context.get(), "dst_format", AV_PIX_FMT_YUV420P, 0);
    av_opt_set_int(context.get(), "sws_flags", SWS_BILINEAR | SWS_ACCURATE_RND, 0);
    av_opt_set_int(context.get(), "threads", threads, 0);
    if (const int result = sws_init_context(context.get(), nullptr, nullptr); result < 0) {
        if (error) *error = conversionError(result);
        return nullptr;
    }
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // Source: full-range RGB; destination: limited-range BT.709 luma and chroma.
    sws_setColorspaceDetails(context.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);

    auto converter = std::unique_ptr<FrameConverter>(new FrameConverter(std::move(context)));
    converter->source_.reset(av_frame_alloc());
    if (!converter->source_) {
        if (error) *error = conversionError(AVERROR(ENOMEM));
        return nullptr;
    }
    return converter;
}

bool FrameConverter::convert(const corevideo::PixelBuffer& buffer, AVFrame* frame, foundation::Error* error) {
    void* base = buffer.baseAddress();
    if (!base) {
        if (error) *error = conversionError(AVERROR(EINVAL));
        return false;
    }
    AVFrame* source = source_.get();
    av_frame_unref(source);
    // Wrap the buffer's memory without copying; the reference ends with this call.
    source->buf[0] = av_buffer_create(static_cast<std::uint8_t*>(base), buffer.dataSize(), releaseNothing, nullptr,
                                      AV_BUFFER_FLAG_READONLY);
    if (!source->buf[0]) {
        if (error) *error = conversionError(AVERROR(ENOMEM));
        return false;
    }
    source->data[0] = static_cast<std::uint8_t*>(base);
    source->linesize[0] = static_cast<int>(buffer.bytesPerRow());
    source->width = static_cast<int>(buffer.width());
    source->height = static_cast<int>(buffer.height());
    source->format = AV_PIX_FMT_BGRA;

    const int result = sws_scale_frame(context_.get(), frame, source);
    av_frame_unref(source);
    if (result < 0) {
        if (error) *error = conversionError(result);
        return false;
    }
    return true;
}

} // namespace platform::assetwriter
