#include "imageio/Image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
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

// The whole content of a regular, non-empty file within the size limit.
std::optional<std::vector<std::uint8_t>> readRegularFile(const std::string& path)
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
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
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

} // namespace

std::shared_ptr<Image> Image::fromData(ByteView data)
{
    try {
        std::optional<DecodedImage> decoded = decode(data);
        if (!decoded || !ImageLimits::accepts(decoded->width, decoded->height) ||
            decoded->rgba.size() != decoded->width * decoded->height * 4) {
            return nullptr;
        }
        if (!decoded->opaqueBgra) {
            convertToSrgb(*decoded);
            premultiplyToBgra(decoded->rgba);
        }
        auto bitmap = graphics::Bitmap::create(decoded->width, decoded->height, std::move(decoded->rgba));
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
        std::optional<std::vector<std::uint8_t>> bytes = readRegularFile(path);
        if (!bytes) {
            return nullptr;
        }
        return fromData(*bytes);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace platform::imageio
