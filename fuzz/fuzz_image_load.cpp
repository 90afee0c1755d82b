// Image loading from arbitrary bytes: the bytes are written to an in-memory file and
// loaded by path, as the encoder loads its images. Every outcome must be either no
// image or a well-formed premultiplied bitmap within the loader's limits.
//
// Inputs whose header announces more than kMaxFuzzPixels are skipped where the size is
// cheap to read (PNG, JPEG, GIF, BMP, WebP): decoding them is legitimate but takes
// seconds under the sanitizers, and the fuzzer would spend its time there instead of
// exploring. Huge sizes are covered by the end-to-end table and the imageio tests.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/Bitmap.h"
#include "imageio/Image.h"
#include "imageio/ImageLimits.h"

namespace {

constexpr std::uint64_t kMaxFuzzPixels = 1u << 18;

std::uint64_t be16(const std::uint8_t* p) { return (std::uint64_t{p[0]} << 8) | p[1]; }
std::uint64_t le16(const std::uint8_t* p) { return (std::uint64_t{p[1]} << 8) | p[0]; }
std::uint64_t le24(const std::uint8_t* p) { return le16(p) | (std::uint64_t{p[2]} << 16); }
std::uint64_t be32(const std::uint8_t* p) { return (be16(p) << 16) | be16(p + 2); }
std::uint64_t le32abs(const std::uint8_t* p)
{
    const auto v = static_cast<std::int32_t>(le16(p) | (le16(p + 2) << 16));
    return v < 0 ? -static_cast<std::int64_t>(v) : v;
}
bool startsWith(const std::uint8_t* data, std::size_t size, const char* magic, std::size_t length)
{
    return size >= length && std::memcmp(data, magic, length) == 0;
}

// The pixel count a header announces, for the formats where it is cheap to read; 0 otherwise.
std::uint64_t announcedPixels(const std::uint8_t* d, std::size_t size)
{
    if (startsWith(d, size, "\x89PNG", 4) && size >= 24) return be32(d + 16) * be32(d + 20);
    if (startsWith(d, size, "GIF8", 4) && size >= 10) return le16(d + 6) * le16(d + 8);
    if (startsWith(d, size, "BM", 2) && size >= 26) {
        return le16(d + 14) == 12 ? le16(d + 18) * le16(d + 20) : le32abs(d + 18) * le32abs(d + 22);
    }
    if (startsWith(d, size, "RIFF", 4) && size >= 30 && std::memcmp(d + 8, "WEBP", 4) == 0) {
        if (std::memcmp(d + 12, "VP8X", 4) == 0) return (le24(d + 24) + 1) * (le24(d + 27) + 1);
        if (std::memcmp(d + 12, "VP8L", 4) == 0) {
            const std::uint64_t bits = le32abs(d + 21) & 0x0fffffff;
            return ((bits & 0x3fff) + 1) * (((bits >> 14) & 0x3fff) + 1);
        }
        return (le16(d + 26) & 0x3fff) * (le16(d + 28) & 0x3fff);
    }
    if (startsWith(d, size, "\xff\xd8", 2)) {
        std::uint64_t largest = 0;
        // Like the decoder, skip bytes between segments until the next marker.
        for (std::size_t at = 2; at + 9 <= size;) {
            const std::uint8_t marker = d[at + 1];
            if (d[at] != 0xff || marker == 0xff || marker == 0x00) {
                ++at;
                continue;
            }
            if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
                largest = std::max(largest, be16(d + at + 5) * be16(d + at + 7));
            }
            at += marker >= 0xd0 && marker <= 0xd9 ? 2 : 2 + be16(d + at + 2);
        }
        return largest;
    }
    return 0;
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_image_load: %s\n", what);
    std::abort();
}

class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("fuzz-image", MFD_CLOEXEC))
    {
        if (fd_ < 0) fail("memfd_create");
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::string write(const std::uint8_t* data, std::size_t size)
    {
        if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) fail("truncate");
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::write(fd_, data + done, size - done);
            if (n <= 0) fail("write");
            done += static_cast<std::size_t>(n);
        }
        return "/proc/self/fd/" + std::to_string(fd_);
    }

private:
    int fd_;
};

void checkBitmap(const platform::graphics::Bitmap& bitmap)
{
    using platform::imageio::ImageLimits;
    if (!ImageLimits::accepts(bitmap.width(), bitmap.height())) fail("bitmap size outside the limits");
    // Loading checked the whole file: its pixels must decode.
    const auto full = bitmap.level(0);
    if (!full) fail("a loaded image gives no pixels");
    if (full->width != bitmap.width() || full->height != bitmap.height() || full->bytesPerRow() != bitmap.width() * 4)
        fail("bad row layout");
    const std::uint8_t* p = full->pixels.data();
    const std::size_t bytes = full->pixels.size();
    if (bytes != bitmap.bytesPerRow() * bitmap.height()) fail("bad pixel count");
    bool opaque = true;
    for (std::size_t i = 0; i < bytes; i += 4) {
        const std::uint8_t a = p[i + 3];
        if (p[i] > a || p[i + 1] > a || p[i + 2] > a) fail("a colour component exceeds alpha (not premultiplied)");
        opaque &= a == 255;
    }
    if (opaque != bitmap.isOpaque()) fail("isOpaque() disagrees with the pixels");
    const auto last = bitmap.level(bitmap.levelCount() - 1);
    if (!last || last->width != 1 || last->height != 1 || last->pixels.size() != 4) fail("the last level is not 1 x 1");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (announcedPixels(data, size) > kMaxFuzzPixels) return 0;
    static MemoryFile file;
    const std::string path = file.write(data, size);
    const auto image = platform::imageio::Image::fromFile(path);
    if (!image) return 0;
    const auto bitmap = image->bitmap();
    if (!bitmap) return 0;
    checkBitmap(*bitmap);
    return 0;
}
