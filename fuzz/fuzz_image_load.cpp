// Image loading from arbitrary bytes: the bytes are written to an in-memory file and
// loaded by path, as the encoder loads its images. Every outcome must be either no
// image or a well-formed premultiplied bitmap within the loader's limits.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "graphics/Bitmap.h"
#include "imageio/Image.h"
#include "imageio/ImageLimits.h"

namespace {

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
    if (bitmap.bytesPerRow() != bitmap.width() * 4 || !bitmap.data()) fail("bad row layout");
    const std::uint8_t* p = bitmap.data();
    const std::size_t bytes = bitmap.bytesPerRow() * bitmap.height();
    bool opaque = true;
    for (std::size_t i = 0; i < bytes; i += 4) {
        const std::uint8_t a = p[i + 3];
        if (p[i] > a || p[i + 1] > a || p[i + 2] > a) fail("a colour component exceeds alpha (not premultiplied)");
        opaque &= a == 255;
    }
    if (opaque != bitmap.isOpaque()) fail("isOpaque() disagrees with the pixels");
    const auto& last = bitmap.level(bitmap.levelCount() - 1);
    if (last.width != 1 || last.height != 1 || last.pixels.size() != 4) fail("the last level is not 1 x 1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static MemoryFile file;
    const std::string path = file.write(data, size);
    const auto image = platform::imageio::Image::fromFile(path);
    if (!image) return 0;
    const auto bitmap = image->bitmap();
    if (!bitmap) return 0;
    checkBitmap(*bitmap);
    return 0;
}
