/*
 * Looks for helper programs by trying names and places in order of preference, and starts programs
 * without waiting for their end. The searches report failure as an empty string, which callers
 * must test before using it as a program.
 */
#include "export/outside_programs.h"

#include <cstdlib>
#include <filesystem>

namespace tessarine {
namespace {

std::string OwnFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

}  // namespace

std::string DefaultHelpCompiler() {
    for (const char* name : {"chmcmd", "hhc.exe", "hhc"}) {
        std::string found = FindProgram(name);
        if (!found.empty()) return found;
    }
    return {};
}

std::string FindViewerStub() {
    static constexpr const char* kName = "tessarine-viewer";
    // An empty variable counts as unset. Any other value is final: if it is not an executable
    // file, the search ends with nothing.
    if (const char* configured = std::getenv("TESSARINE_VIEWER"); configured != nullptr && *configured != '\0') {
        return IsExecutableFile(configured) ? std::string(configured) : std::string();
    }
    const std::string own = OwnFolder();
    if (!own.empty()) {
        const std::filesystem::path folder(own);
        // For a program in /opt/t/bin this tries /opt/t/bin, /opt/t and then /opt/t/lib/tessarine.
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
    TProgramRun run;
    run.Argv.push_back(program);
    run.Argv.insert(run.Argv.end(), arguments.begin(), arguments.end());
    run.Wait = TProgramWait::Detach;
    // True says only that the program started, not that it succeeded.
    return RunProgram(run).Started;
}

bool OpenWithDesktop(const std::string& target) { return LaunchDetached("xdg-open", {target}); }

}  // namespace tessarine
