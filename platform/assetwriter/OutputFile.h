#pragma once

#include "foundation/Error.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>
#include <string>
#include <vector>

namespace platform::assetwriter {

// The file a video is written to, open for the whole write. Only a new regular
// file is created: anything already at the path (a regular file, directory,
// link, FIFO, socket or device node) is refused and left as it is, and opening
// never waits for another process. libav writes through the open descriptor,
// so the file written is the one created, whatever happens at the path meanwhile.
class OutputFile {
public:
    // Opens `path`; nullptr with `error` ("<what>: <why>") when it cannot.
    static std::unique_ptr<OutputFile> open(const std::string& path, const std::string& what, foundation::Error* error);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Makes `format` write to this file, also where the muxer reads its output
    // back (the index moved to the front). The file must outlive `format`'s use.
    void attach(AVFormatContext* format);

    // Flushes, closes and answers 0 or the first write error (an AVERROR code).
    int close();

private:
    explicit OutputFile(int fd) : fd_(fd) {}

    static int openContext(AVFormatContext* format, AVIOContext** context, const char* url, int flags,
                           AVDictionary** options);
    static int closeContext(AVFormatContext* format, AVIOContext* context);

    int fd_;
    AVIOContext* context_ = nullptr;
    std::vector<AVIOContext*> readers_;
    std::string url_;
    int (*defaultOpen_)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) = nullptr;
    int (*defaultClose_)(AVFormatContext*, AVIOContext*) = nullptr;
};

} // namespace platform::assetwriter
