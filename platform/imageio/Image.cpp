#include "imageio/Image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <tuple>
#include <vector>

#include "foundation/FileSystemRepresentation.h"
#include "graphics/BitmapCache.h"
#include "imageio/ColorConversion.h"
#include "imageio/DecodeAnyFormat.h"
#include "imageio/ImageFormat.h"
#include "imageio/ImageLimits.h"
#include "imageio/ImageSize.h"
#include "imageio/JpegDecoder.h"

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

// What loading read of a file: its bytes, and what identifies them.
struct FileContent {
    graphics::PixelStorage bytes;
    XXH128_hash_t hash{};
};

XXH128_hash_t contentHash(ByteView bytes) { return XXH3_128bits(bytes.data(), bytes.size()); }

bool sameHash(const XXH128_hash_t& a, const XXH128_hash_t& b) { return XXH128_isEqual(a, b) != 0; }

// Whether a failed call may succeed when tried again: resources that run short for a while.
bool passing(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS; }

[[noreturn]] void throwPassing(int error) { throw std::system_error(error, std::generic_category()); }

// The whole content of a regular, non-empty file within the size limit (in memory that is
// returned to the system when freed, as photos come and go); nothing when there is none. A
// failure that may pass throws std::system_error. `sizeCheck`, when given, is asked about the
// size before the bytes are read, and may refuse it.
std::optional<graphics::PixelStorage> readRegularFile(const std::string& path,
                                                      const std::function<bool(std::size_t)>& sizeCheck = {})
{
    const char* name = foundation::fileSystemRepresentation(path);
    if (!name) return std::nullopt;
    // Non-blocking, so that opening a FIFO never waits for a writer.
    FileDescriptor fd(::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0 && passing(errno)) throwPassing(errno);
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<std::uint64_t>(info.st_size) > ImageLimits::kMaxFileBytes) {
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    if (sizeCheck && !sizeCheck(size)) return std::nullopt;
    graphics::PixelStorage bytes(size);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && passing(errno)) throwPassing(errno);
        if (n <= 0) {
            return std::nullopt; // an error, or the file shrank while being read
        }
        done += static_cast<std::size_t>(n);
    }
    return bytes;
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

unsigned directShift(bool jpeg, std::size_t level)
{
    return jpeg ? static_cast<unsigned>(std::min<std::size_t>(level, kMaxScaleShift)) : 0;
}

// The level directShift(level) of the image in `data`: JPEG scales down by up to 8 while
// decoding, the other formats decode in full. Running out of memory throws.
std::optional<graphics::BitmapSource::Pixels> decodeLevel(ByteView data, std::size_t level)
{
    const bool jpeg = sniffImageFormat(data) == ImageFormat::jpeg;
    const unsigned shift = directShift(jpeg, level);
    std::optional<DecodedImage> decoded = jpeg ? decodeJpeg(data, shift) : decodeAnyFormat(data);
    if (!decoded || !finish(*decoded)) {
        return std::nullopt;
    }
    return graphics::BitmapSource::Pixels{shift, std::move(decoded->rgba)};
}

// A full decode of a format other than JPEG holds the pixels in the decoder's form and ours.
constexpr std::size_t kFullDecodeCopies = 2;

// Compressed bytes held in memory.
class DataSource final : public graphics::BitmapSource {
public:
    DataSource(std::vector<std::uint8_t> bytes, bool jpeg, std::size_t fullBytes)
        : bytes_(std::move(bytes)), jpeg_(jpeg), fullBytes_(fullBytes)
    {
    }
    std::optional<Pixels> decode(std::size_t level) const override { return decodeLevel(bytes_, level); }
    std::size_t directLevel(std::size_t level) const override { return directShift(jpeg_, level); }
    std::size_t decodeOverhead(std::size_t) const override { return jpeg_ ? 0 : fullBytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    bool jpeg_;
    std::size_t fullBytes_;
};

// Files loaded and not yet released, by path and content: entries that name the same file with
// the same content share one bitmap.
class LoadedFiles {
public:
    struct Key {
        std::string path;
        std::size_t size = 0;
        XXH128_hash_t hash{};

        bool operator<(const Key& other) const
        {
            return std::tie(path, size, hash.high64, hash.low64) <
                   std::tie(other.path, other.size, other.hash.high64, other.hash.low64);
        }
    };
    // Kept alive by the bitmap's source; loading the same key again waits for the first.
    struct Slot {
        std::mutex mutex;
        std::weak_ptr<const graphics::Bitmap> bitmap;
    };

    static LoadedFiles& instance()
    {
        static LoadedFiles* const files = new LoadedFiles; // never destroyed, like the bitmaps
        return *files;
    }

    std::shared_ptr<Slot> slot(const Key& key)
    {
        std::lock_guard lock(mutex_);
        auto& weak = slots_[key];
        std::shared_ptr<Slot> slot = weak.lock();
        if (!slot) {
            slot = std::make_shared<Slot>();
            weak = slot;
        }
        if (slots_.size() >= 2 * pruned_) {
            std::erase_if(slots_, [](const auto& entry) { return entry.second.expired(); });
            pruned_ = std::max<std::size_t>(slots_.size(), 16);
        }
        return slot;
    }

private:
    std::mutex mutex_;
    std::map<Key, std::weak_ptr<Slot>> slots_;
    std::size_t pruned_ = 16;
};

// A file, read again whenever pixels are needed; nothing once its content is no longer the
// content loaded.
class FileSource final : public graphics::BitmapSource {
public:
    FileSource(LoadedFiles::Key key, bool jpeg, std::size_t fullBytes, std::shared_ptr<LoadedFiles::Slot> slot)
        : key_(std::move(key)), jpeg_(jpeg), fullBytes_(fullBytes), slot_(std::move(slot))
    {
    }

    std::optional<Pixels> decode(std::size_t level) const override
    {
        const std::optional<graphics::PixelStorage> bytes =
            readRegularFile(key_.path, [&](std::size_t size) { return size == key_.size; });
        if (!bytes || !sameHash(contentHash(*bytes), key_.hash)) {
            return std::nullopt;
        }
        return decodeLevel(*bytes, level);
    }
    std::size_t directLevel(std::size_t level) const override { return directShift(jpeg_, level); }
    std::size_t decodeOverhead(std::size_t) const override
    {
        return key_.size + (jpeg_ ? 0 : (kFullDecodeCopies - 1) * fullBytes_);
    }

private:
    LoadedFiles::Key key_;
    bool jpeg_;
    std::size_t fullBytes_;
    std::shared_ptr<LoadedFiles::Slot> slot_;
};

// The memory checking `data` takes beyond its bytes: a full decode, but for JPEG.
std::size_t checkBytes(ByteView data)
{
    if (sniffImageFormat(data) == ImageFormat::jpeg) {
        return 0;
    }
    const auto size = decodedSize(data);
    const std::size_t pixels = size ? size->first * size->second : ImageLimits::kMaxPixels;
    return kFullDecodeCopies * 4 * std::min<std::size_t>(pixels, ImageLimits::kMaxPixels);
}

// Checks the whole of `data` as decoding it would, and makes a bitmap that `source` decodes when
// its pixels are drawn; `source` is told whether the data is JPEG and how many bytes its full
// decode holds.
std::shared_ptr<const graphics::Bitmap>
deferredBitmap(ByteView data, const std::function<std::shared_ptr<graphics::BitmapSource>(bool, std::size_t)>& source)
{
    if (sniffImageFormat(data) == ImageFormat::jpeg) {
        const auto size = checkJpeg(data);
        if (!size) {
            return nullptr;
        }
        return graphics::Bitmap::createDeferred(size->first, size->second, true,
                                                source(true, size->first * size->second * 4));
    }
    std::optional<DecodedImage> decoded = decodeAnyFormat(data);
    if (!decoded || !finish(*decoded)) {
        return nullptr;
    }
    const bool opaque = graphics::Bitmap::allOpaque(decoded->rgba);
    const std::size_t width = decoded->width;
    const std::size_t height = decoded->height;
    decoded.reset();
    return graphics::Bitmap::createDeferred(width, height, opaque, source(false, width * height * 4));
}

} // namespace

std::shared_ptr<Image> Image::fromData(ByteView data)
{
    try {
        const graphics::BitmapCache::Reservation reservation(checkBytes(data));
        auto bitmap = deferredBitmap(data, [&](bool jpeg, std::size_t fullBytes) {
            return std::make_shared<DataSource>(std::vector<std::uint8_t>(data.begin(), data.end()), jpeg, fullBytes);
        });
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
        std::optional<graphics::PixelStorage> bytes;
        {
            std::optional<graphics::BitmapCache::Reservation> reading;
            bytes = readRegularFile(path, [&](std::size_t size) {
                reading.emplace(size);
                return true;
            });
        }
        if (!bytes) {
            return nullptr;
        }
        LoadedFiles::Key key{path, bytes->size(), contentHash(*bytes)};
        const std::shared_ptr<LoadedFiles::Slot> slot = LoadedFiles::instance().slot(key);
        std::lock_guard lock(slot->mutex);
        std::shared_ptr<const graphics::Bitmap> bitmap = slot->bitmap.lock();
        if (!bitmap) {
            const graphics::BitmapCache::Reservation checking(bytes->size() + checkBytes(*bytes));
            bitmap = deferredBitmap(*bytes, [&](bool jpeg, std::size_t fullBytes) {
                return std::make_shared<FileSource>(key, jpeg, fullBytes, slot);
            });
            if (!bitmap) {
                return nullptr;
            }
            slot->bitmap = bitmap;
        }
        return std::shared_ptr<Image>(new Image(std::move(bitmap)));
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace platform::imageio
