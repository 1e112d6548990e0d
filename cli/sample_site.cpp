/*
 * Finds the installed sample folder and, for a project made from it, reads back the loopback port
 * its first start URL names, so that the same address can be served again.
 */
#include "cli/sample_site.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

#include "engine/download.h"
#include "options/shared_resources.h"

namespace tessarine::cli {

namespace fs = std::filesystem;

fs::path SampleSiteFolder() {
    const std::string shared = SharedResourceDir();
    // Without a shared folder, share/sample-site only gives the message a path to name; the test
    // below throws without looking there.
    const fs::path folder = fs::path(shared.empty() ? "share" : shared) / "sample-site";
    std::error_code error;
    if (shared.empty() || !fs::is_directory(folder, error)) {
        throw std::runtime_error("the sample site is not installed (" + folder.string() +
                                 " is missing); give a URL to mirror");
    }
    return folder;
}

// The port of a sample-site project's start URL, to serve it there again.
std::optional<uint16_t> SamplePortOf(TOvelDownload& engine) {
    const std::vector<std::string> starts = engine.StartURLs();
    if (engine.ProjectName() != kSampleProjectName || starts.empty()) return {};
    const std::string& url = starts.front();
    const std::string prefix = "http://127.0.0.1:";
    if (url.rfind(prefix, 0) != 0) return {};
    // strtol gives 0 when there are no digits and the largest long on overflow, and both fall
    // outside 1 to 65535. For a URL ending in :8080/ it stops at the slash and gives 8080.
    const long port = std::strtol(url.c_str() + prefix.size(), nullptr, 10);
    if (port <= 0 || port > 65535) return {};
    return static_cast<uint16_t>(port);
}

}  // namespace tessarine::cli
