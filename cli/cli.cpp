#include "cli/cli.h"

#include <exception>
#include <ostream>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "foundation/shown_text.h"

namespace tessarine::cli {

// Crawling and reading project files (cli/command_mirror.cpp, command_info.cpp, command_list.cpp, command_cat.cpp).
int RunMirror(const std::vector<std::string>& args, TCliContext& context);
int RunResume(const std::vector<std::string>& args, TCliContext& context);
int RunInfo(const std::vector<std::string>& args, TCliContext& context);
int RunList(const std::vector<std::string>& args, TCliContext& context);
int RunCat(const std::vector<std::string>& args, TCliContext& context);
// Searching a project file (cli/command_search.cpp).
int RunSearch(const std::vector<std::string>& args, TCliContext& context);
// Serving a project file to a browser (cli/command_serve.cpp).
int RunServe(const std::vector<std::string>& args, TCliContext& context);
// Exporting a project file to a folder, ZIP, executable or help file (cli/command_export.cpp).
int RunExport(const std::vector<std::string>& args, TCliContext& context);
int RunCheck(const std::vector<std::string>& args, TCliContext& context);

const std::vector<TCommand>& Commands() {
    static const std::vector<TCommand> commands = {
        {"mirror", "[URL ...] [-o FILE.tsw] [--level N] [--threads N] [--retries N] [--timeout SECONDS] [--max-time SECONDS] [--fetches-per-tick N] [--template NAME|FILE] [--user NAME --password-file FILE] [--quiet] [--force]", "copy a site into a project file (no URL: the sample site that ships with the program)", &RunMirror},
        {"resume", "FILE.tsw [-o FILE.tsw] [mirror's options]", "continue an interrupted mirror, fetching nothing already downloaded", &RunResume},
        {"info", "FILE.tsw", "the summary of a project file: name, start URLs, link counts", &RunInfo},
        {"list", "FILE.tsw [--status ready|queued|failed|ignored|emails|reserved]", "the project's links: status, URL, level, size, content type, reason or error", &RunList},
        {"cat", "FILE.tsw URL [--links stored|online|offline]", "a downloaded resource on standard output (HTML with online links by default)", &RunCat},
        {"search", "FILE.tsw TEXT [--urls] [--case-sensitive]", "the downloaded pages whose text holds TEXT (title, URL, snippet), or with --urls the links whose URL does", &RunSearch},
        {"serve", "FILE.tsw [--port N] [--quiet]", "serve the downloaded copy to a browser on http://127.0.0.1 until Ctrl-C", &RunServe},
        {"export", "FILE.tsw --to folder|zip|exe|ebook DEST [--password-file FILE] [--bookmarks-only]", "export the downloaded pages to a folder, a ZIP archive, an executable e-book or a compiled HTML Help file", &RunExport},
        {"check", "FILE.tsw [--apply] [--quiet]", "check every downloaded file against its server (HEAD) for changes; --apply downloads the modified ones again, removes the vanished ones and saves", &RunCheck},
    };
    return commands;
}

namespace {

void PrintUsage(std::ostream& out) {
    out << "Usage: tessarine-cli COMMAND [OPTIONS]\n"
           "\n"
           "Copies web sites to the local disk as Tessarine project files (.tsw).\n"
           "\n"
           "Commands:\n";
    for (const TCommand& command : Commands()) {
        out << "  " << command.Name << ' ' << command.Synopsis << "\n      " << command.Summary << '\n';
    }
    out << "\n"
           "  --help       show this text\n"
           "  --version    show the program version\n";
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        PrintUsage(err);
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintUsage(out);
        return 0;
    }
    if (args[0] == "--version") {
        out << "tessarine-cli " << TESSARINE_VERSION << '\n';
        return 0;
    }
    for (const TCommand& command : Commands()) {
        if (args[0] != command.Name) continue;
        TCliContext context{out, err};
        try {
            return command.Run(std::vector<std::string>(args.begin() + 1, args.end()), context);
        } catch (const EUsageError& e) {
            err << "tessarine-cli " << command.Name << ": " << ShownText(e.what())
                << "\nUsage: tessarine-cli " << command.Name << ' ' << command.Synopsis << '\n';
            return 2;
        } catch (const std::exception& e) {
            err << "tessarine-cli " << command.Name << ": " << ShownText(e.what()) << '\n';
            return 1;
        }
    }
    err << "tessarine-cli: unknown command '" << ShownText(args[0]) << "' (see tessarine-cli --help)\n";
    return 2;
}

}  // namespace tessarine::cli
