// Helpers of the widget tests: waiting on the Qt event loop with a time-out,
// and answering the modal dialogs a test runs into.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

namespace tessarine::testing {

// Processes events until `condition` holds or `timeout` passes.
inline bool WaitOnLoop(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    return QTest::qWaitFor(condition, static_cast<int>(timeout.count()));
}

// While alive, hands every modal dialog that shows to `answer` (which
// presses a button or closes it).
class TDialogAnswerer {
public:
    explicit TDialogAnswerer(std::function<void(QWidget& dialog)> answer) : Answer_(std::move(answer)) {
        QObject::connect(&Timer_, &QTimer::timeout, [this]() {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr && modal->isVisible()) {
                ++Answered_;
                Answer_(*modal);
            }
        });
        Timer_.start(20);
    }
    int Answered() const { return Answered_; }

private:
    std::function<void(QWidget&)> Answer_;
    QTimer Timer_;
    int Answered_ = 0;
};

// Connects to the Unix socket `path` from a child process running as the
// user "nobody", sends `message` and reads the answer. The child's exit
// status: 0 answered, 1 closed without a word, 3 no such user or setuid
// failed, 4 connect failed. Root only.
inline int SendAsNobody(const std::string& path, const std::string& message) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) return 3;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // After the fork only system calls: the test process has threads.
    const pid_t child = ::fork();
    if (child < 0) return 3;
    if (child == 0) {
        if (::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(4);
        // A server that refuses closes the socket, possibly before the
        // message is out: that is a refusal, not a signal that kills the child.
        if (::send(fd, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size())) {
            ::_exit(1);
        }
        ::shutdown(fd, SHUT_WR);
        char answer[8];
        ::_exit(::read(fd, answer, sizeof answer) > 0 ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 3;
    return WEXITSTATUS(status);
}

}  // namespace tessarine::testing
