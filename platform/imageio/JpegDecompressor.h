#pragma once

#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace platform::imageio {

// libjpeg's error manager: an error jumps back to `jump`, messages are not printed and a
// stream that ends too soon is remembered.
struct JpegError {
    jpeg_error_mgr base; // first member: libjpeg sees only this part
    std::jmp_buf jump;
    bool truncated = false;
};

[[noreturn]] inline void onJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

inline void onJpegMessage(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
        reinterpret_cast<JpegError*>(info->err)->truncated = true;
    }
}

// A decompressor and its error manager. Everything that changes after setjmp lives here,
// behind a pointer that does not change; create() runs after setjmp.
struct JpegDecompressor {
    jpeg_decompress_struct info{};
    JpegError error{};
    bool created = false;

    JpegDecompressor() = default;
    JpegDecompressor(const JpegDecompressor&) = delete;
    JpegDecompressor& operator=(const JpegDecompressor&) = delete;
    ~JpegDecompressor()
    {
        if (created) {
            jpeg_destroy_decompress(&info);
        }
    }

    void create()
    {
        info.err = jpeg_std_error(&error.base);
        error.base.error_exit = onJpegError;
        error.base.emit_message = onJpegMessage;
        jpeg_create_decompress(&info);
        created = true;
    }
};

} // namespace platform::imageio
