/*
 * Accepts SOCKS5 clients on a loopback port and connects each to the target it asks for, keeping a
 * record of the exchange. One acceptor thread adds a record, a socket entry and a worker thread
 * per client; the worker negotiates, then relays until one side ends. Mutex_ guards the login, the
 * records, the socket list and the stop flag, and is not held during network reads, writes or
 * connects. Stop relies on the socket list to end blocked workers before joining them.
 */
#include "testsupport/socks_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>

namespace tessarine::testing {
namespace {

// Asks for no more than is still missing, so bytes of the next message stay in the socket for the
// next read or for Relay. If 5 bytes are wanted and recv gives 2, the next call asks for 3. A
// count of 0 succeeds with an empty result; on failure `out` may hold a part.
bool ReadExact(int fd, size_t count, std::string& out) {
    out.clear();
    while (out.size() < count) {
        char buffer[512];
        const size_t want = std::min(sizeof(buffer), count - out.size());
        const ssize_t got = recv(fd, buffer, want, 0);
        if (got > 0) {
            out.append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE
        // and by default end the test program.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

uint8_t Byte(const std::string& bytes, size_t at) { return static_cast<uint8_t>(bytes.at(at)); }

// A SOCKS5 reply with the given code and an all-zero IPv4 bound address.
std::string Reply(uint8_t code) { return std::string{5, static_cast<char>(code), 0, 1, 0, 0, 0, 0, 0, 0}; }

// Tries the resolved addresses in turn until one connects. The caller owns the returned
// descriptor; -1 means that the name did not resolve or no address answered.
int ConnectTo(const std::string& host, uint16_t port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* at = found; at != nullptr && fd < 0; at = at->ai_next) {
        fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (fd >= 0 && connect(fd, at->ai_addr, at->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

}  // namespace

TSocksProxy::TSocksProxy() {
    Listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Listener_ < 0) throw std::runtime_error("socks proxy: socket");
    const int yes = 1;
    setsockopt(Listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(Listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(Listener_, 16) != 0 ||
        getsockname(Listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(Listener_);
        throw std::runtime_error("socks proxy: cannot listen");
    }
    // bind was given port 0, and getsockname has put the port the system chose into `address`.
    Port_ = ntohs(address.sin_port);
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) != 0) {
        close(Listener_);
        throw std::runtime_error("socks proxy: pipe");
    }
    WakeRead_ = wake[0];
    WakeWrite_ = wake[1];
    // Started last: the loop reads the listener and the pipe without the lock, so they must be set
    // before it runs.
    Acceptor_ = std::thread([this] { AcceptLoop(); });
}

TSocksProxy::~TSocksProxy() { Stop(); }

void TSocksProxy::RequireLogin(std::string user, std::string password) {
    std::lock_guard lock(Mutex_);
    User_ = std::move(user);
    Password_ = std::move(password);
    LoginRequired_ = true;
}

std::vector<TSocksConnection> TSocksProxy::Connections() const {
    std::lock_guard lock(Mutex_);
    return Connections_;
}

size_t TSocksProxy::ConnectionCount() const {
    std::lock_guard lock(Mutex_);
    return Connections_.size();
}

// Records are reached by index because a new client can make Connections_ reallocate; none is
// removed, so an index stays valid. `change` runs under Mutex_ and must not call a method that
// locks it.
template <class F>
void TSocksProxy::Update(size_t index, F&& change) {
    std::lock_guard lock(Mutex_);
    change(Connections_[index]);
}

// The order matters: sockets are shut down first, then the acceptor is joined so that no worker
// can be added, then the workers are joined. Sockets are only shut down here, since each worker
// closes its own. A later call returns at the flag.
void TSocksProxy::Stop() {
    {
        std::lock_guard lock(Mutex_);
        if (Stopping_) return;
        Stopping_ = true;
        // Ends every blocked read of the relays and negotiations.
        for (int fd : OpenSockets_) shutdown(fd, SHUT_RDWR);
    }
    // The acceptor sleeps in poll without a time-out; this byte wakes it.
    const char wake = 1;
    (void)!write(WakeWrite_, &wake, 1);
    if (Acceptor_.joinable()) Acceptor_.join();
    std::vector<std::thread> workers;
    {
        // The threads are joined outside the lock because a worker needs Mutex_ to finish.
        std::lock_guard lock(Mutex_);
        workers.swap(Workers_);
    }
    for (std::thread& worker : workers) worker.join();
    close(Listener_);
    close(WakeRead_);
    close(WakeWrite_);
}

void TSocksProxy::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{Listener_, POLLIN, 0}, {WakeRead_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the listener, so stopping wins when both are ready.
        if (fds[1].revents != 0) return;
        const int client = accept4(Listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard lock(Mutex_);
        // Stop may have gone through OpenSockets_ between the accept and this lock, and would then
        // miss this client.
        if (Stopping_) {
            close(client);
            return;
        }
        // The worker's first use of its record waits for this lock, so the entry is there by then.
        const size_t index = Connections_.size();
        Connections_.emplace_back();
        OpenSockets_.push_back(client);
        Workers_.emplace_back([this, client, index] { Serve(client, index); });
    }
}

void TSocksProxy::Serve(int client, size_t index) {
    Negotiate(client, index);
    std::lock_guard lock(Mutex_);
    // Leaves the list under the same lock as the close; otherwise Stop could shut down an
    // unrelated socket that had been given the same number.
    OpenSockets_.erase(std::remove(OpenSockets_.begin(), OpenSockets_.end(), client), OpenSockets_.end());
    close(client);
}

// Goes through method choice, optional login and request, then stays in Relay until the connection
// ends. The result is true once a target was connected; Serve does not use it.
bool TSocksProxy::Negotiate(int client, size_t index) {
    std::string bytes;
    if (!ReadExact(client, 2, bytes) || Byte(bytes, 0) != 5) return false;
    std::string methods;
    // The second byte is the number of methods: for 5, 2, 0, 2 this reads the two bytes 0 and 2.
    if (!ReadExact(client, Byte(bytes, 1), methods)) return false;
    std::string user;
    std::string password;
    bool loginRequired = false;
    {
        // Copied so that the slow reads below run unlocked; a RequireLogin after this point
        // affects later connections only.
        std::lock_guard lock(Mutex_);
        user = User_;
        password = Password_;
        loginRequired = LoginRequired_;
    }
    // Method 0 is no authentication, 2 is user name and password. A client that does not offer the
    // one needed gets 0xFF.
    const char method = loginRequired ? 2 : 0;
    if (methods.find(method) == std::string::npos) {
        Update(index, [](TSocksConnection& c) { c.Refused = true; });
        WriteAll(client, std::string{5, static_cast<char>(0xFF)});
        return false;
    }
    if (!WriteAll(client, std::string{5, method})) return false;
    if (loginRequired) {
        std::string offeredUser;
        std::string offeredPassword;
        // Each length byte must be read before the text it measures, which the left-to-right ||
        // ensures: 1, 5, "alice", then 6, "s3cret".
        if (!ReadExact(client, 2, bytes) || !ReadExact(client, Byte(bytes, 1), offeredUser) ||
            !ReadExact(client, 1, bytes) || !ReadExact(client, Byte(bytes, 0), offeredPassword)) {
            return false;
        }
        const bool accepted = offeredUser == user && offeredPassword == password;
        // Recorded before the reply goes out, so a test that has seen the answer finds the record
        // up to date.
        Update(index, [&](TSocksConnection& c) {
            c.User = offeredUser;
            c.Refused = !accepted;
        });
        if (!WriteAll(client, std::string{1, static_cast<char>(accepted ? 0 : 1)}) || !accepted) return false;
    }

    if (!ReadExact(client, 4, bytes) || Byte(bytes, 0) != 5) return false;
    const uint8_t command = Byte(bytes, 1);
    const uint8_t kind = Byte(bytes, 3);
    std::string host;
    // Binary addresses become text, so that ConnectTo and the record handle them like host names.
    if (kind == 1 || kind == 4) {
        std::string raw;
        if (!ReadExact(client, kind == 1 ? 4 : 16, raw)) return false;
        char text[INET6_ADDRSTRLEN] = {};
        inet_ntop(kind == 1 ? AF_INET : AF_INET6, raw.data(), text, sizeof(text));
        host = text;
    } else if (kind == 3) {
        if (!ReadExact(client, 1, bytes) || !ReadExact(client, Byte(bytes, 0), host)) return false;
    } else {
        WriteAll(client, Reply(8));  // address type not supported
        return false;
    }
    if (!ReadExact(client, 2, bytes)) return false;
    // High byte first: 0x1F, 0x90 gives 31 * 256 + 144 = 8080.
    const uint16_t port = static_cast<uint16_t>(Byte(bytes, 0) << 8 | Byte(bytes, 1));
    Update(index, [&](TSocksConnection& c) {
        c.Host = host;
        c.Port = port;
    });
    if (command != 1) {
        Update(index, [](TSocksConnection& c) { c.Refused = true; });
        WriteAll(client, Reply(7));  // command not supported
        return false;
    }
    const int target = ConnectTo(host, port);
    if (target < 0) {
        WriteAll(client, Reply(5));  // connection refused
        return false;
    }
    {
        std::lock_guard lock(Mutex_);
        OpenSockets_.push_back(target);
        // Stop may have run while ConnectTo was blocked, before this socket was listed; the
        // shutdown makes Relay end at once.
        if (Stopping_) shutdown(target, SHUT_RDWR);
    }
    Update(index, [](TSocksConnection& c) { c.Connected = true; });
    if (WriteAll(client, Reply(0))) Relay(client, target, index);
    std::lock_guard lock(Mutex_);
    OpenSockets_.erase(std::remove(OpenSockets_.begin(), OpenSockets_.end(), target), OpenSockets_.end());
    close(target);
    return true;
}

void TSocksProxy::Relay(int client, int target, size_t index) {
    std::array<char, 16384> buffer;
    for (;;) {
        pollfd fds[2] = {{client, POLLIN, 0}, {target, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up or error also sets revents; the recv below then reports it and ends the
            // relay.
            if (fds[i].revents == 0) continue;
            const ssize_t got = recv(fds[i].fd, buffer.data(), buffer.size(), 0);
            if (got <= 0) return;
            const std::string chunk(buffer.data(), static_cast<size_t>(got));
            // Recorded before it is passed on, so a client holding the answer finds those bytes in
            // TargetBytes.
            Update(index, [&](TSocksConnection& c) { (i == 0 ? c.ClientBytes : c.TargetBytes) += chunk; });
            if (!WriteAll(i == 0 ? target : client, chunk)) return;
        }
    }
}

}  // namespace tessarine::testing
