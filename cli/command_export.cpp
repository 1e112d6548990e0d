// tessarine-cli export FILE.tsw --to folder|zip|exe|ebook|warc|wacz DEST
//                     [--password-file FILE] [--bookmarks-only] [--quiet]
// tessarine-cli export FILE.tsw --to links|emails FILE [--lists ready,queue,...]
// Exports the project's downloaded pages (or, with --bookmarks-only, those
// its offline bookmarks reach) to a folder, a ZIP archive, an executable
// e-book or a compiled HTML Help file. A project with bookmarks also gets
// its bookmarks page (the help file: its contents). "warc" and "wacz" write
// every downloaded file into a web archive (warc/warc_export.h) instead.
// Progress and the export's messages go to standard error; the result line
// to standard output. "links" writes the chosen link lists, "emails" the
// collected e-mail addresses, to a text file (export/text_exports.h).
//
// The export's questions are answered from the options: a file that cannot
// be written ends the export (there is nobody to ask whether to go on), a
// file whose stored copy is damaged is named, skipped and counted (exit 1),
// and Ctrl-C cancels it, keeping what was written. --quiet leaves out the
// progress, not the errors.
#include <atomic>
#include <chrono>
#include <fstream>
#include <ostream>

#include "cli/cli_environment.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/interrupt_signals.h"
#include "cli/progress.h"
#include "cli/protected_project.h"
#include "export/deploy_manager.h"
#include "export/outside_programs.h"
#include "export/text_exports.h"
#include "foundation/shown_text.h"
#include "archive/lha_archive.h"
#include "warc/warc_export.h"

namespace tessarine::cli {
namespace {

constexpr std::chrono::milliseconds kSignalPoll{100};

TOvelStorageType ParseTarget(const std::string& target) {
    if (target == "folder") return estFolder;
    if (target == "zip") return estZip;
    if (target == "exe") return estExe;
    if (target == "ebook") return estEbook;
    throw EUsageError("--to takes folder, zip, exe, ebook, warc, wacz, links or emails, not '" + target + "'");
}

std::string ReadPassword(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the password file " + file);
    std::string password;
    std::getline(in, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) throw std::runtime_error("the password file " + file + " holds no password");
    return password;
}

// The project's bookmarks from its file; an empty tree when it has none
// (or they cannot be read, which is said on `err`).
TOvelBookmarkTree ReadBookmarks(const std::string& file, std::ostream& err) {
    TOvelBookmarkTree tree;
    try {
        const TLhaArchive archive(file);
        if (std::optional<std::string> bytes = archive.ReadMember(kBookmarksEntry)) tree.LoadFromStream(*bytes);
    } catch (const std::exception& e) {
        err << "tessarine-cli export: the bookmarks of " << file << " cannot be read (" << ShownText(e.what())
            << "); exporting without them\n";
    }
    return tree;
}

std::string Percent(int percent) { return std::to_string(percent) + "%"; }

// The web archive targets, which write the downloaded files as they are
// rather than a browsable copy.
int ExportWebArchiveTo(const std::string& file, const std::string& destination, TWebArchiveFormat format,
                       TCliContext& context) {
    TEventLoop loop;
    TCliEnvironment environment;
    std::unique_ptr<TOvelProject> project = OpenUnprotectedProject(file, loop, context.Err);
    if (!project) return 1;
    TProgressLine progress(context.Err, TProgressLine::ModeFor(context.Err, false), TProgressLine::TerminalWidth());
    TInterruptSignals signals;
    std::atomic<bool> cancel{false};
    TWebArchiveExport request;
    request.Destination = destination;
    request.Format = format;
    request.Cancel = &cancel;
    request.Progress = [&](size_t done, size_t total, const std::string& url) {
        if (TInterruptSignals::Raised()) cancel = true;
        progress.Show(Percent(total == 0 ? 100 : static_cast<int>(done * 100 / total)) + " " + url);
    };
    const TWebArchiveExportResult result = ExportWebArchive(*project, request);
    progress.Clear();
    for (const std::string& skipped : result.Skipped) context.Err << "tessarine-cli export: " << ShownText(skipped) << '\n';
    if (result.Cancelled) {
        context.Err << "tessarine-cli export: cancelled; " << destination << " was not written\n";
        return 1;
    }
    context.Out << "Exported " << result.Files << " files (" << result.Pages << " pages) to " << destination << '\n';
    return result.Skipped.empty() ? 0 : 1;
}

// The link lists or the e-mail addresses to a text file.
int ExportTextTo(const std::string& file, const std::string& destination, bool links,
                 const std::optional<std::string>& lists, TCliContext& context) {
    TLinkExportChoice choice{true, true, true, true};
    if (lists) {
        try {
            choice = ParseLinkExportChoice(*lists);
        } catch (const std::invalid_argument& e) {
            throw EUsageError(std::string(e.what()) + "; --lists takes ready, queue, failed and ignored");
        }
    }
    TEventLoop loop;
    TCliEnvironment environment;
    std::unique_ptr<TOvelProject> project = OpenUnprotectedProject(file, loop, context.Err);
    if (!project) return 1;
    TTextExportResult result;
    if (links) {
        result = WriteLinkLists(project->Engine(), choice, destination);
    } else {
        std::vector<std::string> addresses;
        for (TEmailRow& row : CollectEmails(project->Engine())) addresses.push_back(std::move(row.Address));
        result = WriteEmails(addresses, destination);
    }
    if (!result.Error.empty()) {
        context.Err << "tessarine-cli export: " << ShownText(result.Error) << '\n';
        return 1;
    }
    context.Out << "Exported " << result.Lines << (links ? " links to " : " e-mail addresses to ") << destination
                << '\n';
    return 0;
}

}  // namespace

int RunExport(const std::vector<std::string>& args, TCliContext& context) {
    const TCommandLine line(args, context.Options);
    if (line.Positional().size() != 2) throw EUsageError("give the project file and the destination");
    const std::optional<std::string> to = line.Value("--to");
    if (!to) throw EUsageError("say where to export with --to folder|zip|exe|ebook|warc|wacz|links|emails");
    if (line.Has("--lists") && *to != "links") throw EUsageError("--lists goes with --to links");
    if (*to == "links" || *to == "emails") {
        if (line.Has("--password-file") || line.Has("--bookmarks-only")) {
            throw EUsageError("a text export takes no password and holds every link of its lists");
        }
        return ExportTextTo(line.Positional()[0], line.Positional()[1], *to == "links", line.Value("--lists"),
                            context);
    }
    if (*to == "warc" || *to == "wacz") {
        if (line.Has("--password-file") || line.Has("--bookmarks-only")) {
            throw EUsageError("a web archive holds every downloaded file, without a password");
        }
        return ExportWebArchiveTo(line.Positional()[0], line.Positional()[1],
                                  *to == "wacz" ? TWebArchiveFormat::Wacz : TWebArchiveFormat::Warc, context);
    }
    const TOvelStorageType target = ParseTarget(*to);
    const std::optional<std::string> passwordFile = line.Value("--password-file");
    if (passwordFile && target != estZip && target != estExe) {
        throw EUsageError("a password protects zip and exe exports only");
    }
    const std::string& file = line.Positional()[0];
    const std::string& destination = line.Positional()[1];
    const std::string password = passwordFile ? ReadPassword(*passwordFile) : std::string();

    TEventLoop loop;
    TCliEnvironment environment;
    std::unique_ptr<TOvelProject> project = OpenUnprotectedProject(file, loop, context.Err);
    if (!project) return 1;
    const TOvelBookmarkTree bookmarks = ReadBookmarks(file, context.Err);
    if (line.Has("--bookmarks-only") && bookmarks.Empty()) {
        context.Err << "tessarine-cli export: " << file << " has no bookmarks\n";
        return 1;
    }

    TOvelDeployManager manager(loop);
    manager.SetOvelDownload(project.get());
    manager.SetBookmarks(&bookmarks);
    TOvelHTMLCompiler compiler = environment.Options().HTMLCompiler();
    if (compiler.FileName.empty()) compiler.FileName = DefaultHelpCompiler();
    manager.SetHTMLCompiler(compiler);
    manager.SetStorageType(target);
    manager.SetWorkingMode(line.Has("--bookmarks-only") ? evmBookmarks : ewmAll);
    manager.SetFilesKind(kAllDeployFileKinds);
    manager.SetIncludeBookmarks(!bookmarks.Empty());
    manager.OnChooseDestination = [&destination](const TDeployChooser&) { return std::optional(destination); };
    manager.SelectDestination();
    TOvelStorageBase& storage = manager.CurrentStorage();
    storage.PasswordProtected = passwordFile.has_value();
    storage.Password = password;

    const bool quiet = line.Has("--quiet");
    TProgressLine progress(context.Err, TProgressLine::ModeFor(context.Err, quiet), TProgressLine::TerminalWidth());
    const auto say = [&loop, &progress](std::string text) {
        loop.Post([&progress, text = std::move(text)] { progress.Message(text); });
    };
    // The steps of the run; errors are said also when quiet.
    const auto message = [&say, quiet](std::string text) {
        if (!quiet) say(std::move(text));
    };
    manager.OnReadError = [&say](TOvelDeployManager&, const TOvelDepFile& file) {
        say("Read error: the stored copy of " + file.URL + " cannot be read (damaged); skipped");
    };
    manager.OnAsk = [&progress](const TDeployQuestion& question) {
        progress.Message(question.Caption + ": " + question.Text);
        switch (question.Buttons) {
            case TDeployButtons::YesNo: return edaYes;              // only asked when we cancel
            case TDeployButtons::OKCancel: return edaCancel;        // nobody to fix a failing write
            case TDeployButtons::OK: break;
        }
        return edaOK;
    };
    manager.OnBegin = [&](TOvelDeployManager&) { message(std::string(deploy_text::kWorking)); };
    manager.OnBeginIndex = [&](TOvelDeployManager&) { message(std::string(deploy_text::kCreatingIndex)); };
    manager.OnEndIndex = [&](TOvelDeployManager& sender) {
        message(std::string(deploy_text::kIndexReady) + " " + std::to_string(sender.Files().Count()) + " files.");
    };
    manager.OnBeginSave = [&](TOvelDeployManager&) { message(std::string(deploy_text::kSavingFiles)); };
    // The worker reports every file; the progress line shows one per percent at most.
    std::atomic<int> shownPercent{-1};
    manager.OnSaveProgress = [&](TOvelDeployManager&, const TOvelDepFile& saving, uint8_t percent) {
        if (shownPercent.exchange(percent) == percent) return;
        loop.Post([&progress, text = Percent(percent) + " " + saving.LocalName] { progress.Show(text); });
    };
    manager.OnCustomAction = [&](TOvelDeployManager&, const std::string& description, int8_t percent) {
        message(percent < 0 ? description : description + " " + Percent(percent));
    };
    manager.OnEndSave = [&](TOvelDeployManager&) { message(std::string(deploy_text::kFilesCopied)); };

    TInterruptSignals signals;
    bool cancelled = false;
    manager.Start();
    while (!manager.Idle()) {
        loop.RunUntil([&] { return manager.Idle() || (TInterruptSignals::Raised() && !cancelled); }, kSignalPoll);
        if (TInterruptSignals::Raised() && !cancelled && !manager.Idle()) {
            cancelled = true;
            manager.Cancel();
        }
    }
    loop.ProcessPending();

    const bool succeeded = storage.Succeeded;
    if (!quiet || !succeeded) progress.Message(std::string(succeeded ? deploy_text::kDone : deploy_text::kCancelled));
    if (!manager.LastError().empty()) {
        context.Err << "tessarine-cli export: " << ShownText(manager.LastError()) << '\n';
        return 1;
    }
    if (!succeeded) return 1;
    const int unread = manager.ReadErrors();
    context.Out << "Exported " << manager.Files().Count() - unread << " files to " << manager.Destination() << '\n';
    if (unread > 0) {
        context.Err << "tessarine-cli export: " << unread << (unread == 1 ? " file" : " files")
                    << " could not be read\n";
        return 1;
    }
    return 0;
}

}  // namespace tessarine::cli
