#include "imageio/Image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "foundation/FileSystemRepresentation.h"
#include "imageio/BmpDecoder.h"
#include "imageio/ColorConversion.h"
#include "imageio/GifDecoder.h"
#include "imageio/HeifDecoder.h"
#include "imageio/ImageFormat.h"
#include "imageio/ImageLimits.h"
#include "imageio/JpegDecoder.h"
#include "imageio/PngDecoder.h"
#include "imageio/TiffDecoder.h"
#include "imageio/WebpDecoder.h"

namespace platform::imageio {
namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Which file, in which state: a file replaced or rewritten since no longer matches.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The whole content of a regular, non-empty file within the size limit (in memory that is
// returned to the system when freed, as photos come and go).
std::optional<graphics::PixelStorage> readRegularFile(const std::string& path, FileIdentity& identity)
{
    const char* name = foundation::fileSystemRepresentation(path);
    if (!name) return std::nullopt;
    // Non-blocking, so that opening a FIFO never waits for a writer.
    FileDescriptor fd(::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<std::uint64_t>(info.st_size) > ImageLimits::kMaxFileBytes) {
        return std::nullopt;
    }
    identity = {info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
    graphics::PixelStorage bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt; // an error, or the file shrank while being read
        }
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

std::optional<DecodedImage> decode(ByteView data)
{
    switch (sniffImageFormat(data)) {
    case ImageFormat::jpeg:
        return decodeJpeg(data);
    case ImageFormat::png:
        return decodePng(data);
    case ImageFormat::gif:
        return decodeGif(data);
    case ImageFormat::webp:
        return decodeWebp(data);
    case ImageFormat::tiff:
        return decodeTiff(data);
    case ImageFormat::bmp:
        return decodeBmp(data);
    case ImageFormat::heif:
        return decodeHeif(data);
    case ImageFormat::unknown:
        break;
    }
    return std::nullopt;
}

inline std::uint8_t premultiply(unsigned channel, unsigned alpha)
{
    const unsigned t = channel * alpha + 128;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

// Straight RGBA to premultiplied BGRA, in place.
void premultiplyToBgra(graphics::PixelStorage& pixels)
{
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const unsigned r = pixels[i];
        const unsigned g = pixels[i + 1];
        const unsigned b = pixels[i + 2];
        const unsigned a = pixels[i + 3];
        if (a == 255) {
            pixels[i] = static_cast<std::uint8_t>(b);
            pixels[i + 2] = static_cast<std::uint8_t>(r);
        } else {
            pixels[i] = premultiply(b, a);
            pixels[i + 1] = premultiply(g, a);
            pixels[i + 2] = premultiply(r, a);
        }
    }
}

// Decoded pixels made final: sRGB, premultiplied BGRA.
bool finish(DecodedImage& decoded)
{
    if (!ImageLimits::accepts(decoded.width, decoded.height) ||
        decoded.rgba.size() != decoded.width * decoded.height * 4) {
        return false;
    }
    if (!decoded.opaqueBgra) {
        convertToSrgb(decoded);
        premultiplyToBgra(decoded.rgba);
    }
    return true;
}

// Level `level` of the image in `data`, or the nearest larger one the format makes directly:
// JPEG scales down by up to 8 while decoding, the other formats decode in full.
std::optional<graphics::BitmapSource::Pixels> decodeLevel(ByteView data, std::size_t level)
{
    try {
        const bool jpeg = sniffImageFormat(data) == ImageFormat::jpeg;
        const unsigned shift = jpeg ? static_cast<unsigned>(std::min<std::size_t>(level, kMaxScaleShift)) : 0;
        std::optional<DecodedImage> decoded = jpeg ? decodeJpeg(data, shift) : decode(data);
        if (!decoded || !finish(*decoded)) {
            return std::nullopt;
        }
        return graphics::BitmapSource::Pixels{shift, std::move(decoded->rgba)};
    } catch (const std::exception&) { // out of memory
        return std::nullopt;
    }
}

// Compressed bytes held in memory.
class DataSource final : public graphics::BitmapSource {
public:
    explicit DataSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::optional<Pixels> decode(std::size_t level) const override { return decodeLevel(bytes_, level); }

private:
    std::vector<std::uint8_t> bytes_;
};

// A file, read again whenever pixels are needed; nothing once it is no longer the file that was
// loaded.
class FileSource final : public graphics::BitmapSource {
public:
    FileSource(std::string path, FileIdentity identity) : path_(std::move(path)), identity_(identity) {}

    std::optional<Pixels> decode(std::size_t level) const override
    {
        try {
            FileIdentity identity;
            const std::optional<graphics::PixelStorage> bytes = readRegularFile(path_, identity);
            if (!bytes || !(identity == identity_)) {
                return std::nullopt;
            }
            return decodeLevel(*bytes, level);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

private:
    std::string path_;
    FileIdentity identity_;
};

// Checks the whole of `data` as decoding it would, and makes a bitmap that `source` decodes when
// its pixels are drawn.
std::shared_ptr<const graphics::Bitmap>
deferredBitmap(ByteView data, const std::function<std::shared_ptr<graphics::BitmapSource>()>& source)
{
    if (sniffImageFormat(data) == ImageFormat::jpeg) {
        const auto size = checkJpeg(data);
        if (!size) {
            return nullptr;
        }
        return graphics::Bitmap::createDeferred(size->first, size->second, true, source());
    }
    std::optional<DecodedImage> decoded = decode(data);
    if (!decoded || !finish(*decoded)) {
        return nullptr;
    }
    return graphics::Bitmap::createDeferred(decoded->width, decoded->height, graphics::Bitmap::allOpaque(decoded->rgba),
                                            source());
}

} // namespace

std::shared_ptr<Image> Image::fromData(ByteView data)
{
    try {
        auto bitmap = deferredBitmap(
            data, [&] { return std::make_shared<DataSource>(std::vector<std::uint8_t>(data.begin(), data.end())); });
        if (!bitmap) {
            return nullptr;
        }
        return std::shared_ptr<Image>(new Image(std::move(bitmap)));
    } catch (const std::exception&) { // out of memory, or a size no container can hold
        return nullptr;
    }
}

std::shared_ptr<Image> Image::fromFile(const std::string& path)
{
    try {
        FileIdentity identity;
        std::optional<graphics::PixelStorage> bytes = readRegularFile(path, identity);
        if (!bytes) {
            return nullptr;
        }
        auto bitmap = deferredBitmap(*bytes, [&] { return std::make_shared<FileSource>(path, identity); });
        if (!bitmap) {
            return nullptr;
        }
        return std::shared_ptr<Image>(new Image(std::move(bitmap)));
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace platform::imageio
