#pragma once

#include "assetwriter/FrameConverter.h"
#include "assetwriter/LibavHandles.h"
#include "assetwriter/OutputFile.h"
#include "assetwriter/VideoSettings.h"
#include "corevideo/PixelBuffer.h"
#include "foundation/Error.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::assetwriter {

// H.264 (libx264) in an MPEG-4 file: opens the file when made, the encoder at
// start, and writes the index at finish. Not thread-safe; one thread at a time.
class VideoFileEncoder {
public:
    // Creates (or empties) the regular file at `path`; nullptr with `error`
    // saying what and why when that is impossible or something else is there.
    static std::unique_ptr<VideoFileEncoder> create(const std::string& path, foundation::Error* error);

    // Opens the encoder for frames whose times count in 1/`timescale` seconds
    // and writes the file header.
    bool start(const VideoSettings& settings, std::int32_t timescale, foundation::Error* error);
    bool started() const { return static_cast<bool>(codec_); }

    // Converts and encodes one frame; `buffer` is released as soon as it has been read.
    bool encode(std::shared_ptr<corevideo::PixelBuffer> buffer, std::int64_t pts, foundation::Error* error);

    // Drains the encoder, writes the index and closes the file.
    bool finish(foundation::Error* error);

private:
    explicit VideoFileEncoder(std::string path) : path_(std::move(path)) {}
    bool writePackets(foundation::Error* error);
    foundation::Error encodeError(int code) const;
    foundation::Error writeError(int code) const;

    std::string path_;
    std::unique_ptr<OutputFile> output_; // outlives format_, which writes to it
    libav::FormatContextPtr format_;
    libav::CodecContextPtr codec_;
    libav::FramePtr frame_;
    libav::PacketPtr packet_;
    std::unique_ptr<FrameConverter> converter_;
    AVStream* stream_ = nullptr;
};

} // namespace platform::assetwriter
