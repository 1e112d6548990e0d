// tessarine-cli import FILE.warc[.gz] [-o FILE.tsw] [--start URL]
//                     [--template NAME|FILE] [--quiet] [--force]
// Makes a project file of a web archive (warc/warc_import.h): the project
// gets the settings of the template and the archive's start URL, and every
// resource the archive captured whole becomes a downloaded file. Each record
// that could not be imported is named on standard error with its offset;
// the project holds everything else and the exit code is then 1. Ctrl-C
// stops the import without writing the project.
#include <atomic>
#include <filesystem>
#include <ostream>

#include "cli/cli_environment.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/interrupt_signals.h"
#include "cli/progress.h"
#include "cli/project_output.h"
#include "foundation/shown_text.h"
#include "warc/warc_import.h"

namespace tessarine::cli {
namespace {

namespace fs = std::filesystem;

constexpr int kInterruptedExit = 130;
// Problems listed one by one; the rest are counted.
constexpr size_t kListedProblems = 20;

// "site.warc.gz" -> "site.tsw", in the current folder.
fs::path DefaultOutput(const fs::path& archive) { return WebArchiveBaseName(archive) + ".tsw"; }

std::string Percent(uint64_t done, uint64_t total) {
    return std::to_string(total == 0 ? 100 : static_cast<int>(done * 100 / total)) + "%";
}

}  // namespace

int RunImport(const std::vector<std::string>& args, TCliContext& context) {
    const TCommandLine line(args, context.Options);
    if (line.Positional().size() != 1) throw EUsageError("give one web archive (FILE.warc or FILE.warc.gz)");
    const fs::path archive = line.Positional()[0];
    const fs::path output = line.Value("-o").value_or(DefaultOutput(archive).string());
    if (output.empty()) throw EUsageError("option '-o' needs a file name");
    std::error_code error;
    if (!fs::is_regular_file(archive, error)) throw std::runtime_error(archive.string() + ": no such file");
    CheckOutputFile(output, line.Has("--force"));

    TEventLoop loop;
    TCliEnvironment environment;
    TOvelProject project(loop);
    environment.Bind(project);
    environment.ApplyTemplate(project, line.Value("--template").value_or(""));

    TProgressLine progress(context.Err, TProgressLine::ModeFor(context.Err, line.Has("--quiet")),
                           TProgressLine::TerminalWidth());
    TInterruptSignals signals;
    std::atomic<bool> cancel{false};
    TWebArchiveImport request;
    request.Archive = archive;
    request.StartURL = line.Value("--start").value_or("");
    request.Cancel = &cancel;
    request.Progress = [&](uint64_t done, uint64_t total) {
        if (TInterruptSignals::Raised()) cancel = true;
        progress.Show("Importing " + archive.string() + " ... " + Percent(done, total));
    };
    const TWebArchiveImportResult result = ImportWebArchive(project, request);
    progress.Clear();
    if (result.Cancelled) {
        context.Err << "tessarine-cli import: interrupted; " << output.string() << " was not written\n";
        return kInterruptedExit;
    }
    for (size_t i = 0; i < result.Problems.size() && i < kListedProblems; ++i) {
        context.Err << "tessarine-cli import: " << ShownText(result.Problems[i]) << '\n';
    }
    if (result.Problems.size() > kListedProblems) {
        context.Err << "tessarine-cli import: ... and " << result.Problems.size() - kListedProblems
                    << " more records not imported\n";
    }
    if (!result.Complete) {
        context.Err << "tessarine-cli import: " << archive.string()
                    << " is damaged: the records after the fault above could not be read\n";
    }
    SaveProjectAs(project, output, progress);
    context.Out << "Imported " << result.Downloaded << " files (" << result.Pages << " pages, " << result.Redirects
                << " redirects) and " << result.Failed << " failed links from " << result.Records << " records of "
                << archive.string() << " -> " << output.string() << " (start " << result.StartURL << ")\n";
    if (!result.Problems.empty()) {
        context.Out << result.Problems.size() << " records could not be imported (see above)\n";
        return 1;
    }
    return 0;
}

}  // namespace tessarine::cli
