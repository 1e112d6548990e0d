// Finding the HTML Help compilers installed on this machine: "chmcmd" in
// the folders of $PATH and in the "bin" folder of the usual prefixes, and
// "hhc.exe" anywhere under the "drive_c" of the Wine prefixes. The
// settings dialog lists what it finds; the choice is stored as the
// options' HTMLCompiler().FileName, which the e-book export uses.
//
// Any thread: the search reads only the file system and the places given.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace tessarine {

struct TCompilerSearchPlaces {
    std::vector<std::string> PathFolders;   // looked in for "chmcmd"
    std::vector<std::string> Prefixes;      // their "bin" folders are looked in for "chmcmd"
    std::vector<std::string> WinePrefixes;  // "drive_c" is searched for "hhc.exe"

    // $PATH; /usr, /usr/local, ~/.local and every folder of /opt; $WINEPREFIX and ~/.wine.
    static TCompilerSearchPlaces ForThisSystem();
};

struct TCompilerSearchReport {
    // The folder being searched now.
    std::function<void(const std::string& folder)> OnFolder;
    // A compiler's full path, each file once (however many places lead to it).
    std::function<void(const std::string& path)> OnFound;
};

// Searches the places in order until done or `stop` is set; answers the
// paths found, in the order reported.
std::vector<std::string> SearchHelpCompilers(const TCompilerSearchPlaces& places, const TCompilerSearchReport& report,
                                             const std::atomic<bool>& stop);

// A folder as the search window shows it: a path of 50 characters or more
// becomes its first 23 characters, "...." and its last 23.
std::string ShortenSearchPath(const std::string& path);

}  // namespace tessarine
