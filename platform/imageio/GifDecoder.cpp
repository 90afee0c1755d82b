/*
 * Decodes only the first frame of a GIF with giflib, reading from memory through GifMemoryReader.
 * decodeGif opens the reader and moves past the leading extension blocks to the first image
 * descriptor, collecting any transparent index on the way. readFrame then reads that frame's lines
 * and paints them onto a zeroed canvas sized by gifCanvas.
 */
#include "imageio/GifDecoder.h"

#include <vector>

#include <gif_lib.h>

#include "imageio/GifMemoryReader.h"
#include "imageio/ImageLimits.h"

namespace platform::imageio {
namespace {

// The frame whose descriptor has just been read, on its canvas.
std::optional<DecodedImage> readFrame(GifFileType* gif, int transparent)
{
    const GifImageDesc& desc = gif->Image;
    // A local colour table takes precedence over the global one; without either, the frame cannot
    // be coloured.
    const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    // Negative origins are rejected before they are converted to unsigned positions.
    if (!colors || desc.Width < 1 || desc.Height < 1 || desc.Left < 0 || desc.Top < 0 ||
        !ImageLimits::accepts(static_cast<std::uint64_t>(desc.Width), static_cast<std::uint64_t>(desc.Height))) {
        return std::nullopt;
    }
    const auto canvas = gifCanvas(*gif);
    const std::uint64_t width = canvas.first;
    const std::uint64_t height = canvas.second;
    if (!ImageLimits::accepts(width, height)) {
        return std::nullopt;
    }
    DecodedImage image;
    image.width = width;
    image.height = height;
    // The zero fill leaves every pixel the frame does not cover as transparent black.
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
            // Pixels past the canvas, the transparent index, and indices beyond the table are
            // skipped, so those pixels keep their zero.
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
    // Interlaced frames store rows in four passes: every eighth row from 0, every eighth from 4,
    // every fourth from 2, then every second from 1. For a 5-row frame, the lines read map to rows
    // 0, 4, 2, 1, 3.
    if (desc.Interlace) {
        constexpr int starts[] = {0, 4, 2, 1};
        constexpr int steps[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int row = starts[pass]; row < desc.Height; row += steps[pass]) {
                // A read error anywhere in the frame gives no image rather than a partial one.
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
    const GifMemoryReader reader(data);
    // -1 means there is no transparent colour; it stays so when no graphic control block comes
    // before the frame.
    int transparent = -1;
    if (!reader.get() || !readToFirstGifFrame(reader.get(), transparent)) {
        return std::nullopt;
    }
    return readFrame(reader.get(), transparent);
}

} // namespace platform::imageio
