/*
 * Gives libtiff a read-only file over a buffer in memory. The constructor builds open options that
 * silence messages and cap single allocations. It then opens the TIFF with client callbacks that
 * all work on the shared Input: readBytes and seekTo move its position, sizeOf reports the buffer
 * length, writes are refused and mapping is declined. size() reads the width and height tags of
 * the opened directory.
 */
#include "imageio/TiffMemoryReader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "imageio/ImageLimits.h"

namespace platform::imageio {
namespace {

using Input = TiffMemoryReader::Input;

tmsize_t readBytes(thandle_t handle, void* out, tmsize_t count)
{
    auto* input = static_cast<Input*>(handle);
    // Zero or negative counts, and a position at or past the end, read nothing; seekTo may leave
    // the position beyond the end.
    if (count <= 0 || input->position >= input->data.size()) {
        return 0;
    }
    // A read near the end copies only what is left: e.g. 100 bytes, position 90, count 32 copies
    // 10.
    const std::size_t n =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(count), input->data.size() - input->position);
    std::memcpy(out, input->data.data() + input->position, n);
    input->position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t refuseWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t seekTo(thandle_t handle, toff_t offset, int whence)
{
    auto* input = static_cast<Input*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = input->position;
    } else if (whence == SEEK_END) {
        base = input->data.size();
    } else if (whence != SEEK_SET) {
        return static_cast<toff_t>(-1);
    }
    // toff_t is unsigned, so a backward relative seek arrives as a huge value that is negative
    // when read as signed.
    const auto signedOffset = static_cast<std::int64_t>(offset);
    if (whence != SEEK_SET && signedOffset < 0) {
        // Negating through -(x + 1) + 1 cannot overflow, even for the most negative value; e.g.
        // offset -5 gives back = 4 + 1 = 5, and from base 3 the seek fails instead of wrapping.
        const std::uint64_t back = static_cast<std::uint64_t>(-(signedOffset + 1)) + 1;
        if (back > base) {
            return static_cast<toff_t>(-1);
        }
        input->position = base - back;
    } else {
        // Forward seeks fail rather than wrap past the 64-bit range.
        if (offset > std::numeric_limits<std::uint64_t>::max() - base) {
            return static_cast<toff_t>(-1);
        }
        input->position = base + offset;
    }
    return input->position;
}

int closeInput(thandle_t) { return 0; }
toff_t sizeOf(thandle_t handle) { return static_cast<Input*>(handle)->data.size(); }
// Returning 0 declines the mapping, so libtiff keeps using readBytes.
int noMap(thandle_t, void**, toff_t*) { return 0; }
void noUnmap(thandle_t, void*, toff_t) {}

int silence(TIFF*, void*, const char*, const char*, va_list) { return 1; }

} // namespace

TiffMemoryReader::TiffMemoryReader(ByteView data, const char* mode) : input_{data, 0}, options_(TIFFOpenOptionsAlloc())
{
    if (!options_) {
        return;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options_.get(), silence, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options_.get(), silence, nullptr);
    // The cap is four bytes per pixel of the pixel limit, the size of a full RGBA raster.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options_.get(), static_cast<tmsize_t>(ImageLimits::kMaxPixels * 4));
    // The handle is the address of input_, which must not move while tif_ lives; copying is
    // deleted, and tif_ is declared last, so it closes before options_ and input_ are destroyed.
    tif_.reset(TIFFClientOpenExt("image", mode, &input_, readBytes, refuseWrite, seekTo, closeInput, sizeOf, noMap,
                                 noUnmap, options_.get()));
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> TiffMemoryReader::size() const
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // If the open failed, tif_ is null and no size is reported.
    if (!tif_ || !TIFFGetField(tif_.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif_.get(), TIFFTAG_IMAGELENGTH, &height)) {
        return std::nullopt;
    }
    return std::pair{width, height};
}

} // namespace platform::imageio
