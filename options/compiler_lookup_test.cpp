/*
 * Checks the compiler search against a small tree built in a temporary folder, and the path
 * shortening at its length limit. The search test hands its own places to SearchHelpCompilers
 * instead of asking the system for them, so installed compilers cannot affect the result.
 */
#include "options/compiler_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testsupport/test_util.h"

namespace tessarine {
namespace {

namespace fs = std::filesystem;

void Place(const fs::path& file, bool executable) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\n";
    // The mode is set outright rather than left to the umask, because the search depends on the
    // execute bit.
    fs::permissions(file, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

TEST(CompilerLookup, FindsEachPlacedCompilerOnceAndNothingElse) {
    testing::TTempDir root;
    const fs::path prefix = root.Path() / "prefix";
    const fs::path wine = root.Path() / "wine";
    Place(prefix / "bin" / "chmcmd", true);
    Place(prefix / "bin" / "hhc", true);                          // not a name looked for here
    Place(root.Path() / "other" / "bin" / "chmcmd", false);       // not executable
    Place(wine / "drive_c" / "Program Files" / "HTML Help Workshop" / "HHC.EXE", true);
    fs::create_directory_symlink(root.Path(), wine / "drive_c" / "loop");  // must not be followed

    TCompilerSearchPlaces places;
    // The same bin folder is reached here and again through Prefixes, which exercises the removal
    // of repeats. The missing folder must be passed over without an error.
    places.PathFolders = {(prefix / "bin").string(), (root.Path() / "missing").string()};
    places.Prefixes = {prefix.string(), (root.Path() / "other").string()};
    places.WinePrefixes = {wine.string()};
    std::vector<std::string> folders;
    std::vector<std::string> reported;
    TCompilerSearchReport report;
    report.OnFolder = [&](const std::string& folder) { folders.push_back(folder); };
    report.OnFound = [&](const std::string& path) { reported.push_back(path); };
    std::atomic<bool> stop{false};
    const std::vector<std::string> found = SearchHelpCompilers(places, report, stop);

    // Order counts: bin folders come before Wine drives, and HHC.EXE in capitals must match
    // without regard to case.
    const std::vector<std::string> expected = {
        (prefix / "bin" / "chmcmd").string(),
        (wine / "drive_c" / "Program Files" / "HTML Help Workshop" / "HHC.EXE").string()};
    EXPECT_EQ(found, expected);
    EXPECT_EQ(reported, expected);
    EXPECT_NE(std::find(folders.begin(), folders.end(), (prefix / "bin").string()), folders.end());

    // With the flag set beforehand, both loops leave before looking at any folder.
    stop = true;
    EXPECT_TRUE(SearchHelpCompilers(places, report, stop).empty());
}

TEST(CompilerLookup, SearchFoldersOfFiftyCharactersOrMoreAreShortened) {
    const std::string path49 = "/" + std::string(48, 'a');
    // The halves use different letters so that a wrong cut shows: positions 23 to 26, "aabb", are
    // what the dots replace.
    const std::string path50 = "/" + std::string(24, 'a') + std::string(25, 'b');
    EXPECT_EQ(ShortenSearchPath(path49), path49);
    EXPECT_EQ(ShortenSearchPath(path50), path50.substr(0, 23) + "...." + path50.substr(27));
    EXPECT_EQ(ShortenSearchPath(path50).size(), 50u);
}

}  // namespace
}  // namespace tessarine
