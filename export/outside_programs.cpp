#include "export/outside_programs.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace tessarine {
namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string OwnFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

}  // namespace

std::string FindProgram(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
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

std::string DefaultHelpCompiler() {
    for (const char* name : {"chmcmd", "hhc.exe", "hhc"}) {
        std::string found = FindProgram(name);
        if (!found.empty()) return found;
    }
    return {};
}

std::string FindViewerStub() {
    static constexpr const char* kName = "tessarine-viewer";
    if (const char* configured = std::getenv("TESSARINE_VIEWER"); configured != nullptr && *configured != '\0') {
        return IsExecutableFile(configured) ? std::string(configured) : std::string();
    }
    const std::string own = OwnFolder();
    if (!own.empty()) {
        const std::filesystem::path folder(own);
        for (const std::filesystem::path& candidate :
             {folder / kName, folder.parent_path() / kName, folder.parent_path() / "lib" / "tessarine" / kName}) {
            if (IsExecutableFile(candidate.string())) return candidate.string();
        }
    }
    return FindProgram(kName);
}

std::string FindPacker() {
    std::string packer = FindProgram("upx");
    return packer.empty() ? FindProgram("upx-ucl") : packer;
}

bool LaunchDetached(const std::string& program, const std::vector<std::string>& arguments) {
    const std::string path = FindProgram(program);
    if (path.empty()) return false;
    // Everything the children use is made before forking: between fork and
    // exec only async-signal-safe calls are allowed in a threaded program.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        // The grandchild runs the program; the child ends at once, so the
        // program is adopted by init and never becomes our zombie.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execve(path.c_str(), argv.data(), environ);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool OpenWithDesktop(const std::string& target) { return LaunchDetached("xdg-open", {target}); }

}  // namespace tessarine
