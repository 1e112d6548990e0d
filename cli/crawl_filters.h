// The filter options of mirror and resume (--include-dir, --exclude, --kinds,
// --max-size, ...), each mapped onto the project's own rules, so that a
// project made on the command line opens with the same rules in the desktop
// program's settings:
//   --stay-below                the directory rule "only the starting directory and below"
//   --include-dir/--exclude-dir the directory rule "keywords" (a pattern is a piece of the path, any case)
//   --include/--exclude         the file rule "keywords" on the file name
//   --span-hosts [--domains]    the server rule "all servers" with the domains as its host keywords, and
//                               every file kind taken from any server the server rule allows
//   --kinds                     which of the five file kinds are downloaded
//   --min-size/--max-size       the size bounds of every file kind
// Contradictions (--stay-below with directory patterns or --span-hosts,
// --domains without --span-hosts, a minimum above the maximum) are usage
// errors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "settings/project_settings.h"

namespace tessarine::cli {

struct TCrawlFilters {
    bool StayBelow = false;
    std::vector<std::string> IncludeDirs, ExcludeDirs, IncludeFiles, ExcludeFiles;
    bool SpanHosts = false;
    std::vector<std::string> Domains;
    // Downloaded kinds, in the order archives, audio, images, text, video;
    // none: as the settings say.
    std::optional<std::vector<bool>> Kinds;
    std::optional<int64_t> MinBytes, MaxBytes;

    // Throws EUsageError for a bad value or a contradiction.
    static TCrawlFilters Parse(const TCommandLine& line);
    // Changes only what an option was given for.
    void Apply(TProjectSettings& settings) const;
};

// "500", "64K", "2M", "1G" in bytes; EUsageError otherwise.
int64_t ParseSize(const std::string& option, const std::string& text);

}  // namespace tessarine::cli
