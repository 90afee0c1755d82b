#include "imageio/ImageSize.h"

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include <gif_lib.h>
#include <jpeglib.h>
#include <libheif/heif.h>
#include <tiffio.h>
#include <webp/decode.h>

#include "imageio/ImageFormat.h"
#include "imageio/ImageLimits.h"

namespace platform::imageio {
namespace {

using Size = std::optional<std::pair<std::size_t, std::size_t>>;

Size sizeOf(std::uint64_t width, std::uint64_t height)
{
    if (width < 1 || height < 1) {
        return std::nullopt;
    }
    return std::pair{static_cast<std::size_t>(width), static_cast<std::size_t>(height)};
}

std::uint32_t readU32Be(ByteView d, std::size_t at)
{
    return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) | (std::uint32_t{d[at + 2]} << 8) |
           std::uint32_t{d[at + 3]};
}
std::uint32_t readU32Le(ByteView d, std::size_t at)
{
    return std::uint32_t{d[at]} | (std::uint32_t{d[at + 1]} << 8) | (std::uint32_t{d[at + 2]} << 16) |
           (std::uint32_t{d[at + 3]} << 24);
}

// The IHDR chunk, which must come first, right after the signature.
Size pngSize(ByteView data)
{
    if (data.size() < 8 + 8 + 13 || readU32Be(data, 8) != 13 || std::memcmp(data.data() + 12, "IHDR", 4) != 0) {
        return std::nullopt;
    }
    const std::uint32_t width = readU32Be(data, 16);
    const std::uint32_t height = readU32Be(data, 20);
    if (width > 0x7fffffffu || height > 0x7fffffffu) {
        return std::nullopt;
    }
    return sizeOf(width, height);
}

struct JpegError {
    jpeg_error_mgr base; // first member: libjpeg sees only this part
    std::jmp_buf jump;
};

[[noreturn]] void onJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void onJpegMessage(j_common_ptr, int) {}

// Everything that changes after setjmp lives here, behind a pointer that does not change.
struct JpegState {
    jpeg_decompress_struct info{};
    JpegError error{};
    bool created = false;

    JpegState() = default;
    JpegState(const JpegState&) = delete;
    JpegState& operator=(const JpegState&) = delete;
    ~JpegState()
    {
        if (created) {
            jpeg_destroy_decompress(&info);
        }
    }
};

// The markers up to the start of the scan; no coefficient is read.
bool readJpegHeader(JpegState& s, ByteView data)
{
    if (setjmp(s.error.jump) != 0) {
        return false;
    }
    s.info.err = jpeg_std_error(&s.error.base);
    s.error.base.error_exit = onJpegError;
    s.error.base.emit_message = onJpegMessage;
    jpeg_create_decompress(&s.info);
    s.created = true;
    jpeg_mem_src(&s.info, data.data(), static_cast<unsigned long>(data.size()));
    return jpeg_read_header(&s.info, TRUE) == JPEG_HEADER_OK;
}

Size jpegSize(ByteView data)
{
    auto state = std::make_unique<JpegState>();
    if (!readJpegHeader(*state, data)) {
        return std::nullopt;
    }
    return sizeOf(state->info.image_width, state->info.image_height);
}

struct GifInput {
    ByteView data;
    std::size_t offset = 0;
};

int readGifBytes(GifFileType* gif, GifByteType* out, int count)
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

// The logical screen; a side it leaves at zero comes from the first frame's extent.
Size gifSize(ByteView data)
{
    GifInput input{data, 0};
    int error = 0;
    std::unique_ptr<GifFileType, GifRelease> gif(DGifOpen(&input, readGifBytes, &error));
    if (!gif) {
        return std::nullopt;
    }
    if (gif->SWidth > 0 && gif->SHeight > 0) {
        return sizeOf(static_cast<std::uint64_t>(gif->SWidth), static_cast<std::uint64_t>(gif->SHeight));
    }
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
            return std::nullopt;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) {
                return std::nullopt;
            }
            while (block) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) {
                    return std::nullopt;
                }
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif.get()) == GIF_ERROR) {
            return std::nullopt;
        }
        const GifImageDesc& desc = gif->Image;
        if (desc.Left < 0 || desc.Top < 0 || desc.Width < 1 || desc.Height < 1) {
            return std::nullopt;
        }
        const auto side = [](int screen, int origin, int extent) {
            return screen > 0 ? static_cast<std::uint64_t>(screen)
                              : static_cast<std::uint64_t>(origin) + static_cast<std::uint64_t>(extent);
        };
        return sizeOf(side(gif->SWidth, desc.Left, desc.Width), side(gif->SHeight, desc.Top, desc.Height));
    }
}

// The canvas: the frame's size for a simple file, the extended header's for the others.
Size webpSize(ByteView data)
{
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK || features.width < 1 ||
        features.height < 1) {
        return std::nullopt;
    }
    return sizeOf(static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height));
}

struct TiffInput {
    ByteView data;
    std::uint64_t position = 0;
};

tmsize_t readTiffBytes(thandle_t handle, void* out, tmsize_t count)
{
    auto* input = static_cast<TiffInput*>(handle);
    if (count <= 0 || input->position >= input->data.size()) {
        return 0;
    }
    const std::size_t n =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(count), input->data.size() - input->position);
    std::memcpy(out, input->data.data() + input->position, n);
    input->position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t refuseTiffWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t seekTiff(thandle_t handle, toff_t offset, int whence)
{
    auto* input = static_cast<TiffInput*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = input->position;
    } else if (whence == SEEK_END) {
        base = input->data.size();
    } else if (whence != SEEK_SET) {
        return static_cast<toff_t>(-1);
    }
    const auto signedOffset = static_cast<std::int64_t>(offset);
    if (whence != SEEK_SET && signedOffset < 0) {
        const std::uint64_t back = static_cast<std::uint64_t>(-(signedOffset + 1)) + 1;
        if (back > base) {
            return static_cast<toff_t>(-1);
        }
        input->position = base - back;
    } else {
        if (offset > std::numeric_limits<std::uint64_t>::max() - base) {
            return static_cast<toff_t>(-1);
        }
        input->position = base + offset;
    }
    return input->position;
}

int closeTiff(thandle_t) { return 0; }
toff_t tiffLength(thandle_t handle) { return static_cast<TiffInput*>(handle)->data.size(); }
int noTiffMap(thandle_t, void**, toff_t*) { return 0; }
void noTiffUnmap(thandle_t, void*, toff_t) {}
int silenceTiff(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffRelease {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
struct TiffOptionsRelease {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// The first directory only; strip and tile offsets are left unread ("O"), strips unchopped ("c").
Size tiffSize(ByteView data)
{
    std::unique_ptr<TIFFOpenOptions, TiffOptionsRelease> options(TIFFOpenOptionsAlloc());
    if (!options) {
        return std::nullopt;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), silenceTiff, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), silenceTiff, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(ImageLimits::kMaxPixels * 4));
    TiffInput input{data, 0};
    std::unique_ptr<TIFF, TiffRelease> tif(TIFFClientOpenExt("image", "rmcO", &input, readTiffBytes, refuseTiffWrite,
                                                             seekTiff, closeTiff, tiffLength, noTiffMap, noTiffUnmap,
                                                             options.get()));
    if (!tif) {
        return std::nullopt;
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height)) {
        return std::nullopt;
    }
    return sizeOf(width, height);
}

// The info header's fields; a negative height marks rows stored top-down.
Size bmpSize(ByteView data)
{
    constexpr std::size_t kFileHeaderSize = 14;
    if (data.size() < kFileHeaderSize + 40 || readU32Le(data, 14) < 40) {
        return std::nullopt;
    }
    const auto width = static_cast<std::int32_t>(readU32Le(data, 18));
    const auto height = static_cast<std::int32_t>(readU32Le(data, 22));
    if (width <= 0 || height == 0 || height == INT32_MIN) {
        return std::nullopt;
    }
    return sizeOf(static_cast<std::uint64_t>(width),
                  static_cast<std::uint64_t>(height < 0 ? -std::int64_t{height} : std::int64_t{height}));
}

struct HeifContextRelease {
    void operator()(heif_context* p) const { heif_context_free(p); }
};
struct HeifHandleRelease {
    void operator()(heif_image_handle* p) const { heif_image_handle_release(p); }
};

// The primary image as coded ('ispe'): decoding ignores rotation, mirroring and cropping.
Size heifSize(ByteView data)
{
    // sniffImageFormat has already initialised the library.
    std::unique_ptr<heif_context, HeifContextRelease> context(heif_context_alloc());
    if (!context || heif_context_read_from_memory_without_copy(context.get(), data.data(), data.size(), nullptr).code !=
                        heif_error_Ok) {
        return std::nullopt;
    }
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok || !rawHandle) {
        return std::nullopt;
    }
    std::unique_ptr<heif_image_handle, HeifHandleRelease> handle(rawHandle);
    const int width = heif_image_handle_get_ispe_width(handle.get());
    const int height = heif_image_handle_get_ispe_height(handle.get());
    if (width < 1 || height < 1) {
        return std::nullopt;
    }
    return sizeOf(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
}

} // namespace

std::optional<std::pair<std::size_t, std::size_t>> decodedSize(ByteView data)
{
    switch (sniffImageFormat(data)) {
    case ImageFormat::jpeg:
        return jpegSize(data);
    case ImageFormat::png:
        return pngSize(data);
    case ImageFormat::gif:
        return gifSize(data);
    case ImageFormat::webp:
        return webpSize(data);
    case ImageFormat::tiff:
        return tiffSize(data);
    case ImageFormat::bmp:
        return bmpSize(data);
    case ImageFormat::heif:
        return heifSize(data);
    case ImageFormat::unknown:
        break;
    }
    return std::nullopt;
}

} // namespace platform::imageio
