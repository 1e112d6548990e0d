/*
 * Makes and names the files an open project keeps outside its archive. CreateWorkingFolder and
 * DrawAutoSaveName both draw a random number and try again while the name is taken, but the first
 * claims its name by creating the folder, while the second only returns a path. ContentName builds
 * the form that IsContentName accepts. CopyFileReplacing goes through a temporary file beside the
 * target, and its steps depend on their order: resolve a link, note the old mode, copy, commit,
 * restore the mode, sync the folder.
 */
#include "document/document_working_folder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/ascii_text.h"
#include "foundation/regional_settings.h"
#include "foundation/special_folders.h"
#include "archive/lha_io.h"
#include "archive/lha_temp_file.h"

namespace tessarine {
namespace {

constexpr std::string_view kContentPrefix = "tmp";
constexpr std::string_view kContentSuffix = ".~tmp";
// The largest uint32_t, 4294967295, has ten digits, so a name made by ContentName passes
// IsContentName.
constexpr size_t kMaxContentDigits = 10;

// Reads errno on entry, so call it directly after the failing system call, before anything else
// can change errno.
[[noreturn]] void ThrowErrno(const std::string& what, const std::filesystem::path& path) {
    throw std::system_error(errno, std::generic_category(), what + " \"" + path.string() + "\"");
}

std::mt19937 SeededRandom() {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937(seed);
}

}  // namespace

std::string CreateWorkingFolder(const std::string& cacheFolder) {
    std::filesystem::path base = cacheFolder.empty() ? SpecialFolder(sfInternetCache) : cacheFolder;
    // An empty base would turn the folder name into a path relative to the current directory.
    if (base.empty()) throw std::system_error(ENOENT, std::generic_category(), "no folder for temporary files");
    std::filesystem::create_directories(base);
    std::mt19937 random = SeededRandom();
    // The bounds are inclusive, hence the - 1: numbers run from 0 to 999999.
    std::uniform_int_distribution<uint32_t> number(0, kDocNameNumberLimit - 1);
    // mkdir fails on an existing name, so two documents (in this process or
    // another) can never share a folder, whatever they draw.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const std::filesystem::path folder = base / ("temp" + std::to_string(number(random)) + ".~tmp");
        if (::mkdir(folder.c_str(), 0700) == 0) return folder.string() + "/";
        // Only a taken name is worth another draw; an error such as a missing permission would
        // come back for the next name too.
        if (errno != EEXIST) ThrowErrno("cannot create the working folder", folder);
    }
    throw std::system_error(EEXIST, std::generic_category(), "no free working folder name in \"" + base.string() + "\"");
}

std::string ContentName(uint32_t number) {
    return std::string(kContentPrefix) + std::to_string(number) + std::string(kContentSuffix);
}

bool IsContentName(std::string_view name) {
    // Prefix and suffix take 3 + 5 = 8 characters, so the shortest name that goes on has 9, such
    // as "tmp7.~tmp". This also keeps the substr calls below in range and stops prefix and suffix
    // from overlapping.
    if (name.size() <= kContentPrefix.size() + kContentSuffix.size()) return false;
    if (!SameTextNoCase(name.substr(0, kContentPrefix.size()), kContentPrefix)) return false;
    if (!SameTextNoCase(name.substr(name.size() - kContentSuffix.size()), kContentSuffix)) return false;
    const std::string_view digits =
        name.substr(kContentPrefix.size(), name.size() - kContentPrefix.size() - kContentSuffix.size());
    if (digits.empty() || digits.size() > kMaxContentDigits) return false;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::string DrawAutoSaveName(const std::string& folder, std::mt19937& random) {
    std::uniform_int_distribution<uint32_t> number(0, kDocNameNumberLimit - 1);
    const std::filesystem::path base(folder);
    for (;;) {
        const std::filesystem::path candidate = base / ("autosave" + std::to_string(number(random)) + ".tsw");
        std::error_code error;
        // symlink_status looks at the link itself, so a symbolic link whose target is gone still
        // counts as a taken name.
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, error))) return candidate.string();
    }
}

void CopyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::path target = to;
    std::error_code error;
    if (std::filesystem::is_symlink(to, error)) {
        target = std::filesystem::weakly_canonical(to, error);
        if (error) throw std::runtime_error("cannot resolve \"" + to.string() + "\": " + error.message());
    }
    // Taken before the copy, because the rename puts a new file in place and the old mode can't be
    // read afterwards.
    struct stat previous {};
    const bool hadTarget = ::stat(target.c_str(), &previous) == 0;

    const TLhaFileSource source(from);
    lha::TTempFile copy(target);
    std::string buffer(size_t{1} << 20, '\0');
    for (uint64_t offset = 0; offset < source.Size();) {
        const size_t got = source.ReadAt(offset, buffer.data(), buffer.size());
        // Without this check a source that shrinks would leave offset short of Size() and the loop
        // would never end.
        if (got == 0) throw std::runtime_error("\"" + from.string() + "\" became shorter while it was copied");
        copy.Output().Write(buffer.data(), got);
        offset += got;
    }
    copy.Commit(/*sync=*/true);
    // The copy is made with default permissions; a replaced file keeps its own.
    if (hadTarget) ::chmod(target.c_str(), previous.st_mode & 07777);
    // A bare file name has an empty parent path, which open would reject, so "." stands in for it.
    // By now the new file is in place, so a folder that can't be opened just skips the sync.
    const int folder = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);  // makes the rename itself durable
        ::close(folder);
    }
}

}  // namespace tessarine
