// tessarine-cli cat FILE.tsw URL [--links stored|online|offline]: a stored
// resource of the project on standard output. HTML pages are kept in the
// stored form, with numbered placeholders for their links: "stored" writes
// that form as it is, "online" puts every link's absolute URL in, "offline"
// links the downloaded files relatively to each other (and the rest to their
// absolute URLs). Everything else is written byte for byte.
#include <ostream>

#include "cli/cli_environment.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/protected_project.h"
#include "engine/stored_page.h"
#include "foundation/ascii_text.h"
#include "foundation/url_functions.h"

namespace tessarine::cli {
namespace {

enum class TLinkStyle { Stored, Online, Offline };

TLinkStyle ParseStyle(const std::optional<std::string>& value) {
    if (!value || *value == "online") return TLinkStyle::Online;
    if (*value == "stored") return TLinkStyle::Stored;
    if (*value == "offline") return TLinkStyle::Offline;
    throw EUsageError("'--links' is one of stored, online, offline, not '" + *value + "'");
}

// The project's name for a URL as the user typed it: as it is when the
// project knows it, else in its normal form.
std::string ProjectURL(TOvelDocument& document, const std::string& typed) {
    if (document.LinkExists(typed)) return typed;
    return NormalizeURL(typed);
}

// `link` as seen from the downloaded page `page` when `link` was downloaded
// too: a relative path (query and fragment kept). Otherwise the absolute URL.
std::string OfflineLink(TOvelDownload& engine, const std::string& page, const std::string& link) {
    if (SameTextNoCase(std::string_view(link).substr(0, 7), "mailto:")) return link;
    const size_t hash = link.find('#');
    const std::string withoutFragment = link.substr(0, hash);
    if (engine.Ready().IndexOfURL(withoutFragment) < 0) return link;
    const std::string path = StripQueryAndFragment(withoutFragment);
    std::string relative = RelativeLinkBetween(StripQueryAndFragment(page), path, "index.html");
    if (relative.empty()) return link;
    relative += QueryPart(withoutFragment);
    if (hash != std::string::npos) relative += link.substr(hash);
    return relative;
}

}  // namespace

int RunCat(const std::vector<std::string>& args, TCliContext& context) {
    const TCommandLine line(args, context.Options);
    if (line.Positional().size() != 2) throw EUsageError("give a project file and a URL");
    const TLinkStyle style = ParseStyle(line.Value("--links"));
    const std::string& file = line.Positional()[0];
    TEventLoop loop;
    TCliEnvironment environment;
    std::unique_ptr<TOvelProject> project = OpenUnprotectedProject(file, loop, context.Err);
    if (!project) return 1;
    TOvelDownload& engine = project->Engine();
    TOvelDocument& document = project->Document();
    const std::string url = ProjectURL(document, line.Positional()[1]);
    if (engine.Ready().IndexOfURL(url) < 0) {
        context.Err << "tessarine-cli cat: " << line.Positional()[1] << ": not downloaded in " << file << '\n';
        return 1;
    }
    std::string content;
    if (document.LoadContent(url, content) != kDocOk) {
        context.Err << "tessarine-cli cat: " << url << ": the stored copy in " << file << " cannot be read\n";
        return 1;
    }
    const TStoredPage page = ReadStoredPage(content);
    std::string contentType;
    document.ReadString(url, "ContentType", contentType);
    const TPlaceholderEscape escape = PlaceholderEscapeFor(contentType);
    if (style == TLinkStyle::Stored || !page.HasHeader) {
        context.Out.write(content.data(), static_cast<std::streamsize>(content.size()));
    } else if (style == TLinkStyle::Online) {
        const std::string rendered = page.RenderWithLinks(escape);
        context.Out.write(rendered.data(), static_cast<std::streamsize>(rendered.size()));
    } else {
        std::vector<std::string> offline;
        offline.reserve(page.Links.size());
        for (const std::string& link : page.Links) offline.push_back(OfflineLink(engine, url, link));
        const std::string rendered =
            page.Render([&](size_t index) -> std::string_view { return offline[index]; }, escape);
        context.Out.write(rendered.data(), static_cast<std::streamsize>(rendered.size()));
    }
    context.Out.flush();
    return context.Out ? 0 : 1;
}

}  // namespace tessarine::cli
