#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include <gif_lib.h>

#include "imageio/ByteView.h"

namespace platform::imageio {

// A GIF opened from bytes in memory; get() is null when its header cannot be read.
class GifMemoryReader {
public:
    explicit GifMemoryReader(ByteView data);
    GifMemoryReader(const GifMemoryReader&) = delete;
    GifMemoryReader& operator=(const GifMemoryReader&) = delete;

    GifFileType* get() const { return gif_.get(); }

    struct Input {
        ByteView data;
        std::size_t offset = 0;
    };

private:
    struct GifRelease {
        void operator()(GifFileType* gif) const
        {
            int error = 0;
            DGifCloseFile(gif, &error);
        }
    };

    Input input_;
    std::unique_ptr<GifFileType, GifRelease> gif_;
};

// Reads the records up to the first frame and its descriptor (then in gif->Image), remembering
// the transparent index of a graphic control block; false on an error or another record.
bool readToFirstGifFrame(GifFileType* gif, int& transparent);

// The canvas the frame in gif.Image is drawn on: the logical screen, where a side of it is
// zero the frame's far edge.
std::pair<std::uint64_t, std::uint64_t> gifCanvas(const GifFileType& gif);

} // namespace platform::imageio
