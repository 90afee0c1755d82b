/*
 * Creates the output file with a new descriptor and sends libav's output through byte contexts
 * built on that descriptor, instead of letting libav open the path. The writer context and each
 * read-back context own a separate Cursor and use pread and pwrite, so no context moves another's
 * offset. attach swaps in open and close callbacks, so when the muxer reopens its output by name
 * it gets a reader on the same descriptor.
 */
#include "assetwriter/OutputFile.h"

#include "foundation/FileSystemRepresentation.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>

namespace platform::assetwriter {
namespace {

// The buffer comes from av_malloc because avio_alloc_context needs libav-allocated memory.
constexpr int bufferSize = 256 * 1024;

// One reading or writing position in the file; contexts share the descriptor,
// not the position.
struct Cursor {
    int fd;
    std::int64_t position = 0;
};

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WrittenBytes = const std::uint8_t*;
#else
using WrittenBytes = std::uint8_t*;
#endif

int writePacket(void* opaque, WrittenBytes data, int size)
{
    auto& cursor = *static_cast<Cursor*>(opaque);
    int done = 0;
    while (done < size) {
        // A short write advances the count and the offset and loops again. EINTR retries, other
        // errors become AVERROR codes, and a zero-byte write counts as EIO so the loop cannot
        // spin.
        const ssize_t n = ::pwrite(cursor.fd, data + done, static_cast<std::size_t>(size - done), cursor.position);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return AVERROR(errno);
        if (n == 0) return AVERROR(EIO);
        done += static_cast<int>(n);
        cursor.position += n;
    }
    return size;
}

int readPacket(void* opaque, std::uint8_t* data, int size)
{
    auto& cursor = *static_cast<Cursor*>(opaque);
    for (;;) {
        // One read's result is returned even when short, and zero bytes is reported as
        // AVERROR_EOF.
        const ssize_t n = ::pread(cursor.fd, data, static_cast<std::size_t>(size), cursor.position);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return AVERROR(errno);
        if (n == 0) return AVERROR_EOF;
        cursor.position += n;
        return static_cast<int>(n);
    }
}

std::int64_t fileSize(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) return AVERROR(errno);
    return info.st_size;
}

std::int64_t seek(void* opaque, std::int64_t offset, int whence)
{
    auto& cursor = *static_cast<Cursor*>(opaque);
    // AVSEEK_FORCE is only a hint and is dropped before whence is matched; AVSEEK_SIZE asks for
    // the size without moving.
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return fileSize(cursor.fd);
    std::int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = cursor.position;
    } else if (whence == SEEK_END) {
        base = fileSize(cursor.fd);
        if (base < 0) return base;
    } else if (whence != SEEK_SET) {
        return AVERROR(EINVAL);
    }
    // Rejects results below zero or beyond int64 range. With base 100, offset -150 fails and
    // offset -100 lands at 0.
    if (offset < -base || offset > std::numeric_limits<std::int64_t>::max() - base) return AVERROR(EINVAL);
    cursor.position = base + offset;
    return cursor.position;
}

AVIOContext* makeContext(int fd, bool writing)
{
    auto* buffer = static_cast<unsigned char*>(av_malloc(bufferSize));
    if (!buffer) return nullptr;
    auto* cursor = new Cursor{fd};
    AVIOContext* context = avio_alloc_context(buffer, bufferSize, writing ? 1 : 0, cursor,
                                              writing ? nullptr : readPacket, writing ? writePacket : nullptr, seek);
    if (!context) {
        delete cursor;
        av_free(buffer);
    }
    return context;
}

void freeContext(AVIOContext*& context)
{
    delete static_cast<Cursor*>(context->opaque);
    // The buffer is freed through the context because libav may have replaced the one passed in.
    av_freep(&context->buffer);
    avio_context_free(&context);
}

} // namespace

std::unique_ptr<OutputFile> OutputFile::open(const std::string& path, const std::string& what, foundation::Error* error)
{
    const auto fail = [&](foundation::Error value) {
        if (error) *error = std::move(value);
        return std::unique_ptr<OutputFile>();
    };
    const auto notAFile = [&] {
        return fail(foundation::Error(foundation::posixErrorDomain, EINVAL, what + ": not a regular file"));
    };
    const char* name = foundation::fileSystemRepresentation(path);
    // An empty path, or one with no file-system form, fails with EINVAL before anything is
    // created.
    if (path.empty() || !name) return fail(foundation::Error::posix(EINVAL, what));

    // Only a new regular file is made: nothing that exists at the path, a link
    // least of all, is opened, followed or emptied. Read and write, since the
    // muxer reads its output back.
    const int fd = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int code = errno;
        // Looked at only to say why; nothing is opened after this.
        struct stat info {};
        // Errors other than EEXIST keep their own code, and so does EEXIST when lstat cannot
        // examine the entry.
        if (code != EEXIST || ::lstat(name, &info) != 0) return fail(foundation::Error::posix(code, what));
        if (S_ISDIR(info.st_mode)) return fail(foundation::Error::posix(EISDIR, what));
        // Links, FIFOs, sockets and device nodes all end here.
        if (!S_ISREG(info.st_mode)) return notAFile();
        // A file that may not be written (immutable, read-only) is named for that.
        if (::faccessat(AT_FDCWD, name, W_OK, AT_SYMLINK_NOFOLLOW) != 0 &&
            (errno == EPERM || errno == EACCES || errno == EROFS)) {
            return fail(foundation::Error::posix(errno, what));
        }
        // An existing regular file that is writable is still refused, with EEXIST.
        return fail(foundation::Error::posix(EEXIST, what));
    }
    // From here the OutputFile owns the descriptor, so a failure below closes it through the
    // destructor.
    std::unique_ptr<OutputFile> file(new OutputFile(fd));
    file->context_ = makeContext(fd, true);
    if (!file->context_) return fail(foundation::Error::posix(ENOMEM, what));
    return file;
}

OutputFile::~OutputFile() { close(); }

void OutputFile::attach(AVFormatContext* format)
{
    // AVFMT_FLAG_CUSTOM_IO keeps FormatContextDeleter from closing this context.
    format->pb = context_;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->opaque = this;
    url_ = format->url ? format->url : "";
    defaultOpen_ = format->io_open;
    defaultClose_ = format->io_close2;
    format->io_open = openContext;
    format->io_close2 = closeContext;
}

// The muxer reads back what it wrote through a context of its own, opened by
// the output's name: that one reads the open file too.
int OutputFile::openContext(AVFormatContext* format, AVIOContext** context, const char* url, int flags,
                            AVDictionary** options)
{
    auto& file = *static_cast<OutputFile*>(format->opaque);
    // Only a read-only open of exactly the output's own URL is served from the descriptor. Writes
    // and other names pass through, or fail with ENOSYS when there is no previous callback.
    if (flags == AVIO_FLAG_READ && url && file.url_ == url) {
        *context = makeContext(file.fd_, false);
        if (!*context) return AVERROR(ENOMEM);
        file.readers_.push_back(*context);
        return 0;
    }
    return file.defaultOpen_ ? file.defaultOpen_(format, context, url, flags, options) : AVERROR(ENOSYS);
}

int OutputFile::closeContext(AVFormatContext* format, AVIOContext* context)
{
    auto& file = *static_cast<OutputFile*>(format->opaque);
    // Contexts this file made are found in readers_ and freed here. Any other context goes to the
    // previous close callback, or to avio_close when there is none.
    for (auto it = file.readers_.begin(); it != file.readers_.end(); ++it) {
        if (*it != context) continue;
        file.readers_.erase(it);
        freeContext(context);
        return 0;
    }
    return file.defaultClose_ ? file.defaultClose_(format, context) : avio_close(context);
}

int OutputFile::close()
{
    int result = 0;
    // Readers go first, then the writer is flushed, so its buffered bytes reach the file before
    // its error field is read.
    for (AVIOContext* reader : readers_) freeContext(reader);
    readers_.clear();
    if (context_) {
        avio_flush(context_);
        result = context_->error;
        freeContext(context_);
    }
    if (fd_ >= 0) {
        // A close error is reported only when no write error came before it. freeContext nulls
        // context_ and fd_ becomes -1, so a second call, such as the destructor's, does nothing.
        if (::close(fd_) != 0 && result == 0) result = AVERROR(errno);
        fd_ = -1;
    }
    return result;
}

} // namespace platform::assetwriter
