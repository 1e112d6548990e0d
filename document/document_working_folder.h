// The files of an open project outside its archive: the private working
// folder of each document, the names of content members and of the content
// spool in it, auto-save names, and the crash-safe copy that puts a saved
// project in place.
//
// Content names are the only member names that come from a project's index,
// so everything that looks one up first checks it with IsContentName: a
// hostile "Content" value such as "../../x" or "/etc/passwd" is never used.
//
// Plain functions, any thread; they share no state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tessarine {

// Numbers of content, working-folder and auto-save names are drawn below this.
constexpr uint32_t kDocNameNumberLimit = 1000000;

// Creates "temp" + number + ".~tmp" (number drawn at random until the name is
// free; the folder is made with mode 0700) inside `cacheFolder`, which is
// created with its parents when missing. An empty `cacheFolder` means the
// user's temporary-internet-files folder. Returns the folder with a trailing
// "/". Throws std::system_error when no folder can be made.
std::string CreateWorkingFolder(const std::string& cacheFolder = {});

// "tmp" + decimal number + ".~tmp", the name of a content member.
std::string ContentName(uint32_t number);
// True for "tmp" + 1 to 10 decimal digits + ".~tmp" (ASCII case ignored):
// the only form accepted for a content name read from an index.
bool IsContentName(std::string_view name);

// The file of the working folder that holds the content stored since the
// last save (document/content_spool.h).
inline constexpr std::string_view kContentSpoolName = "content.~spool";
// The file of the working folder a save writes the index text to before
// packing it, so that the text is never held in memory whole.
inline constexpr std::string_view kIndexSaveName = "index.~save";

// "autosave" + number + ".tsw" in `folder` (a trailing "/" optional), the
// number drawn at random until no file of that name exists.
std::string DrawAutoSaveName(const std::string& folder, std::mt19937& random);

// Copies `from` over `to`: the copy is written under a temporary name in the
// folder of `to`, synced, and renamed over `to` only when complete, so a
// failure leaves `to` as it was. A `to` that is a symbolic link is resolved
// first, so the link keeps pointing at the (new) project file. Throws
// std::runtime_error naming the failing file on failure.
void CopyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tessarine
