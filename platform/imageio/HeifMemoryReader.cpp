/*
 * Opens a HEIF from caller-owned bytes and keeps the libheif context and primary image handle
 * together. Any failure leaves primary() null.
 */
#include "imageio/HeifMemoryReader.h"

#include <mutex>

namespace platform::imageio {

void initialiseHeif()
{
    static std::once_flag once;
    // call_once runs heif_init exactly once, even when several threads decode at the same time.
    std::call_once(once, [] { heif_init(nullptr); });
}

HeifMemoryReader::HeifMemoryReader(ByteView data)
{
    initialiseHeif();
    context_.reset(heif_context_alloc());
    if (!context_ ||
        heif_context_read_from_memory_without_copy(context_.get(), data.data(), data.size(), nullptr).code !=
            heif_error_Ok) {
        return;
    }
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context_.get(), &rawHandle).code != heif_error_Ok || !rawHandle) {
        return;
    }
    handle_.reset(rawHandle);
}

} // namespace platform::imageio
