/*
 * Replaces a file by writing a temporary file beside it and renaming that over the target, and
 * reads whole files. The order in WriteFileAtomically carries the guarantee: permissions, bytes,
 * optional flush, close, then rename. Until the rename succeeds, a TTemporaryFile closes and
 * removes the temporary file on every exit by exception. Failures go through Fail, which names the
 * path the caller gave, not the temporary one.
 */
#include "foundation/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessarine {
namespace {

[[noreturn]] void Fail(int error, const std::string& what, const std::string& path) {
    throw std::system_error(error, std::generic_category(), what + " \"" + path + "\"");
}

// Closes the descriptor and removes the temporary file unless released.
class TTemporaryFile {
public:
    TTemporaryFile(int fd, std::string path) : Fd_(fd), Path_(std::move(path)) {}
    ~TTemporaryFile() {
        if (Fd_ >= 0) ::close(Fd_);
        if (!Path_.empty()) ::unlink(Path_.c_str());
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    int Fd() const { return Fd_; }
    int Close() {
        const int result = ::close(Fd_);
        // Marks the descriptor as gone even when close failed, so that the destructor does not
        // close a number that another thread may have been given since.
        Fd_ = -1;
        return result;
    }
    void Keep() { Path_.clear(); }

private:
    int Fd_;
    std::string Path_;
};

// A rename onto a symbolic link would replace the link itself, so the link is followed first. If
// it cannot be resolved, the path is used as given.
std::string ResolveTarget(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) return path;
    const auto target = std::filesystem::weakly_canonical(path, error);
    return error ? path : target.string();
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view bytes, bool durable) {
    if (path.empty()) Fail(ENOENT, "Cannot create file", path);
    const std::string target = ResolveTarget(path);
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        // O_EXCL refuses a name that already exists, and the loop then tries the next counter
        // value. Any other error, or too many taken names, ends the attempts.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt > 100)) Fail(errno, "Cannot create file", path);
    }
    TTemporaryFile file(fd, temporary);
    struct stat existing {};
    // The mode given to open is cut down by the umask, while fchmod sets it exactly. The mask
    // drops the file type bits and keeps the permission bits.
    if (::stat(target.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail(n < 0 ? errno : EIO, "Cannot write file", path);
        // write may take only part of the bytes: if 4096 of 10000 are written, the next round
        // offers the remaining 5904.
        written += static_cast<size_t>(n);
    }
    if (durable && ::fsync(fd) != 0) Fail(errno, "Cannot write file", path);
    // Some file systems report a failed write only at close, so this is checked while the old file
    // is still in place.
    if (file.Close() != 0) Fail(errno, "Cannot write file", path);
    if (::rename(temporary.c_str(), target.c_str()) != 0) Fail(errno, "Cannot create file", path);
    // After the rename the temporary name is no longer ours, so the destructor must not unlink it.
    file.Keep();
    if (!durable) return;
    // Make the rename itself durable; a failure here loses nothing already written.
    const std::string folder = std::filesystem::path(target).parent_path().string();
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false;
        Fail(errno, "Cannot open file", path);
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            bytes.clear();
            Fail(error, "Cannot read file", path);
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

}  // namespace tessarine
