/*
 * Implements reading and writing of archive bytes over POSIX file descriptors and memory. Sources
 * clip each request to their size and then shift it by the start of their range, so ranges can be
 * nested. The file calls used for data take an explicit offset, so no code here depends on the
 * descriptor's own position. File output gathers sequential writes in a buffer, and patching,
 * truncating, syncing and closing write that buffer out first. Failures are thrown as ELhaError.
 */
#include "archive/lha_io.h"

#include "archive/lha_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessarine {
namespace {

constexpr size_t kWriteBufferSize = 1 << 16;

// Builds its message from errno, so it must be called before anything else can change that value.
[[noreturn]] void ThrowFileError(const std::string& what, const std::filesystem::path& path) {
    throw ELhaError(what + " \"" + path.string() + "\": " + std::strerror(errno));
}

}  // namespace

TLhaFileSource::TLhaFileSource(const std::filesystem::path& path) : Path_(path) {
    Fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd_ < 0) ThrowFileError("cannot open", path);
    struct stat info {};
    if (::fstat(Fd_, &info) != 0) {
        // close may overwrite errno, so the fstat error is kept for the message. The descriptor is
        // closed by hand because the destructor does not run when this constructor throws.
        const int saved = errno;
        ::close(Fd_);
        errno = saved;
        ThrowFileError("cannot read", path);
    }
    // For pipes and devices st_size does not give the amount of data, and pread needs a file that
    // can seek.
    if (!S_ISREG(info.st_mode)) {
        ::close(Fd_);
        throw ELhaError("not a regular file \"" + path.string() + "\"");
    }
    Size_ = static_cast<uint64_t>(info.st_size);
}

TLhaFileSource::TLhaFileSource(const std::filesystem::path& path, uint64_t offset, uint64_t size)
    : TLhaFileSource(path) {
    // Written as a subtraction because offset + size could wrap around. In a file of 100 bytes,
    // offset 40 with size 60 passes and size 61 throws.
    if (offset > Size_ || size > Size_ - offset) {
        ::close(Fd_);
        // The delegated constructor has completed, so the destructor does run after this throw.
        // Without the reset it would close the descriptor a second time.
        Fd_ = -1;
        throw ELhaError("the range is outside the file \"" + path.string() + "\"");
    }
    Start_ = offset;
    Size_ = size;
}

TLhaFileSource::~TLhaFileSource() {
    if (Fd_ >= 0) ::close(Fd_);
}

size_t TLhaFileSource::ReadAt(uint64_t offset, void* buffer, size_t size) const {
    if (offset >= Size_) return 0;
    // Clipping uses the offset within the range, before Start_ is added. With Start_ 100 and Size_
    // 50, a request for 20 bytes at 40 reads 10 bytes at file offset 140.
    size = static_cast<size_t>(std::min<uint64_t>(size, Size_ - offset));
    offset += Start_;
    size_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < size) {
        const ssize_t got = ::pread(Fd_, out + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            ThrowFileError("cannot read", Path_);
        }
        // The file has become shorter since it was opened, so the caller gets the smaller count.
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

TLhaSourceRange::TLhaSourceRange(const TLhaSource& source, uint64_t offset, uint64_t size)
    : Source_(source), Start_(offset), Size_(size) {
    if (offset > source.Size() || size > source.Size() - offset) throw ELhaError("the range is outside its source");
}

size_t TLhaSourceRange::ReadAt(uint64_t offset, void* buffer, size_t size) const {
    if (offset >= Size_) return 0;
    return Source_.ReadAt(Start_ + offset, buffer, static_cast<size_t>(std::min<uint64_t>(size, Size_ - offset)));
}

size_t TLhaMemorySource::ReadAt(uint64_t offset, void* buffer, size_t size) const {
    if (offset >= View_.size()) return 0;
    const size_t count = std::min<uint64_t>(size, View_.size() - offset);
    std::memcpy(buffer, View_.data() + offset, count);
    return count;
}

TLhaFileOutput::TLhaFileOutput(const std::filesystem::path& path)
    : TLhaFileOutput(path, ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644)) {}

TLhaFileOutput::TLhaFileOutput(const std::filesystem::path& path, int fd) : Path_(path), Fd_(fd) {
    if (Fd_ < 0) ThrowFileError("cannot create", path);
    Buffer_.reserve(kWriteBufferSize);
}

std::unique_ptr<TLhaFileOutput> TLhaFileOutput::CreateNew(const std::filesystem::path& path) {
    // O_EXCL makes the existence check and the creation one step, so an existing file is not
    // emptied. Errors other than EEXIST reach the constructor with fd negative and are thrown
    // there.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && errno == EEXIST) return nullptr;
    return std::unique_ptr<TLhaFileOutput>(new TLhaFileOutput(path, fd));
}

TLhaFileOutput::~TLhaFileOutput() {
    if (Fd_ >= 0) ::close(Fd_);
}

void TLhaFileOutput::Write(const void* data, size_t size) {
    if (Fd_ < 0) throw ELhaError("write to a closed file \"" + Path_.string() + "\"");
    const auto* bytes = static_cast<const char*>(data);
    // BufferStart_ + Buffer_.size() equals Position_ between calls. With 60000 bytes buffered, a
    // write of 10000 would exceed 65536, so the 60000 go out first and the new bytes start the
    // next buffer.
    if (Buffer_.size() + size > kWriteBufferSize) {
        WriteBuffer();
        // The buffer is empty here, so a large block can go straight to the file without
        // overtaking earlier bytes.
        if (size >= kWriteBufferSize) {
            WriteAll(Position_, bytes, size);
            Position_ += size;
            BufferStart_ = Position_;
            return;
        }
    }
    Buffer_.append(bytes, size);
    Position_ += size;
}

void TLhaFileOutput::WriteAt(uint64_t offset, const void* data, size_t size) {
    // If the patched bytes were still buffered, writing the buffer later would overwrite the patch
    // with the old contents. Position_ does not change, so sequential writing goes on at the end.
    WriteBuffer();
    WriteAll(offset, static_cast<const char*>(data), size);
}

void TLhaFileOutput::Truncate(uint64_t size) {
    WriteBuffer();
    if (::ftruncate(Fd_, static_cast<off_t>(size)) != 0) ThrowFileError("cannot write", Path_);
    // Both offsets move to the new end, so the next buffered bytes land there.
    Position_ = size;
    BufferStart_ = size;
}

void TLhaFileOutput::Flush() {
    WriteBuffer();
    if (::fsync(Fd_) != 0) ThrowFileError("cannot write", Path_);
}

void TLhaFileOutput::Close() {
    if (Fd_ < 0) return;
    WriteBuffer();
    const int fd = Fd_;
    // Cleared before close, so the destructor does not close the descriptor again if the error
    // below is thrown.
    Fd_ = -1;
    if (::close(fd) != 0) ThrowFileError("cannot write", Path_);
}

void TLhaFileOutput::WriteBuffer() {
    if (Buffer_.empty()) return;
    WriteAll(BufferStart_, Buffer_.data(), Buffer_.size());
    BufferStart_ += Buffer_.size();
    Buffer_.clear();
}

void TLhaFileOutput::WriteAll(uint64_t offset, const char* data, size_t size) {
    while (size > 0) {
        // pwrite may accept only part of the data, so the loop advances by what was written until
        // nothing is left.
        const ssize_t written = ::pwrite(Fd_, data, size, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            ThrowFileError("cannot write", Path_);
        }
        data += written;
        offset += static_cast<uint64_t>(written);
        size -= static_cast<size_t>(written);
    }
}

void TLhaMemoryOutput::WriteAt(uint64_t offset, const void* data, size_t size) {
    // A patch replaces existing bytes and does not extend the archive. With 10 bytes held, 2 bytes
    // at offset 8 fit and 3 throw.
    if (offset + size > Bytes_.size()) throw ELhaError("patch past the end of the archive being written");
    std::memcpy(Bytes_.data() + offset, data, size);
}

}  // namespace tessarine
