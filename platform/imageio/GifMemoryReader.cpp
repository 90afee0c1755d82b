/*
 * Feeds giflib from a byte span in memory and walks the record stream up to the first frame.
 * readBytes is the read callback giflib calls with the handle whose user data is the reader's
 * Input, and it advances that Input's offset. readToFirstGifFrame and readExtension consume
 * records in stream order, and gifCanvas sizes the canvas for the frame just described.
 */
#include "imageio/GifMemoryReader.h"

#include <algorithm>
#include <cstring>

namespace platform::imageio {
namespace {

int readBytes(GifFileType* gif, GifByteType* out, int count)
{
    auto* input = static_cast<GifMemoryReader::Input*>(gif->UserData);
    // Copies at most what is left, so a truncated file gives a short read instead of going past
    // the span, and a negative count reads nothing. The offset never exceeds the span's size.
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), input->data.size() - input->offset);
    std::memcpy(out, input->data.data() + input->offset, n);
    input->offset += n;
    return static_cast<int>(n);
}

// Reads extension blocks; remembers the transparent index of a graphic control block.
bool readExtension(GifFileType* gif, int& transparent)
{
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
        return false;
    }
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        // block[0] is the sub-block length, and bit 0 of the flags byte marks block[4] as the
        // transparent index. A later control block replaces the earlier value, and one without the
        // flag resets it to -1.
        transparent = (block[1] & 0x01) ? block[4] : -1;
    }
    // The remaining sub-blocks are skipped so that the next record type is read from the right
    // place.
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
            return false;
        }
    }
    return true;
}

} // namespace

GifMemoryReader::GifMemoryReader(ByteView data) : input_{data, 0}
{
    int error = 0;
    // The error code is dropped; a failed open leaves the handle null for get() to report.
    gif_.reset(DGifOpen(&input_, readBytes, &error));
}

bool readToFirstGifFrame(GifFileType* gif, int& transparent)
{
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            return false;
        }
        switch (type) {
        case EXTENSION_RECORD_TYPE:
            if (!readExtension(gif, transparent)) {
                return false;
            }
            break;
        case IMAGE_DESC_RECORD_TYPE:
            // Returns with the frame's pixel data next in the stream. Any other record, such as
            // the trailer, means there is no frame.
            return DGifGetImageDesc(gif) != GIF_ERROR;
        default:
            return false;
        }
    }
}

std::pair<std::uint64_t, std::uint64_t> gifCanvas(const GifFileType& gif)
{
    const GifImageDesc& desc = gif.Image;
    const auto side = [](int screen, int origin, int extent) {
        // A zero logical screen side falls back to the frame's far edge, with the sum done in 64
        // bits.
        return screen > 0 ? static_cast<std::uint64_t>(screen)
                          : static_cast<std::uint64_t>(origin) + static_cast<std::uint64_t>(extent);
    };
    return {side(gif.SWidth, desc.Left, desc.Width), side(gif.SHeight, desc.Top, desc.Height)};
}

} // namespace platform::imageio
