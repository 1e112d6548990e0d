/*
 * Turns the filter options of the command line into a TCrawlFilters value and writes that value
 * into a project's settings. Parse reads the options, converting lists and sizes through the
 * helpers here, and then rejects combinations that contradict each other. Apply relies on those
 * checks and does not repeat them. It works on settings that may already hold rules, so the order
 * of its steps matters: the server step looks at the directory rule left by the steps before it.
 * File kinds are passed around as positions 0 to 4, and the name table, the parsed flags and the
 * category list must agree on them.
 */
#include "cli/crawl_filters.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "foundation/ascii_text.h"

namespace tessarine::cli {
namespace {

// The names --kinds takes, with the category each selects (the order of
// TCrawlFilters::Kinds).
struct TKindName {
    const char* Name;
    size_t Kind;
};
// Six names for five kinds: html and text both select position 3, so giving either or both has the
// same effect.
constexpr std::array<TKindName, 6> kKindNames{{
    {"archives", 0}, {"audio", 1}, {"images", 2}, {"html", 3}, {"text", 3}, {"video", 4},
}};

// Splits at commas and drops empty items: "a,,b," gives a and b, and an empty text gives an empty
// list. Spaces are kept as part of an item. The last item has no comma after it, so the end of the
// text stands in for one.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start) items.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

// Starts with every kind off and switches on the named ones, so a kind left out of the list will
// not be downloaded: "html,images" gives false, false, true, true, false. Naming a kind twice does
// no harm, and names match in any case.
std::vector<bool> ParseKinds(const std::string& text) {
    std::vector<bool> kinds(5, false);
    const std::vector<std::string> names = SplitList(text);
    if (names.empty()) throw EUsageError("option '--kinds' needs a list such as html,images");
    for (const std::string& name : names) {
        bool known = false;
        for (const TKindName& kind : kKindNames) {
            if (SameTextNoCase(name, kind.Name)) {
                kinds[kind.Kind] = true;
                known = true;
            }
        }
        if (!known) {
            throw EUsageError("option '--kinds' takes html, images, audio, video and archives, not '" + name + "'");
        }
    }
    return kinds;
}

// The order must stay that of the positions in kKindNames, because Apply pairs this list with the
// parsed flags by index. The pointers lead into `settings` and are good only as long as it lives.
std::vector<TOvelFileFilters*> Categories(TProjectSettings& settings) {
    return {&settings.FilterArchiveFiles(), &settings.FilterAudioFiles(), &settings.FilterImagesFiles(),
            &settings.FilterTextFiles(), &settings.FilterVideoFiles()};
}

// The keyword lists of a rule: the included ones (an empty pattern, which
// every text holds, when only exclusions are given) and the excluded ones.
void SetKeywords(TOvelRules& rules, const std::vector<std::string>& include, const std::vector<std::string>& exclude) {
    // The lists are replaced, not extended, so patterns the project held before do not mix with
    // those of the command line.
    rules.IncludedKeywords().Clear();
    rules.ExcludedKeywords().Clear();
    for (const std::string& pattern : include.empty() ? std::vector<std::string>{""} : include) {
        rules.IncludedKeywords().Add(pattern);
    }
    for (const std::string& pattern : exclude) rules.ExcludedKeywords().Add(pattern);
    rules.SetEnabled(true);
}

// Kilobytes for the size bounds, which count whole kilobytes: a minimum
// rounds up and a maximum down, so that neither lets through what the user
// excluded.
int32_t Kilobytes(int64_t bytes, bool roundUp) {
    // 1500 bytes become 2 kilobytes as a minimum, (1500 + 1023) / 1024, and 1 as a maximum, 1500 /
    // 1024.
    const int64_t kb = roundUp ? (bytes + 1023) / 1024 : bytes / 1024;
    // Capped before the cast, because a count above the int32_t range would otherwise turn into an
    // unrelated number.
    return static_cast<int32_t>(std::min<int64_t>(kb, std::numeric_limits<int32_t>::max()));
}

}  // namespace

// Reads a decimal number and takes whatever follows it as the unit: "64K" is 64 with the suffix k,
// which gives 65536. Just one letter k, m or g is accepted, in either case, so "2MB" is an error.
// `option` serves the error message alone.
int64_t ParseSize(const std::string& option, const std::string& text) {
    // strtoll sets errno when the number is out of range but does not clear it on success, so an
    // old value would look like a failure.
    errno = 0;
    char* end = nullptr;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    int64_t unit = 1;
    const std::string suffix = AsciiLowerCase(end == nullptr ? std::string() : std::string(end));
    if (suffix == "k") unit = int64_t{1} << 10;
    else if (suffix == "m") unit = int64_t{1} << 20;
    else if (suffix == "g") unit = int64_t{1} << 30;
    else if (!suffix.empty()) unit = 0;
    // A unit of 0 marks an unknown suffix and must be tested before the division by it. The
    // division finds an overflow without performing it: with G, a number above the int64_t maximum
    // divided by 2^30 is refused. An `end` still at the start means there were no digits, as in
    // "K".
    if (text.empty() || end == text.c_str() || errno != 0 || number < 0 || unit == 0 ||
        number > std::numeric_limits<int64_t>::max() / unit) {
        throw EUsageError("option '" + option + "' needs a size such as 500, 64K, 2M or 1G, not '" + text + "'");
    }
    return number * unit;
}

// Collects all values first and compares them afterwards, so a malformed size or list is reported
// ahead of a contradiction between options.
TCrawlFilters TCrawlFilters::Parse(const TCommandLine& line) {
    TCrawlFilters filters;
    filters.StayBelow = line.Has("--stay-below");
    filters.IncludeDirs = line.Values("--include-dir");
    filters.ExcludeDirs = line.Values("--exclude-dir");
    filters.IncludeFiles = line.Values("--include");
    filters.ExcludeFiles = line.Values("--exclude");
    filters.SpanHosts = line.Has("--span-hosts");
    if (const std::optional<std::string> domains = line.Value("--domains")) {
        filters.Domains = SplitList(*domains);
        if (filters.Domains.empty()) throw EUsageError("option '--domains' needs a list such as example.org,cdn.net");
    }
    if (const std::optional<std::string> kinds = line.Value("--kinds")) filters.Kinds = ParseKinds(*kinds);
    if (const std::optional<std::string> size = line.Value("--min-size")) filters.MinBytes = ParseSize("--min-size", *size);
    if (const std::optional<std::string> size = line.Value("--max-size")) filters.MaxBytes = ParseSize("--max-size", *size);

    const bool dirPatterns = !filters.IncludeDirs.empty() || !filters.ExcludeDirs.empty();
    if (filters.StayBelow && dirPatterns) {
        throw EUsageError("'--stay-below' and '--include-dir'/'--exclude-dir' are two directory rules: give one");
    }
    if (filters.StayBelow && filters.SpanHosts) throw EUsageError("'--stay-below' and '--span-hosts' contradict each other");
    if (filters.SpanHosts && dirPatterns) {
        throw EUsageError("'--include-dir'/'--exclude-dir' apply on the start pages' servers only, not with '--span-hosts'");
    }
    if (!filters.Domains.empty() && !filters.SpanHosts) throw EUsageError("'--domains' goes with '--span-hosts'");
    // Equal bounds pass. The comparison is in bytes, before Apply rounds them to kilobytes.
    if (filters.MinBytes && filters.MaxBytes && *filters.MinBytes > *filters.MaxBytes) {
        throw EUsageError("'--min-size' is larger than '--max-size'");
    }
    return filters;
}

// The directory and file steps run first, then servers, kinds and sizes. A step whose option is
// missing leaves its settings as they were.
void TCrawlFilters::Apply(TProjectSettings& settings) const {
    const std::vector<TOvelFileFilters*> categories = Categories(settings);
    if (StayBelow) settings.DirectoryRules().SetDirectoryRules(edrOnlyStartingDirectory);
    if (!IncludeDirs.empty() || !ExcludeDirs.empty()) {
        settings.DirectoryRules().SetDirectoryRules(edrKeywords);
        SetKeywords(settings.DirectoryRules(), IncludeDirs, ExcludeDirs);
        // A kind taken from any server is judged by the server rule alone,
        // never by the directory rule: on the start pages' servers the
        // directory patterns hold for every kind.
        for (TOvelFileFilters* category : categories) {
            if (category->FileLocation() == fflAySite) category->SetFileLocation(fflStartingServer);
        }
    }
    if (!IncludeFiles.empty() || !ExcludeFiles.empty()) {
        settings.FileRules().SetFileRules(efrKeywords);
        SetKeywords(settings.FileRules(), IncludeFiles, ExcludeFiles);
    }
    if (SpanHosts) {
        // Parse refuses --stay-below together with --span-hosts, so this rule can only have come
        // with the settings. Left in place, it would go on holding the crawl to the starting
        // directory.
        if (settings.DirectoryRules().DirectoryRules() == edrOnlyStartingDirectory) {
            settings.DirectoryRules().SetDirectoryRules(edrAll);
        }
        TOvelServerRules& servers = settings.ServerRules();
        servers.SetServerRules(esrAll);
        // Without domains the server keywords are switched off, so that older ones do not narrow
        // the crawl; with domains SetKeywords replaces them and switches them on.
        if (Domains.empty()) {
            servers.SetEnabled(false);
        } else {
            SetKeywords(servers, Domains, {});
        }
        for (TOvelFileFilters* category : categories) category->SetFileLocation(fflAySite);
    }
    if (Kinds) {
        for (size_t i = 0; i < categories.size(); ++i) categories[i]->SetDownload((*Kinds)[i]);
    }
    // One given bound is enough to rewrite both in every category: the other is disabled and set
    // to 0.
    if (MinBytes || MaxBytes) {
        for (TOvelFileFilters* category : categories) {
            category->SetFileSizeUsage(ffsSelected);
            category->FileMinSize().SetEnabled(MinBytes.has_value());
            category->FileMinSize().SetSize(MinBytes ? Kilobytes(*MinBytes, true) : 0);
            category->FileMaxSize().SetEnabled(MaxBytes.has_value());
            category->FileMaxSize().SetSize(MaxBytes ? Kilobytes(*MaxBytes, false) : 0);
        }
    }
}

}  // namespace tessarine::cli
