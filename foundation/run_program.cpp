/*
 * Starts another program from an argument vector and reports the outcome in a TProgramResult.
 * RunProgram resolves the executable, builds the pointer array for exec and then branches. A
 * detached run forks twice and learns of a failed exec through a pipe; an attached run uses
 * posix_spawn and hands the pid, with any capture pipes, to TChildWait. There the output is read
 * before the child is reaped, and a time-out ends in a kill followed by a reap. RunAndWait wraps
 * the attached path and turns a failed start into an exception.
 */
#include "foundation/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

extern char** environ;

namespace tessarine {
namespace {

using TClock = std::chrono::steady_clock;

// A descriptor closed with its owner.
class TFd {
public:
    TFd() = default;
    ~TFd() { Close(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;

    int Get() const { return Fd_; }
    void Reset(int fd) {
        Close();
        Fd_ = fd;
    }
    void Close() {
        if (Fd_ >= 0) ::close(Fd_);
        Fd_ = -1;
    }

private:
    int Fd_ = -1;
};

// A pipe whose ends are closed on exec, so that no other child inherits them.
struct TPipe {
    TFd Read;
    TFd Write;
    bool Open() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return false;
        Read.Reset(ends[0]);
        Write.Reset(ends[1]);
        return true;
    }
};

// The file to execute: a name looked up in PATH, or the path as given; made
// absolute when the program changes folder before it starts. Empty when a
// name is found nowhere.
std::string ExecutablePath(const TProgramRun& run) {
    const std::string& program = run.Argv.front();
    if (program.find('/') == std::string::npos) return FindProgram(program);
    if (run.WorkingFolder.empty()) return program;
    std::error_code error;
    // Resolved against this process's folder, because the child changes folder before exec and a
    // relative path would then point elsewhere: "bin/tool" started from /w with WorkingFolder /srv
    // must stay /w/bin/tool.
    return std::filesystem::absolute(program, error).string();
}

// The pointers borrow from `path` and `argv`, so both must outlive the exec or spawn call and stay
// unmodified until then. The resolved path takes the place of argv[0], and a null pointer ends the
// array as exec requires, which makes argv.size() + 1 entries.
std::vector<char*> ArgumentPointers(const std::string& path, const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    pointers.push_back(const_cast<char*>(path.c_str()));
    for (size_t i = 1; i < argv.size(); ++i) pointers.push_back(const_cast<char*>(argv[i].c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Maps a wait status the way shells do: an exit with 3 gives 3, a death by SIGKILL (9) gives 137.
int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Starts the program in a session of its own through a child that ends at
// once, so that init adopts it. The grandchild reports a failed exec through
// a pipe that a successful exec closes. Everything the children use is made
// before forking: only async-signal-safe calls run between fork and exec.
TProgramResult StartDetached(const std::string& path, std::vector<char*>& argv, const std::string& folder) {
    TProgramResult result;
    TPipe report;
    if (!report.Open()) {
        result.StartError = errno;
        return result;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        result.StartError = errno;
        return result;
    }
    if (child == 0) {
        ::setsid();
        // The child leads the new session but the grandchild does not, so the program cannot
        // acquire a controlling terminal by opening one.
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            if (folder.empty() || ::chdir(folder.c_str()) == 0) ::execve(path.c_str(), argv.data(), environ);
            // Reached when either chdir or execve failed. The value is saved first because write
            // may change errno.
            const int error = errno;
            [[maybe_unused]] const ssize_t written = ::write(report.Write.Get(), &error, sizeof error);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    // The parent's own write end must go before the read below; while it stayed open, a successful
    // exec would never show as end of file and the read would block.
    report.Write.Close();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The child exits with 1 when the second fork failed. Its errno does not travel through the
    // exit code, so EAGAIN stands in for it.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        result.StartError = EAGAIN;
        return result;
    }
    int error = 0;
    ssize_t got;
    while ((got = ::read(report.Read.Get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    // A whole int means the grandchild sent its errno; zero bytes mean that exec closed the last
    // write end, so the program is running.
    if (got == static_cast<ssize_t>(sizeof error)) {
        result.StartError = error;
        return result;
    }
    result.Started = true;
    return result;
}

// Waits for a started child: reads its captured output until both pipes
// end, then reaps it; kills it at the deadline.
class TChildWait {
public:
    TChildWait(pid_t pid, std::optional<TClock::time_point> deadline) : Pid_(pid), Deadline_(deadline) {
        // A descriptor that becomes readable when the child ends, so that a
        // time-out can be waited for with poll.
        const long fd = ::syscall(SYS_pidfd_open, pid, 0);
        if (fd >= 0) ProcessFd_.Reset(static_cast<int>(fd));
    }

    // Output is drained before the wait, since a child blocked on a full pipe would never end.
    // With null pipes Drain returns at once. Both steps can set TimedOut, and in either case the
    // child has not been reaped, so Pid_ still refers to it when it is killed.
    void Finish(TPipe* out, TPipe* err, TProgramResult& result) {
        Drain(out, err, result);
        if (!result.TimedOut) Reap(result);
        if (result.TimedOut) {
            ::kill(Pid_, SIGKILL);
            int status = 0;
            while (::waitpid(Pid_, &status, 0) < 0 && errno == EINTR) {
            }
            result.ExitCode = ExitCodeOf(status);
        }
    }

private:
    // Milliseconds to the deadline for poll: -1 without one.
    int PollTimeout() const {
        if (!Deadline_) return -1;
        // Rounds down, so with 0.4 ms left poll gets 0 and returns before the deadline; callers
        // therefore check Expired() themselves. A deadline already past also gives 0, never a
        // negative value, which poll would take as no limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*Deadline_ - TClock::now());
        return static_cast<int>(std::max<int64_t>(0, left.count()));
    }

    bool Expired() const { return Deadline_ && TClock::now() >= *Deadline_; }

    void Drain(TPipe* out, TPipe* err, TProgramResult& result) {
        std::array<char, 4096> buffer;
        auto open = [](TPipe* pipe) { return pipe != nullptr && pipe->Read.Get() >= 0; };
        while (open(out) || open(err)) {
            // poll ignores an entry whose descriptor is -1 and leaves its revents at 0, so a pipe
            // that has ended or was not given drops out without changing the indices.
            pollfd fds[2] = {{open(out) ? out->Read.Get() : -1, POLLIN, 0},
                             {open(err) ? err->Read.Get() : -1, POLLIN, 0}};
            const int ready = ::poll(fds, 2, PollTimeout());
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) break;
            if (ready == 0 && Expired()) {
                result.TimedOut = true;
                return;
            }
            for (int i = 0; i < 2; ++i) {
                TPipe* pipe = i == 0 ? out : err;
                // Tests for any event, not just POLLIN: a closed write end may report only
                // POLLHUP, and the read that returns 0 is what closes the pipe and lets the loop
                // end. Each round reads at most 4096 bytes per pipe, so a busy stream does not
                // keep the other from being read.
                if (!open(pipe) || fds[i].revents == 0) continue;
                const ssize_t got = ::read(pipe->Read.Get(), buffer.data(), buffer.size());
                if (got > 0) {
                    (i == 0 ? result.Output : result.ErrorOutput).append(buffer.data(), static_cast<size_t>(got));
                } else if (got == 0 || errno != EINTR) {
                    pipe->Read.Close();
                }
            }
        }
    }

    void Reap(TProgramResult& result) {
        // Without a deadline the blocking waitpid below is enough. WaitForEnd thus runs only with
        // one, where PollTimeout() is never -1 and its minimum with 20 is a real delay.
        if (Deadline_ && !WaitForEnd()) {
            result.TimedOut = true;
            return;
        }
        int status = 0;
        while (::waitpid(Pid_, &status, 0) < 0) {
            // On another error, such as no child left to wait for, ExitCode keeps its initial -1.
            if (errno != EINTR) return;
        }
        result.ExitCode = ExitCodeOf(status);
    }

    // Waits until the child has ended or the deadline passed; false at the deadline.
    bool WaitForEnd() {
        for (;;) {
            siginfo_t info{};
            // WNOWAIT leaves the child to be reaped by the later waitpid, which fetches the
            // status. With WNOHANG the call also returns 0 when nothing has ended, so si_pid tells
            // the two cases apart.
            const int seen = ::waitid(P_PID, static_cast<id_t>(Pid_), &info, WEXITED | WNOHANG | WNOWAIT);
            if (seen == 0 && info.si_pid != 0) return true;
            if (Expired()) return false;
            if (ProcessFd_.Get() >= 0) {
                pollfd fd{ProcessFd_.Get(), POLLIN, 0};
                ::poll(&fd, 1, PollTimeout());
            } else {
                // No process descriptor (an old kernel): look again shortly.
                ::poll(nullptr, 0, std::min(PollTimeout(), 20));
            }
        }
    }

    const pid_t Pid_;
    const std::optional<TClock::time_point> Deadline_;
    TFd ProcessFd_;
};

TProgramResult RunAttached(const TProgramRun& run, const std::string& path, std::vector<char*>& argv) {
    TProgramResult result;
    TPipe out;
    TPipe err;
    if (run.CaptureOutput && (!out.Open() || !err.Open())) {
        result.StartError = errno;
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!run.WorkingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, run.WorkingFolder.c_str());
    if (run.CaptureOutput) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // The copies made by dup2 do not carry the close-on-exec flag, so the program keeps
        // descriptors 1 and 2 while the original pipe ends vanish at exec.
        posix_spawn_file_actions_adddup2(&actions, out.Write.Get(), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err.Write.Get(), STDERR_FILENO);
    }
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Only the child may hold the write ends from here on, or Drain would never see the end of the
    // output.
    out.Write.Close();
    err.Write.Close();
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (spawned != 0) {
        result.StartError = spawned;
        return result;
    }
    result.Started = true;
    std::optional<TClock::time_point> deadline;
    // The clock starts after the spawn, and a zero or negative Timeout leaves the deadline unset.
    if (run.Timeout.count() > 0) deadline = TClock::now() + run.Timeout;
    TChildWait(pid, deadline).Finish(run.CaptureOutput ? &out : nullptr, run.CaptureOutput ? &err : nullptr, result);
    return result;
}

}  // namespace

TProgramResult RunProgram(const TProgramRun& run) {
    TProgramResult result;
    // Preset for the two early returns: an empty program name and a name not found in PATH. Later
    // paths build their own result.
    result.StartError = ENOENT;
    if (run.Argv.empty() || run.Argv.front().empty()) return result;
    const std::string path = ExecutablePath(run);
    if (path.empty()) return result;
    std::vector<char*> argv = ArgumentPointers(path, run.Argv);
    if (run.Wait == TProgramWait::Detach) return StartDetached(path, argv, run.WorkingFolder);
    return RunAttached(run, path, argv);
}

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    // The regular-file test matters because folders usually pass X_OK too. stat follows symbolic
    // links, so a link to a program counts.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string FindProgram(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // Using <= lets the last entry be handled without a closing colon. For "/a:/b" (size 5) start
    // goes 0, 3, 6 and the loop ends; an empty PATH gives one empty entry, which is skipped.
    while (start <= folders.size()) {
        size_t colon = folders.find(':', start);
        if (colon == std::string::npos) colon = folders.size();
        const std::string folder = folders.substr(start, colon - start);
        start = colon + 1;
        if (folder.empty()) continue;  // the current folder is never searched
        const std::string candidate = folder + "/" + name;
        if (IsExecutableFile(candidate)) return candidate;
    }
    return {};
}

ERunProgramError::ERunProgramError(int errorCode)
    : std::runtime_error("Failed to execute program.  Error Code " + std::to_string(errorCode)),
      ErrorCode_(errorCode) {}

int RunAndWait(const std::string& program, const std::vector<std::string>& arguments) {
    TProgramRun run;
    run.Argv.reserve(arguments.size() + 1);
    run.Argv.push_back(program);
    run.Argv.insert(run.Argv.end(), arguments.begin(), arguments.end());
    // "tools/pack" called from /w runs in /w/tools. ExecutablePath then makes the program path
    // absolute as well, since a working folder is set.
    if (program.find('/') != std::string::npos) {
        std::error_code error;
        run.WorkingFolder = std::filesystem::absolute(program, error).parent_path().string();
    }
    const TProgramResult result = RunProgram(run);
    if (!result.Started) throw ERunProgramError(result.StartError);
    return result.ExitCode;
}

}  // namespace tessarine
