/*
 * Starts a program with both output streams redirected into pipes, collects them until they end,
 * then reaps the child and turns its wait status into one number. The order matters: the parent
 * gives up its write ends before reading, and reads everything before waiting, so neither side can
 * block the other.
 */
#include "options/command_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

extern char** environ;

namespace tessarine {
namespace {

// A pipe whose ends are closed on exec, so no other child inherits them.
struct TPipe {
    // -1 means closed or not opened. The close methods restore it, so closing twice, or again in
    // the destructor, cannot hit a descriptor number since reused.
    int Read = -1;
    int Write = -1;
    bool Open() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return false;
        Read = ends[0];
        Write = ends[1];
        return true;
    }
    void CloseRead() {
        if (Read >= 0) close(Read);
        Read = -1;
    }
    void CloseWrite() {
        if (Write >= 0) close(Write);
        Write = -1;
    }
    ~TPipe() {
        CloseRead();
        CloseWrite();
    }
};

// Reads both pipes until both reach their end.
void Drain(TPipe& out, TPipe& err, std::string& output, std::string& errorOutput) {
    std::array<char, 4096> buffer;
    while (out.Read >= 0 || err.Read >= 0) {
        // poll skips negative descriptors, so a pipe already closed simply drops out while the
        // other is still read. Watching both keeps the child from stalling on a full error pipe
        // while only its output is being read.
        pollfd fds[2] = {{out.Read, POLLIN, 0}, {err.Read, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            TPipe& pipe = i == 0 ? out : err;
            // A hang-up also sets revents; read then hands over what is left and finally returns
            // 0, which closes this end.
            if (pipe.Read < 0 || fds[i].revents == 0) continue;
            const ssize_t got = read(pipe.Read, buffer.data(), buffer.size());
            if (got > 0) {
                (i == 0 ? output : errorOutput).append(buffer.data(), static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                pipe.CloseRead();
            }
        }
    }
}

}  // namespace

TCommandResult RunCommand(const std::vector<std::string>& argv) {
    TCommandResult result;
    if (argv.empty()) return result;
    TPipe out;
    TPipe err;
    if (!out.Open() || !err.Open()) return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The duplicate made by dup2 lacks the close-on-exec flag, so the child keeps streams 1 and 2
    // while the original pipe ends vanish at exec.
    posix_spawn_file_actions_adddup2(&actions, out.Write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.Write, STDERR_FILENO);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers borrow the strings in argv, and the list must end with a null pointer.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, the pipe cannot reach its end and Drain would wait
    // forever.
    out.CloseWrite();
    err.CloseWrite();
    if (spawned != 0) return result;

    result.Started = true;
    Drain(out, err, result.Output, result.ErrorOutput);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // The output is kept and Started stays true, but ExitCode remains -1.
        if (errno != EINTR) return result;
    }
    if (WIFEXITED(status)) {
        result.ExitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // A program killed by signal 9 gives 137.
        result.ExitCode = 128 + WTERMSIG(status);
    }
    return result;
}

}  // namespace tessarine
