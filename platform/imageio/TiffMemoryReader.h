#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include <tiffio.h>

#include "imageio/ByteView.h"

namespace platform::imageio {

// A TIFF opened from bytes in memory, quietly (no message is printed) and with each single
// allocation capped by the platform's pixel limit; get() is null when it cannot be opened.
class TiffMemoryReader {
public:
    TiffMemoryReader(ByteView data, const char* mode);
    TiffMemoryReader(const TiffMemoryReader&) = delete;
    TiffMemoryReader& operator=(const TiffMemoryReader&) = delete;

    TIFF* get() const { return tif_.get(); }

    // The first directory's width and height; nothing when it lacks one or nothing was opened.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size() const;

    struct Input {
        ByteView data;
        std::uint64_t position = 0;
    };

private:
    struct OptionsRelease {
        void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
    };
    struct TiffRelease {
        void operator()(TIFF* tif) const { TIFFClose(tif); }
    };

    Input input_;
    std::unique_ptr<TIFFOpenOptions, OptionsRelease> options_;
    std::unique_ptr<TIFF, TiffRelease> tif_;
};

} // namespace platform::imageio
