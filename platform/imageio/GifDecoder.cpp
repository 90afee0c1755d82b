#include "imageio/GifDecoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>

#include "imageio/ImageLimits.h"

namespace platform::imageio {
namespace {

struct GifInput {
    ByteView data;
    std::size_t offset = 0;
};

int readBytes(GifFileType* gif, GifByteType* out, int count)
{
    auto* input = static_cast<GifInput*>(gif->UserData);
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), input->data.size() - input->offset);
    std::memcpy(out, input->data.data() + input->offset, n);
    input->offset += n;
    return static_cast<int>(n);
}

struct GifRelease {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// Reads extension blocks; remembers the transparent index of a graphic control block.
bool readExtension(GifFileType* gif, int& transparent)
{
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
        return false;
    }
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        transparent = (block[1] & 0x01) ? block[4] : -1;
    }
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
            return false;
        }
    }
    return true;
}

std::optional<DecodedImage> readFrame(GifFileType* gif, int transparent)
{
    if (DGifGetImageDesc(gif) == GIF_ERROR) {
        return std::nullopt;
    }
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!colors || desc.Width < 1 || desc.Height < 1 || desc.Left < 0 || desc.Top < 0 ||
        !ImageLimits::accepts(static_cast<std::uint64_t>(desc.Width), static_cast<std::uint64_t>(desc.Height))) {
        return std::nullopt;
    }
    const std::uint64_t width = gif->SWidth > 0
                                    ? static_cast<std::uint64_t>(gif->SWidth)
                                    : static_cast<std::uint64_t>(desc.Left) + static_cast<std::uint64_t>(desc.Width);
    const std::uint64_t height = gif->SHeight > 0
                                     ? static_cast<std::uint64_t>(gif->SHeight)
                                     : static_cast<std::uint64_t>(desc.Top) + static_cast<std::uint64_t>(desc.Height);
    if (!ImageLimits::accepts(width, height)) {
        return std::nullopt;
    }
    DecodedImage image;
    image.width = width;
    image.height = height;
    image.rgba.assign(image.width * image.height * 4, 0);

    std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
    const auto putRow = [&](int row) {
        const std::uint64_t y = static_cast<std::uint64_t>(desc.Top) + static_cast<std::uint64_t>(row);
        if (y >= height) {
            return;
        }
        for (int i = 0; i < desc.Width; ++i) {
            const std::uint64_t x = static_cast<std::uint64_t>(desc.Left) + static_cast<std::uint64_t>(i);
            const int index = line[static_cast<std::size_t>(i)];
            if (x >= width || index == transparent || index >= colors->ColorCount) {
                continue;
            }
            const GifColorType& c = colors->Colors[index];
            std::uint8_t* p = image.rgba.data() + (y * width + x) * 4;
            p[0] = c.Red;
            p[1] = c.Green;
            p[2] = c.Blue;
            p[3] = 255;
        }
    };
    if (desc.Interlace) {
        constexpr int starts[] = {0, 4, 2, 1};
        constexpr int steps[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int row = starts[pass]; row < desc.Height; row += steps[pass]) {
                if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) {
                    return std::nullopt;
                }
                putRow(row);
            }
        }
    } else {
        for (int row = 0; row < desc.Height; ++row) {
            if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) {
                return std::nullopt;
            }
            putRow(row);
        }
    }
    return image;
}

} // namespace

std::optional<DecodedImage> decodeGif(ByteView data)
{
    GifInput input{data, 0};
    int error = 0;
    std::unique_ptr<GifFileType, GifRelease> gif(DGifOpen(&input, readBytes, &error));
    if (!gif) {
        return std::nullopt;
    }
    int transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
            return std::nullopt;
        }
        switch (type) {
        case EXTENSION_RECORD_TYPE:
            if (!readExtension(gif.get(), transparent)) {
                return std::nullopt;
            }
            break;
        case IMAGE_DESC_RECORD_TYPE:
            return readFrame(gif.get(), transparent);
        default:
            return std::nullopt;
        }
    }
}

} // namespace platform::imageio
