/*
 * Runs a child process with its standard output on a pipe and reads that pipe line by line. The
 * constructor sets up the pipe and starts the program, ReadLine polls the read end, and Stop
 * closes it and ends the child. Pid_ and Output_ are -1 when there is nothing to release, which
 * makes Stop repeatable.
 */
#include "testsupport/background_process.h"

#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessarine::testing {
namespace {

// The pointers borrow the strings' storage, so `arguments` must outlive the result. The closing
// null marks the end for posix_spawn.
std::vector<char*> ArgumentVector(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

TBackgroundProcess::TBackgroundProcess(const std::vector<std::string>& arguments) {
    int pipeFds[2];
    // O_CLOEXEC closes both pipe ends in the child at exec; the copy made by dup2 on standard
    // output stays open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::vector<char*> argv = ArgumentVector(arguments);
    const int spawned = posix_spawn(&Pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the pipe would never report its end after the child
    // exits.
    close(pipeFds[1]);
    Output_ = pipeFds[0];
    if (spawned != 0) {
        // A throwing constructor skips the destructor, so the read end is closed here.
        Pid_ = -1;
        close(Output_);
        Output_ = -1;
        throw std::runtime_error("cannot start " + arguments.front());
    }
}

TBackgroundProcess::~TBackgroundProcess() { Stop(); }

// The deadline covers the whole line, not each byte. Reading one byte at a time leaves whatever
// follows the line break for the next call. A partial line is dropped on time-out or end of
// output, and an empty line gives the same empty result.
std::string TBackgroundProcess::ReadLine(std::chrono::milliseconds timeout) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd entry{Output_, POLLIN, 0};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) return {};
        char c = 0;
        if (read(Output_, &c, 1) != 1) return {};
        if (c == '\n') return line;
        line += c;
    }
}

void TBackgroundProcess::Stop() {
    if (Output_ >= 0) {
        close(Output_);
        Output_ = -1;
    }
    // This guard also keeps kill from getting -1, which would signal every process it may reach.
    if (Pid_ <= 0) return;
    kill(Pid_, SIGTERM);
    int status = 0;
    waitpid(Pid_, &status, 0);
    Pid_ = -1;
}

bool ProgramSucceeds(const std::vector<std::string>& arguments) {
    std::vector<char*> argv = ArgumentVector(arguments);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tessarine::testing
