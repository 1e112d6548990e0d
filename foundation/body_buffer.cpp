/*
 * Collects a body in memory and moves it to an unnamed file once it grows past the limit. Fd_
 * tells which state holds: below zero the bytes are in Memory_, otherwise they are in the file and
 * Memory_ is empty. Append makes the change through MoveToFile, and Clear or TakeText returns the
 * buffer to the memory state. Size_ counts the valid bytes in both states and is also the offset
 * of the next write. File access uses explicit offsets, so the readers share no file position.
 */
#include "foundation/body_buffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

namespace tessarine {
namespace {

[[noreturn]] void ThrowSystemError(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// An unnamed file in `folder`: O_TMPFILE where the file system has it, else
// a file made under a unique name and unlinked at once.
int OpenUnnamedFile(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string pattern = (folder / "body.XXXXXX").string();
    // mkostemp writes the chosen name into pattern, which the unlink below needs. The file then
    // lives only as long as its descriptor.
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (named < 0) ThrowSystemError("cannot make a temporary file in " + folder.string());
    ::unlink(pattern.c_str());
    return named;
}

void WriteWhole(int fd, const char* data, size_t size, uint64_t offset) {
    size_t done = 0;
    while (done < size) {
        const ssize_t wrote = ::pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) ThrowSystemError("cannot write a body");
        done += static_cast<size_t>(wrote);
    }
}

void ReadWhole(int fd, char* data, size_t size, uint64_t offset) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ThrowSystemError("cannot read a body");
        if (got == 0) {
            // A read of zero bytes sets no errno, so one is supplied for the exception.
            errno = EIO;
            ThrowSystemError("a body's file ended early");
        }
        done += static_cast<size_t>(got);
    }
}

}  // namespace

// Size_ is taken from Memory_, which is declared earlier and so already filled; the parameter has
// been moved from. A body above kMemoryLimit stays in memory until the next Append that adds
// bytes.
TBodyBuffer::TBodyBuffer(std::string bytes) : Memory_(std::move(bytes)), Size_(Memory_.size()) {}

TBodyBuffer::~TBodyBuffer() { CloseFile(); }

TBodyBuffer::TBodyBuffer(TBodyBuffer&& other) noexcept
    : Folder_(std::move(other.Folder_)),
      Memory_(std::move(other.Memory_)),
      Fd_(std::exchange(other.Fd_, -1)),
      Size_(std::exchange(other.Size_, 0)) {
    // A moved-from string has unspecified content, so it is cleared to agree with the size of 0.
    other.Memory_.clear();
}

TBodyBuffer& TBodyBuffer::operator=(TBodyBuffer&& other) noexcept {
    if (this == &other) return *this;
    CloseFile();
    Folder_ = std::move(other.Folder_);
    Memory_ = std::move(other.Memory_);
    other.Memory_.clear();
    Fd_ = std::exchange(other.Fd_, -1);
    Size_ = std::exchange(other.Size_, 0);
    return *this;
}

void TBodyBuffer::CloseFile() {
    if (Fd_ >= 0) ::close(Fd_);
    Fd_ = -1;
}

void TBodyBuffer::Clear() {
    CloseFile();
    // The memory of a large body goes too, not only its bytes.
    std::string().swap(Memory_);
    Size_ = 0;
}

void TBodyBuffer::Append(std::string_view bytes) {
    if (bytes.empty()) return;
    // The limit itself still fits: 1048000 bytes plus 576 make 1048576 and stay in memory, and one
    // byte more moves the body to the file.
    if (!InFile() && Size_ + bytes.size() > kMemoryLimit) MoveToFile();
    if (InFile()) {
        WriteAtEnd(bytes);
    } else {
        Memory_.append(bytes);
    }
    // Advanced only after the bytes are stored. If a file write fails halfway, Size_ still marks
    // the old end, and the next Append writes over the partial bytes.
    Size_ += bytes.size();
}

void TBodyBuffer::MoveToFile() {
    const std::filesystem::path folder = Folder_.empty() ? std::filesystem::temp_directory_path() : Folder_;
    const int fd = OpenUnnamedFile(folder);
    try {
        WriteWhole(fd, Memory_.data(), Memory_.size(), 0);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // Set only when the copy is complete, so a failure leaves the body in memory as it was.
    Fd_ = fd;
    std::string().swap(Memory_);
}

void TBodyBuffer::WriteAtEnd(std::string_view bytes) { WriteWhole(Fd_, bytes.data(), bytes.size(), Size_); }

std::string TBodyBuffer::ReadAll() const {
    if (!InFile()) return Memory_;
    std::string bytes(static_cast<size_t>(Size_), '\0');
    ReadWhole(Fd_, bytes.data(), bytes.size(), 0);
    return bytes;
}

std::string TBodyBuffer::TakeText() {
    // If reading the file throws, Clear is not reached and the body is kept.
    std::string bytes = InFile() ? ReadAll() : std::move(Memory_);
    Clear();
    return bytes;
}

void TBodyBuffer::WriteTo(int fd, uint64_t offset) const {
    if (!InFile()) {
        WriteWhole(fd, Memory_.data(), Memory_.size(), offset);
        return;
    }
    // In the kernel first; a file system or kernel that cannot copy between
    // these two files gets the bytes through a bounded buffer instead.
    off_t from = 0;
    off_t to = static_cast<off_t>(offset);
    uint64_t left = Size_;
    while (left > 0) {
        const ssize_t copied = ::copy_file_range(Fd_, &from, fd, &to, static_cast<size_t>(left), 0);
        if (copied < 0 && errno == EINTR) continue;
        // Zero is treated like an error here, since repeating the call might make no progress.
        if (copied <= 0) break;
        left -= static_cast<uint64_t>(copied);
    }
    constexpr size_t kChunk = size_t{1} << 20;
    std::vector<char> chunk(left > 0 ? kChunk : 0);
    // Continues where the kernel copy stopped. If it copied 1 MiB of 3 MiB, from is at 1 MiB and
    // two chunks of 1 MiB remain.
    while (left > 0) {
        const size_t size = static_cast<size_t>(std::min<uint64_t>(left, kChunk));
        ReadWhole(Fd_, chunk.data(), size, static_cast<uint64_t>(from));
        WriteWhole(fd, chunk.data(), size, static_cast<uint64_t>(to));
        from += static_cast<off_t>(size);
        to += static_cast<off_t>(size);
        left -= size;
    }
}

}  // namespace tessarine
