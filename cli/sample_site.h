// The sample site that ships with the program (share/sample-site): a
// `mirror` without a URL copies it from a TStaticSite on 127.0.0.1, and the
// commands that go back to the site later (`resume`, `check`) serve it again
// on the port the project's start URL names.
//
// Main thread of the command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tessarine {
class TOvelDownload;
}

namespace tessarine::cli {

inline constexpr const char* kSampleProjectName = "Tessarine sample site";

// The installed sample site's folder; throws std::runtime_error saying what
// is missing when it is not there.
std::filesystem::path SampleSiteFolder();

// The port of a sample-site project's start URL, or none for any other project.
std::optional<uint16_t> SamplePortOf(TOvelDownload& engine);

}  // namespace tessarine::cli
