// tessarine-cli search FILE.tsw TEXT [--urls] [--case-sensitive]: the
// downloaded pages whose visible text holds TEXT, one line per hit in the
// order of the downloaded list ("title TAB URL TAB snippet"); with --urls the
// links whose URL contains TEXT across the ready, queued, failed and ignored
// lists ("URL TAB list TAB level TAB page"). The content search ignores case
// through Unicode case folding, the URL search through ASCII upper case;
// --case-sensitive makes either exact. Exit code 0 when something was found,
// 1 when nothing was (or the project could not be opened).
#include <chrono>
#include <memory>
#include <ostream>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/interrupt_signals.h"
#include "cli/progress.h"
#include "cli/protected_project.h"
#include "foundation/shown_text.h"
#include "search/content_search.h"
#include "search/url_search.h"

namespace tessarine::cli {
namespace {

using namespace std::chrono_literals;

// Runs the loop until `search` is idle; Ctrl-C cancels it. True when it ran
// to its end.
template <class Search>
bool WaitForSearch(IMainLoop& loop, Search& search) {
    TInterruptSignals signals;
    bool interrupted = false;
    loop.ProcessUntil(
        [&] {
            if (!interrupted && TInterruptSignals::Raised()) {
                interrupted = true;
                search.Cancel();
            }
            return search.Idle();
        },
        50ms);
    return !interrupted;
}

int SearchContent(TOvelProject& project, const std::string& term, bool caseSensitive, TCliContext& context) {
    IMainLoop& loop = project.MainLoop();
    TProgressLine progress(context.Err, TProgressLine::ModeFor(context.Err, false), TProgressLine::TerminalWidth());
    TContentSearch search(loop, project.Engine().Ready(), project.Document());
    search.SetCaseSensitive(caseSensitive);
    search.OnSearchProgress = [&](TContentSearch&, uint8_t percent, const std::string& page, bool&) {
        progress.Show(std::to_string(percent) + "% Searching in : " + page);
    };
    search.OnSearchHit = [&](TContentSearch&, const TSearchHit& hit) {
        progress.Clear();
        context.Out << ShownText(hit.Title) << '\t' << ShownURL(hit.URL) << '\t' << ShownText(hit.Snippet) << '\n';
    };
    search.Start(term);
    const bool complete = WaitForSearch(loop, search);
    progress.Clear();
    if (!complete) context.Err << "tessarine-cli search: interrupted\n";
    return search.Hits().empty() ? 1 : 0;
}

int SearchUrls(TOvelProject& project, const std::string& text, bool caseSensitive, TCliContext& context) {
    IMainLoop& loop = project.MainLoop();
    TProgressLine progress(context.Err, TProgressLine::ModeFor(context.Err, false), TProgressLine::TerminalWidth());
    TUrlSearch search(loop, project.Engine());
    search.OnSearchProgress = [&](TUrlSearch&, uint8_t percent) {
        progress.Show("Searching ... " + std::to_string(percent) + "%");
    };
    search.OnRowsFound = [&](TUrlSearch& sender, size_t first) {
        progress.Clear();
        for (size_t i = first; i < sender.Rows().size(); ++i) {
            const TUrlSearchRow& row = sender.Rows()[i];
            context.Out << ShownURL(row.URL) << '\t' << UrlSearchListName(row.List) << '\t' << row.Level << '\t'
                        << ShownURL(row.Page) << '\n';
        }
    };
    search.Start(text, caseSensitive);
    const bool complete = WaitForSearch(loop, search);
    progress.Clear();
    if (!complete) context.Err << "tessarine-cli search: interrupted\n";
    context.Err << RecordsFoundText(search.Rows().size()) << '\n';
    return search.Rows().empty() ? 1 : 0;
}

}  // namespace

int RunSearch(const std::vector<std::string>& args, TCliContext& context) {
    const TCommandLine line(args, context.Options);
    if (line.Positional().size() != 2) throw EUsageError("give a project file and the text to look for");
    const std::string& file = line.Positional()[0];
    const std::string& text = line.Positional()[1];
    TEventLoop loop;
    std::unique_ptr<TOvelProject> project = OpenUnprotectedProject(file, loop, context.Err);
    if (!project) return 1;
    const bool caseSensitive = line.Has("--case-sensitive");
    return line.Has("--urls") ? SearchUrls(*project, text, caseSensitive, context)
                              : SearchContent(*project, text, caseSensitive, context);
}

}  // namespace tessarine::cli
