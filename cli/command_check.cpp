// tessarine-cli check FILE.tsw [--apply] [--quiet] [--proxy URL] [--user-agent TEXT]: asks the server of every
// downloaded file, with one HEAD request each, whether the file changed or
// vanished since it was downloaded. Prints one line per file that needs
// attention ("URL" (modified), (moved or deleted), (error checking file))
// and a summary. With --apply the results go into the project: modified
// files are downloaded again, vanished ones are removed with their content,
// and the project file is saved.
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "checker/document_updater.h"
#include "checker/update_results.h"
#include "cli/cli_environment.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/crawl_runner.h"
#include "cli/interrupt_signals.h"
#include "cli/progress.h"
#include "cli/protected_project.h"
#include "cli/sample_site.h"
#include "cli/static_site.h"
#include "foundation/shown_text.h"

namespace tessarine::cli {
namespace {

namespace fs = std::filesystem;

constexpr int kInterruptedExit = 130;

struct TCheckSummary {
    int Checked = 0;
    int Counts[3] = {0, 0, 0};  // per TCheckAction
    bool Interrupted = false;
};

std::string CompletedText(const TDocumentUpdater& updater) {
    return std::to_string(updater.Completed()) + " of " + std::to_string(updater.LinksToCheck()) +
           " items are completed";
}

// Runs the update to its end (or to Ctrl-C), printing each result as it comes.
TCheckSummary RunUpdate(TDocumentUpdater& updater, TEventLoop& loop, TProgressLine& progress, TCliContext& context) {
    TCheckSummary summary;
    updater.OnCheckedAction = [&](TDocumentUpdater&, TCheckedLink& link) {
        ++summary.Counts[link.Action()];
        progress.Clear();
        context.Out << '"' << ShownURL(link.Link().URL()) << "\" (" << CheckActionText(link.Action()) << ")\n";
    };
    updater.OnProgress = [&](TDocumentUpdater& sender) { progress.Show("Checking: " + CompletedText(sender)); };
    TInterruptSignals signals;
    updater.Start();
    loop.ProcessUntil(
        [&] {
            const TThreadManagerState state = updater.State();
            return TInterruptSignals::Raised() || state == TMSDone || state == TMSCancelled;
        },
        TCrawlRunner::kPoll);
    if (updater.State() != TMSDone) {
        summary.Interrupted = true;
        progress.Message("Interrupted: the check is cancelled, the project is left as it was.");
        updater.Stop();
    }
    summary.Checked = updater.Completed();
    updater.OnCheckedAction = nullptr;
    updater.OnProgress = nullptr;
    progress.Clear();
    return summary;
}

void PrintSummary(const TCheckSummary& summary, TCliContext& context) {
    context.Out << "Checked " << summary.Checked << " files: " << summary.Counts[caModified] << ' '
                << CheckActionText(caModified) << ", " << summary.Counts[caMovedOrDeleted] << ' '
                << CheckActionText(caMovedOrDeleted) << ", " << summary.Counts[caCheckError] << ' '
                << CheckActionText(caCheckError) << '\n';
    if (summary.Counts[caModified] + summary.Counts[caMovedOrDeleted] + summary.Counts[caCheckError] == 0) {
        // The desktop program's message, on one line.
        std::string text(kNoUpdatesMessage);
        if (const size_t at = text.find("\r\n"); at != std::string::npos) text.replace(at, 2, " ");
        context.Out << text << '\n';
    }
}

// Applies the results, downloads the modified files again and saves.
int ApplyAndSave(TOvelProject& project, TDocumentUpdater& updater, TEventLoop& loop, const std::string& file,
                 TProgressLine& progress, TCliContext& context) {
    TOvelDownload& engine = project.Engine();
    const int applied = ApplyCheckedLinks(engine, updater.CheckedLinks());
    if (applied == 0) {
        context.Out << "Nothing to apply: the project is unchanged.\n";
        return 0;
    }
    TCrawlResult result;
    {
        TCrawlRunner runner(project, loop, progress);
        result = runner.Run();
    }
    project.Document().OnSaveProgress = [&](TOvelDocument&, const std::string&, uint8_t percent) {
        progress.Show("Saving " + file + " ... " + std::to_string(percent) + "%");
    };
    project.Document().ErrorBox = [](const std::string&, const std::string&) { return false; };
    const bool saved = project.SaveAs(fs::absolute(file).string());
    progress.Clear();
    project.Document().OnSaveProgress = nullptr;
    project.Document().ErrorBox = nullptr;
    if (!saved) throw std::runtime_error(file + ": the project could not be saved");
    const TCrawlFigures& f = result.Figures;
    context.Out << (result.Interrupted ? "Stopped: " : "Updated: ") << applied << " links applied, "
                << f.Fetched << " fetched, " << f.Queued << " still queued -> " << file << '\n';
    if (result.Interrupted) context.Out << "Resume with: tessarine-cli resume " << file << '\n';
    return result.Interrupted ? kInterruptedExit : 0;
}

}  // namespace

int RunCheck(const std::vector<std::string>& args, TCliContext& context) {
    const TCommandLine line(args, context.Options);
    if (line.Positional().size() != 1) throw EUsageError("give one project file");
    const std::string& file = line.Positional()[0];

    TEventLoop loop;
    TCliEnvironment environment;
    environment.UseNetworkOptions(line);
    std::unique_ptr<TOvelProject> project = OpenUnprotectedProject(file, loop, context.Err);
    if (!project) return 1;
    environment.Bind(*project);
    TOvelDownload& engine = project->Engine();
    // A copy of the bundled sample site is checked against the sample served again.
    std::optional<TStaticSite> sampleSite;
    if (const std::optional<uint16_t> port = SamplePortOf(engine)) sampleSite.emplace(SampleSiteFolder(), *port);
    if (engine.Ready().Count() == 0) {
        context.Out << file << ": the project has no downloaded files to check\n";
        return 0;
    }

    TProgressLine progress(context.Err, TProgressLine::ModeFor(context.Err, line.Has("--quiet")),
                           TProgressLine::TerminalWidth());
    TDocumentUpdater updater(loop);
    updater.SetOptions(&environment.DownloadOptions());
    updater.SetProject(&engine);
    const TCheckSummary summary = RunUpdate(updater, loop, progress, context);
    PrintSummary(summary, context);
    if (summary.Interrupted) return kInterruptedExit;
    if (!line.Has("--apply")) return 0;
    return ApplyAndSave(*project, updater, loop, file, progress, context);
}

}  // namespace tessarine::cli
