/*
 * Lets a program that is started again pass its work to the instance already running, over a Unix
 * socket in a per-user folder. StartInstance first tries a file lock; when another process holds
 * it, the body goes to that process through SendToInstance. A message is a topic line followed by
 * the body, and its end is marked by closing the sending side. AcceptOne reads up to that end,
 * checks the sender's user and the topic, lets ParseInstanceBody judge the body and answers OK
 * only if it parsed.
 */
#include "shell/instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tessarine {
namespace {

// A links message from a browser may carry many URLs; anything larger is
// not one of ours.
constexpr size_t kMaxMessage = 1 << 20;

// Splits at line feeds and drops one carriage return before each. Blank lines inside the text are
// kept as empty strings, but a final line feed adds none: "a\r\nb\n" gives "a" and "b". Text that
// is not empty gives at least one line, which ParseInstanceBody relies on.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Accepts one to nine digits and no sign or space. The largest value, 999999999, still fits a
// 32-bit int.
bool IsNumber(std::string_view text) {
    if (text.empty() || text.size() > 9) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Closes the descriptor on every return path. It may hold a negative value after a failed call,
// and it cannot be copied because two owners would close the same number twice.
class TFd {
public:
    explicit TFd(int fd) : Fd_(fd) {}
    ~TFd() {
        if (Fd_ >= 0) ::close(Fd_);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return Fd_; }

private:
    int Fd_;
};

using Clock = std::chrono::steady_clock;

// Never negative, since poll takes a negative time-out as waiting without end. Zero makes it check
// once and return.
int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads until end of file; false on a time-out, an error or too much.
bool ReadAll(int fd, std::string& out, Clock::time_point deadline) {
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, RemainingMs(deadline));
        // A signal only restarts the wait. The remaining time is computed anew from the deadline,
        // so repeated signals do not lengthen it.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got < 0) return false;
        // Zero bytes means the other side has closed its sending direction, which is how a
        // complete message is recognised.
        if (got == 0) return true;
        out.append(buffer, static_cast<size_t>(got));
        // Tested after appending, so the text can pass the limit by less than one buffer before it
        // is refused. The topic line counts towards the limit.
        if (out.size() > kMaxMessage) return false;
    }
}

bool WriteAll(int fd, std::string_view data, Clock::time_point deadline) {
    while (!data.empty()) {
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        // MSG_NOSIGNAL turns a vanished reader into an error return; otherwise SIGPIPE would by
        // default end the program. send may take only part of the data, so the loop goes on with
        // the rest.
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (sent < 0) return false;
        data.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

bool SocketAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating zero, so one that exactly fills sun_path is refused
    // rather than cut short.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// This user's folder, not reachable by anyone else.
bool IsPrivateFolder(const std::string& folder) {
    struct stat st {};
    // lstat does not follow a symbolic link, so a link to a folder fails the directory test below.
    if (::lstat(folder.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

// Tells three kinds of body apart: an empty one gives the default message, a first line starting
// with the macro names a file to open, and anything else must be a list of key=value lines with a
// numeric URLCount. "URLCount=1" followed by "URL0=x" is accepted; the second line alone is not.
std::optional<TInstanceMessage> ParseInstanceBody(std::string_view body) {
    TInstanceMessage message;
    if (body.empty()) return message;
    if (body.find('\0') != std::string_view::npos) return std::nullopt;
    std::vector<std::string> lines = SplitLines(body);
    const std::string_view macro = kOpenFileMacro;
    if (lines.front().compare(0, macro.size(), macro) == 0) {
        message.Kind = imkOpenFile;
        message.FileName = lines.front().substr(macro.size());
        if (message.FileName.empty()) return std::nullopt;
        return message;
    }
    bool counted = false;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0) return std::nullopt;
        // The whole key is compared, so URLCount2=1 does not count. If the key is repeated, the
        // last line decides.
        if (line.compare(0, equals, "URLCount") == 0) counted = IsNumber(std::string_view(line).substr(equals + 1));
    }
    if (!counted) return std::nullopt;
    message.Kind = imkLinks;
    std::erase(lines, std::string());
    message.Lines = std::move(lines);
    return message;
}

// Returns an empty string when no suitable folder is found. An absolute XDG_RUNTIME_DIR decides
// alone: if it fails the check, the folder under /tmp is not tried.
std::string InstanceFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/') {
        const std::string folder = runtime;
        return IsPrivateFolder(folder) ? folder : std::string();
    }
    const std::string folder = "/tmp/tessarine-" + std::to_string(::getuid());
    // An existing folder is no error, as an earlier run may have made it. It may also belong to
    // someone else, which is why the check follows.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return IsPrivateFolder(folder) ? folder : std::string();
}

// Closing the descriptor releases the lock; the lock file itself stays in the folder.
TInstanceLock::~TInstanceLock() {
    if (Fd_ >= 0) ::close(Fd_);
}

bool TInstanceLock::TryAcquire(const std::string& folder) {
    if (Fd_ >= 0) return true;
    const std::string path = folder + "/" + kInstanceLockName;
    // Close-on-exec: a program started from here must not keep the lock alive.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // LOCK_NB makes this return at once when another process holds the lock, so StartInstance can
    // turn to sending instead.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    Fd_ = fd;
    return true;
}

TInstanceServer::~TInstanceServer() {
    // A server that never listened must not unlink the path, which may belong to another instance.
    if (Fd_ < 0) return;
    ::close(Fd_);
    ::unlink(Path_.c_str());
}

// On failure errno tells the caller the reason, so it is set by hand for a path that is too long.
bool TInstanceServer::Listen(const std::string& folder) {
    const std::string path = folder + "/" + kInstanceSocketName;
    sockaddr_un address{};
    if (!SocketAddress(path, address)) {
        errno = ENAMETOOLONG;
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Only a socket is replaced: whatever else has that name stays.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
    // bind creates the socket file with the permissions the umask leaves, here for the owner only.
    // The umask is shared by the whole process, so it is put back right after.
    const mode_t old = ::umask(0077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(old);
    if (!bound || ::listen(fd, 16) != 0) {
        // close may change errno, so the reason of the failure is kept across it.
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    Fd_ = fd;
    Path_ = path;
    return true;
}

// Does not wait for a caller: the listening socket is non-blocking, so without a pending
// connection this returns nothing at once. The time-out covers reading the message and sending the
// answer together.
std::optional<TInstanceMessage> TInstanceServer::AcceptOne(std::chrono::milliseconds timeout) {
    if (Fd_ < 0) return std::nullopt;
    const TFd client(::accept4(Fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (client.Get() < 0) return std::nullopt;
    // Only this user's own programs may hand work to this instance.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(client.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
        return std::nullopt;
    }
    const Clock::time_point deadline = Clock::now() + timeout;
    std::string data;
    if (!ReadAll(client.Get(), data, deadline)) return std::nullopt;
    const std::string topic = std::string(kInstanceTopic) + "\n";
    if (data.compare(0, topic.size(), topic) != 0) return std::nullopt;
    std::optional<TInstanceMessage> message = ParseInstanceBody(std::string_view(data).substr(topic.size()));
    if (message) WriteAll(client.Get(), "OK\n", deadline);
    return message;
}

bool SendToInstance(const std::string& folder, std::string_view body, std::chrono::milliseconds timeout) {
    sockaddr_un address{};
    if (!SocketAddress(folder + "/" + kInstanceSocketName, address)) return false;
    const TFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0) return false;
    // Fails when there is no socket file or nobody listens on it; StartInstance then tries again.
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
    const Clock::time_point deadline = Clock::now() + timeout;
    std::string message = std::string(kInstanceTopic) + "\n";
    message.append(body);
    if (!WriteAll(fd.Get(), message, deadline)) return false;
    ::shutdown(fd.Get(), SHUT_WR);
    std::string answer;
    // Only the exact answer counts as handed over. A receiver that refuses the message closes
    // without answering, which reads as an empty text.
    return ReadAll(fd.Get(), answer, deadline) && answer == "OK\n";
}

void StartInstance(const std::string& folder, std::string_view body, TInstanceStart& start) {
    // Without a folder there is neither lock nor server, and start is left as it was.
    if (folder.empty()) return;
    if (!start.Lock.TryAcquire(folder)) {
        // The holder may have taken the lock a moment ago and not listen yet.
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
        // The body runs at least once. Each round sends first and then tries the lock, because the
        // holder may have ended in the meantime and this process can take its place.
        do {
            if (SendToInstance(folder, body)) {
                start.HandedOver = true;
                return;
            }
            if (start.Lock.TryAcquire(folder)) break;
            ::usleep(50 * 1000);
        } while (Clock::now() < deadline);
    }
    start.Server.Listen(folder);
}

}  // namespace tessarine
