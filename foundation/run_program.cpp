#include "foundation/run_program.h"

#include <cerrno>
#include <filesystem>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessarine {

ERunProgramError::ERunProgramError(int errorCode)
    : std::runtime_error("Failed to execute program.  Error Code " + std::to_string(errorCode)),
      ErrorCode_(errorCode) {}

int RunAndWait(const std::string& program, const std::vector<std::string>& arguments) {
    if (program.empty()) throw ERunProgramError(ENOENT);
    const bool searchPath = program.find('/') == std::string::npos;
    std::string path = program;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!searchPath) {
        // The child changes folder before exec, so the program needs an absolute path.
        std::error_code error;
        path = std::filesystem::absolute(program, error).string();
        const std::string folder = std::filesystem::path(path).parent_path().string();
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = 0;
    const int started = searchPath ? posix_spawnp(&child, path.c_str(), &actions, nullptr, argv.data(), environ)
                                   : posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) throw ERunProgramError(started);

    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) throw ERunProgramError(errno);
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace tessarine
