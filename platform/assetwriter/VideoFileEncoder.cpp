/*
 * Turns BGRA pixel buffers into H.264 packets muxed into an MPEG-4 file through libav. create
 * opens the file and a format context, start opens the libx264 encoder and writes the header,
 * encode converts and sends one frame and writes any ready packets, and finish drains the encoder,
 * writes the trailer and closes the file. start must come before encode, and finish after the last
 * encode.
 */
#include "assetwriter/VideoFileEncoder.h"

#include "assetwriter/SettingsKeys.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cerrno>
#include <utility>

namespace platform::assetwriter {
namespace {

// libav reports a POSIX error as its negated errno, so small negative codes map back to that
// errno; any other code becomes EIO.
int posixCode(int code) { return code < 0 && code > -4096 ? AVUNERROR(code) : EIO; }

} // namespace

// The file is opened through OutputFile first, so failures to create it are reported before
// libavformat is involved.
std::unique_ptr<VideoFileEncoder> VideoFileEncoder::create(const std::string& path, foundation::Error* error)
{
    libav::quietLogging();
    const std::string what = "Cannot create the file at " + path;
    auto output = OutputFile::open(path, what, error);
    if (!output) return nullptr;
    // "file:" keeps libavformat from reading a protocol or an image pattern into the path.
    const std::string url = "file:" + path;
    AVFormatContext* raw = nullptr;
    // The "mp4" muxer name fixes the container, whatever extension the path has.
    if (const int result = avformat_alloc_output_context2(&raw, nullptr, "mp4", url.c_str()); result < 0 || !raw) {
        if (error) *error = foundation::Error(assetWriterErrorDomain, result, what + ": " + libav::errorText(result));
        return nullptr;
    }
    libav::FormatContextPtr format(raw);
    output->attach(format.get());
    auto encoder = std::unique_ptr<VideoFileEncoder>(new VideoFileEncoder(path));
    encoder->output_ = std::move(output);
    encoder->format_ = std::move(format);
    return encoder;
}

foundation::Error VideoFileEncoder::encodeError(int code) const
{
    return foundation::Error(assetWriterErrorDomain, code,
                             "Cannot encode the video for " + path_ + ": " + libav::errorText(code));
}

foundation::Error VideoFileEncoder::writeError(int code) const
{
    return foundation::Error::posix(posixCode(code), "Cannot write the file at " + path_);
}

bool VideoFileEncoder::start(const VideoSettings& settings, std::int32_t timescale, foundation::Error* error)
{
    // Resetting codec_ on each failure keeps started() false, so no later call treats a
    // half-opened encoder as ready.
    auto fail = [&](const foundation::Error& value) {
        if (error) *error = value;
        codec_.reset();
        return false;
    };
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return fail(foundation::Error(assetWriterErrorDomain, ENOSYS, "Cannot encode H.264: no encoder"));
    codec_.reset(avcodec_alloc_context3(codec));
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!codec_ || !frame_ || !packet_) return fail(encodeError(AVERROR(ENOMEM)));

    AVCodecContext* context = codec_.get();
    context->width = static_cast<int>(settings.width);
    context->height = static_cast<int>(settings.height);
    // The converter writes 4:2:0 frames, so the encoder is opened for that format.
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    // The time base equals the pts unit WriterCore computes, so frame pts go into the encoder
    // unscaled; for timescale 600, pts 300 means half a second.
    context->time_base = AVRational{1, timescale};
    context->framerate = AVRational{timescale, 1};
    context->gop_size = static_cast<int>(settings.maxKeyFrameInterval);
    // Allows key frames no closer than a tenth of the interval: an interval of 30 gives 3, and any
    // interval below 20 gives 1.
    context->keyint_min = std::max(1, context->gop_size / 10);
    context->bit_rate = std::max<std::int64_t>(settings.averageBitRate, 1000);
    // Buffer and peak rate are twice the average: 5000000 bit/s gives 10000000 for both; the
    // buffer is capped at the int range because rc_buffer_size is an int.
    context->rc_buffer_size = static_cast<int>(std::min<std::int64_t>(context->bit_rate * 2, INT32_MAX));
    context->rc_max_rate = std::min<std::int64_t>(context->bit_rate * 2, VideoSettings::maximumBitRate);
    context->color_primaries = AVCOL_PRI_BT709;
    context->color_trc = AVCOL_TRC_BT709;
    context->colorspace = AVCOL_SPC_BT709;
    context->color_range = AVCOL_RANGE_MPEG;
    context->sample_aspect_ratio = AVRational{1, 1};
    // Zero lets libav choose the thread count.
    context->thread_count = 0;
    // When the container wants it, the encoder puts its parameter sets in extradata instead of in
    // the stream.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(context->priv_data, "preset", "veryfast", 0);
    av_opt_set(context->priv_data, "profile", "high", 0);

    if (const int result = avcodec_open2(context, codec, nullptr); result < 0) return fail(encodeError(result));

    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = context->width;
    frame_->height = context->height;
    if (const int result = av_frame_get_buffer(frame_.get(), 0); result < 0) return fail(encodeError(result));
    // FrameConverter::create fills error itself, so the error is not overwritten and codec_ is
    // reset directly.
    converter_ = FrameConverter::create(context->width, context->height, error);
    if (!converter_) {
        codec_.reset();
        return false;
    }

    stream_ = avformat_new_stream(format_.get(), nullptr);
    if (!stream_) return fail(encodeError(AVERROR(ENOMEM)));
    // The muxer may change this time base while writing the header, which is why writePackets
    // rescales each packet.
    stream_->time_base = context->time_base;
    stream_->avg_frame_rate = context->framerate;
    if (const int result = avcodec_parameters_from_context(stream_->codecpar, context); result < 0) {
        return fail(encodeError(result));
    }
    AVDictionary* options = nullptr;
    // faststart places the index before the media data when the file is finished; write_colr
    // records the BT.709 colour description.
    av_dict_set(&options, "movflags", "+faststart+write_colr", 0);
    const int result = avformat_write_header(format_.get(), &options);
    av_dict_free(&options);
    if (result < 0) return fail(writeError(result));
    return true;
}

bool VideoFileEncoder::encode(std::shared_ptr<corevideo::PixelBuffer> buffer, std::int64_t pts,
                              foundation::Error* error)
{
    // Gives the frame its own buffers if the encoder still holds a reference to the previous ones,
    // so converting does not overwrite data being encoded.
    if (const int result = av_frame_make_writable(frame_.get()); result < 0) {
        if (error) *error = encodeError(result);
        return false;
    }
    buffer->lockBaseAddress(corevideo::lockReadOnly);
    const bool converted = converter_->convert(*buffer, frame_.get(), error);
    buffer->unlockBaseAddress(corevideo::lockReadOnly);
    // Drops this reference before encoding so the buffer can go back to its pool while the encoder
    // works.
    buffer.reset();
    if (!converted) return false;

    frame_->pts = pts;
    frame_->color_primaries = AVCOL_PRI_BT709;
    frame_->color_trc = AVCOL_TRC_BT709;
    frame_->colorspace = AVCOL_SPC_BT709;
    frame_->color_range = AVCOL_RANGE_MPEG;
    if (const int result = avcodec_send_frame(codec_.get(), frame_.get()); result < 0) {
        if (error) *error = encodeError(result);
        return false;
    }
    return writePackets(error);
}

bool VideoFileEncoder::writePackets(foundation::Error* error)
{
    for (;;) {
        const int received = avcodec_receive_packet(codec_.get(), packet_.get());
        // EAGAIN means the encoder needs more input, and EOF means it has been fully drained after
        // finish; neither is an error.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
        if (received < 0) {
            if (error) *error = encodeError(received);
            return false;
        }
        // Packets come out in the codec time base and must be put into the stream's, which the
        // muxer may have changed.
        av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        if (const int written = av_write_frame(format_.get(), packet_.get()); written < 0) {
            av_packet_unref(packet_.get());
            if (error) *error = writeError(written);
            return false;
        }
    }
}

bool VideoFileEncoder::finish(foundation::Error* error)
{
    // A null frame puts the encoder into draining mode, so the following writePackets call writes
    // every delayed packet until EOF.
    if (const int result = avcodec_send_frame(codec_.get(), nullptr); result < 0) {
        if (error) *error = encodeError(result);
        return false;
    }
    if (!writePackets(error)) return false;
    if (const int result = av_write_trailer(format_.get()); result < 0) {
        if (error) *error = writeError(result);
        return false;
    }
    // The format context stops pointing at the I/O context before output_ closes it.
    format_->pb = nullptr;
    if (const int closed = output_->close(); closed < 0) {
        if (error) *error = writeError(closed);
        return false;
    }
    return true;
}

} // namespace platform::assetwriter
