/*
 * Tries the candidate folders in order and returns the first that exists as a normalised path; a
 * candidate that fails only leads to the next one.
 */
#include "options/shared_resources.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tessarine {
namespace {

bool IsFolder(const std::filesystem::path& path) {
    // With the error code, an unreadable path counts as no folder instead of throwing.
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

std::string Clean(const std::filesystem::path& path) {
    // Works on the text alone: "/opt/bin/../share/tessarine/" becomes "/opt/share/tessarine". The
    // loop stops at one character, so "/" survives.
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

std::string SharedResourceDir() {
    if (const char* fromEnvironment = std::getenv("TESSARINE_SHARE_DIR");
        fromEnvironment != nullptr && IsFolder(fromEnvironment)) {
        return Clean(fromEnvironment);
    }
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path installed = executable.parent_path() / ".." / "share" / "tessarine";
        if (IsFolder(installed)) return Clean(installed);
    }
#ifdef TESSARINE_SOURCE_DIR
    const std::filesystem::path source = std::filesystem::path(TESSARINE_SOURCE_DIR) / "share";
    if (IsFolder(source)) return Clean(source);
#endif
    return {};
}

}  // namespace tessarine
