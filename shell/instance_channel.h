// The single-instance rule of the desktop program and the channel through
// which a second start (and the desktop's file association) hands its work
// to the running instance.
//
// The first instance holds an exclusive flock on "tessarine.lock" and listens
// on the Unix domain socket "tessarine.sock", both in the instance folder
// ($XDG_RUNTIME_DIR, else a private folder under /tmp). The lock dies with
// its process, so the lock file a killed instance leaves behind stops no one.
// A start that finds the lock taken sends its message over the socket; when
// nobody answers there the lock belongs to no live peer and the start runs
// as a first instance after all.
//
// One connection carries one message: the topic line
// "DdeTessarineIEServerConv", then the body, then end of file. The body is
// empty (bring the window forward), "OpenFile=" + a path, or a links message
// (Name=Value lines with a numeric "URLCount"). The server answers "OK\n" to a
// message it takes and closes the connection without a word otherwise: a
// peer of another user, another topic, anything else or too much.
//
// Threads: none of their own; the server is driven from the main loop
// (its descriptor becomes readable when a connection waits).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessarine {

inline constexpr const char* kInstanceTopic = "DdeTessarineIEServerConv";
inline constexpr const char* kOpenFileMacro = "OpenFile=";
inline constexpr const char* kInstanceLockName = "tessarine.lock";
inline constexpr const char* kInstanceSocketName = "tessarine.sock";

enum TInstanceMessageKind { imkActivate, imkOpenFile, imkLinks };

struct TInstanceMessage {
    TInstanceMessageKind Kind = imkActivate;
    // imkOpenFile: the path.
    std::string FileName;
    // imkLinks: the Name=Value lines.
    std::vector<std::string> Lines;
};

// The body of a connection (after the topic line) as a message; nothing when
// it is none of the three forms.
std::optional<TInstanceMessage> ParseInstanceBody(std::string_view body);

// The folder of the lock and the socket: $XDG_RUNTIME_DIR when it is set,
// else /tmp/tessarine-<uid>, created for this user alone. Empty when the
// folder cannot be made or is not this user's private folder (no
// single-instance rule then).
std::string InstanceFolder();

// The exclusive lock of the first instance; released when destroyed (or when
// the process ends, however it ends).
class TInstanceLock {
public:
    TInstanceLock() = default;
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // True when this process now holds the lock of `folder`.
    bool TryAcquire(const std::string& folder);
    bool Held() const { return Fd_ >= 0; }

private:
    int Fd_ = -1;
};

// The listening side. Main thread only.
class TInstanceServer {
public:
    TInstanceServer() = default;
    ~TInstanceServer();
    TInstanceServer(const TInstanceServer&) = delete;
    TInstanceServer& operator=(const TInstanceServer&) = delete;

    // Listens on the socket of `folder`, replacing a socket file left by a
    // dead instance. False (errno kept) when it cannot.
    bool Listen(const std::string& folder);
    // The listening descriptor (non-blocking), -1 before Listen.
    int Fd() const { return Fd_; }
    // Takes one waiting connection, if any, and reads its message (waiting at
    // most `timeout` for the client to finish). Nothing when no connection
    // waited or the connection was refused.
    std::optional<TInstanceMessage> AcceptOne(std::chrono::milliseconds timeout = std::chrono::seconds(2));

private:
    int Fd_ = -1;
    std::string Path_;
};

// Sends `body` to the instance listening in `folder`; true when it answered
// that it took the message.
bool SendToInstance(const std::string& folder, std::string_view body,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The start-up decision. `Server` listens (first instance) unless the
// message went to a running instance (`HandedOver`).
struct TInstanceStart {
    bool HandedOver = false;
    TInstanceLock Lock;
    TInstanceServer Server;
};

// Takes the lock (first instance) or hands `body` to the holder of the lock.
// A held lock whose holder does not answer lets this process run as a first
// instance; an empty folder skips the rule.
void StartInstance(const std::string& folder, std::string_view body, TInstanceStart& start);

}  // namespace tessarine
