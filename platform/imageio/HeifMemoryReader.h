#pragma once

#include <memory>

#include <libheif/heif.h>

#include "imageio/ByteView.h"

namespace platform::imageio {

// Initialises the library, once for the process.
void initialiseHeif();

// A HEIF read from bytes in memory, which must outlive it; primary() is its primary image's
// handle, null when the file cannot be read.
class HeifMemoryReader {
public:
    explicit HeifMemoryReader(ByteView data);
    HeifMemoryReader(const HeifMemoryReader&) = delete;
    HeifMemoryReader& operator=(const HeifMemoryReader&) = delete;

    heif_image_handle* primary() const { return handle_.get(); }

private:
    struct ContextRelease {
        void operator()(heif_context* p) const { heif_context_free(p); }
    };
    struct HandleRelease {
        void operator()(heif_image_handle* p) const { heif_image_handle_release(p); }
    };

    std::unique_ptr<heif_context, ContextRelease> context_;
    std::unique_ptr<heif_image_handle, HandleRelease> handle_;
};

} // namespace platform::imageio
