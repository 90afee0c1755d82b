/*
 * Wraps libav objects in unique_ptr types whose deleters call the matching libav free functions,
 * and declares helpers for error text and logging.
 */
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

#include <memory>
#include <string>

namespace platform::assetwriter::libav {

struct CodecContextDeleter {
    // The libav free functions take a pointer to the pointer, so each deleter passes the address
    // of its own local copy.
    void operator()(AVCodecContext* context) const noexcept { avcodec_free_context(&context); }
};
struct FormatContextDeleter {
    void operator()(AVFormatContext* context) const noexcept
    {
        // The byte context is closed here only when libav opened it itself. Formats without a file
        // have no context to close, and custom I/O such as OutputFile's belongs to whoever set it.
        if (context->pb && !(context->oformat->flags & AVFMT_NOFILE) && !(context->flags & AVFMT_FLAG_CUSTOM_IO))
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const noexcept { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const noexcept { av_packet_free(&packet); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// Text for a libav error code.
std::string errorText(int code);

// Keeps libav quiet (errors only); safe to call many times from any thread.
void quietLogging();

} // namespace platform::assetwriter::libav
