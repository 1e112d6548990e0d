/*
 * Turns the program's arguments into an exit code. RunCli answers the help and version requests
 * itself and otherwise looks the first argument up in the table that Commands returns. RunCommand
 * then runs the entry's function with the remaining arguments, a log and a context, and turns
 * exceptions into messages and exit codes. The same table feeds the usage text, the help of each
 * command and the option rules in the context, so a command or option added there appears in the
 * help without further work.
 */
#include "cli/cli.h"

#include <algorithm>
#include <exception>
#include <ostream>

#include "cli/cli_log.h"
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
// Exporting a project file to a folder, ZIP, executable, help file or web archive (cli/command_export.cpp).
int RunExport(const std::vector<std::string>& args, TCliContext& context);
// Making a project file of a web archive (cli/command_import.cpp).
int RunImport(const std::vector<std::string>& args, TCliContext& context);
int RunCheck(const std::vector<std::string>& args, TCliContext& context);

namespace {

// The options of every command that talks to servers.
std::vector<TOptionRule> NetworkOptions() {
    return {
        Valued("--proxy", "URL",
               "connect through this proxy: socks5://HOST:PORT, socks4://, socks4a:// or http:// (a proxy login "
               "comes from the options file, never from the command line)"),
        Valued("--user-agent", "TEXT",
               "the user agent sent to servers: free text or a named identity (tessarine, site-copier, "
               "page-harvester, netscape3, netscape4, netscape6, ie3, ie4, ie5, ie6, anonymous)"),
    };
}

// Shared by mirror and resume, so an option added here is offered by both commands and must make
// sense for a new project as well as for an existing one.
std::vector<TOptionRule> CrawlOptions() {
    std::vector<TOptionRule> options = {
        Valued("-o", "FILE.tsw",
               "the project file to write (mirror: the start URL's host + .tsw; resume: the file itself)"),
        Flag("--force", "replace an existing project file"),
        Valued("--template", "NAME|FILE",
               "take the settings of this project template (then the template's speed settings hold)"),
        Valued("--level", "N", "follow links at most N steps away from the start pages"),
        Valued("--threads", "N", "fetches running at once (default 8)"),
        Valued("--max-connections-per-server", "N", "fetches from one server at once (default 4)"),
        Valued("--wait", "SECONDS",
               "pause between the starts of two requests to one server (default 0; 0.5 is half a second)"),
        Valued("--fetches-per-tick", "N",
               "fetches started per 100 ms (default 0: a fetch in every free slot at once)"),
        Valued("--retries", "N", "tries of a failed fetch"),
        Valued("--timeout", "SECONDS", "give up on a server that sends nothing for this long"),
        Valued("--max-time", "SECONDS",
               "give up on one request after this long in all (default 10 x the time-out, at least 5 minutes)"),
        Valued("--user", "NAME", "log in to the start URLs' servers as NAME (with --password-file)"),
        Valued("--password-file", "FILE", "the login's password, the first line of FILE"),
        Flag("--stay-below", "only the start pages' directories and below (the default)"),
        Valued("--include-dir", "PATTERN", "only directories whose path holds PATTERN (any case)", true),
        Valued("--exclude-dir", "PATTERN", "no directory whose path holds PATTERN", true),
        Valued("--include", "PATTERN",
               "only file names that hold PATTERN (any case; pages too: add --include .htm to go on following them)",
               true),
        Valued("--exclude", "PATTERN", "no file whose name holds PATTERN", true),
        Flag("--span-hosts", "follow links to other servers too"),
        Valued("--domains", "LIST", "with --span-hosts: only servers whose name holds one of LIST (a,b,...)"),
        Valued("--kinds", "LIST",
               "download only these kinds of files: html (pages, scripts, styles and other text), images, "
               "audio, video, archives"),
        Valued("--max-size", "SIZE", "skip files larger than SIZE bytes (K, M, G: kilo-, mega-, gigabytes)"),
        Valued("--min-size", "SIZE", "skip files smaller than SIZE bytes (K, M, G as above)"),
        Valued("--warc", "FILE.warc.gz",
               "also record every request and response into this web archive (kept with the project, so that "
               "resume records into the same archive)"),
        Flag("--quiet", "no progress and no summary"),
    };
    // NetworkOptions builds a new vector at each call, so its rules can be moved out without
    // harming another command's table. They are appended, which puts them last in the printed
    // help.
    for (TOptionRule& rule : NetworkOptions()) options.push_back(std::move(rule));
    return options;
}

// Adds the network options behind a command's own ones, for a command that talks to servers but
// does not crawl. The vector is taken by value, so the caller's list can be a temporary written in
// place.
std::vector<TOptionRule> WithNetwork(std::vector<TOptionRule> options) {
    for (TOptionRule& rule : NetworkOptions()) options.push_back(std::move(rule));
    return options;
}

// Options every command takes; RunCli handles them itself.
const std::vector<TOptionRule>& CommonOptions() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. These rules are printed under a heading of their own and are not part of a command's
    // Options.
    static const std::vector<TOptionRule> options = {
        Flag("--verbose", "print each error that was caught and logged while the command ran"),
        Flag("--help", "show the command's usage and options"),
    };
    return options;
}

// The width of the left column in the options help: each help text starts after this many
// characters.
constexpr size_t kHelpColumn = 34;

// Prints each option with its help text beside it, or on the next line when the option is too
// wide. Help texts are not wrapped, so a long one runs on in a single line.
void PrintOptions(std::ostream& out, const std::vector<TOptionRule>& options) {
    for (const TOptionRule& rule : options) {
        std::string left = "  " + rule.Name + (rule.Value.empty() ? "" : " " + rule.Value);
        // At least two blanks must remain before the help text. "--max-connections-per-server N"
        // takes 30 characters, 32 with the indent, and 32 + 2 = 34 just fits; one character more
        // would move the help to a line of its own.
        if (left.size() + 2 > kHelpColumn) {
            out << left << '\n';
            left.clear();
        }
        // Pads to the column. After the check above the text has at most 32 characters, so resize
        // never cuts it; when the option was printed on its own line, this yields 34 blanks.
        left.resize(kHelpColumn, ' ');
        out << left << rule.Help << '\n';
    }
}

// Adds the full stop after the summary itself, so the summaries in the command table are written
// without one.
void PrintCommandHelp(std::ostream& out, const TCommand& command) {
    out << "Usage: tessarine-cli " << command.Name << ' ' << command.Synopsis << "\n\n"
        << command.Summary << ".\n";
    // A command without options of its own, such as info, gets no empty "Options" heading; the
    // common options follow in either case.
    if (!command.Options.empty()) {
        out << "\nOptions:\n";
        PrintOptions(out, command.Options);
    }
    out << "\nCommon options:\n";
    PrintOptions(out, CommonOptions());
}

// The stream is the caller's choice: RunCli sends the text to standard output when help was asked
// for and to the error stream when the command is missing.
void PrintUsage(std::ostream& out) {
    out << "Usage: tessarine-cli COMMAND [OPTIONS]\n"
           "\n"
           "Copies web sites to the local disk as Tessarine project files (.tsw).\n"
           "\n"
           "Commands:\n";
    // Walks the table, so the commands appear here in the order in which Commands lists them.
    for (const TCommand& command : Commands()) {
        out << "  " << command.Name << ' ' << command.Synopsis << "\n      " << command.Summary << '\n';
    }
    out << "\n"
           "'tessarine-cli COMMAND --help' shows a command's options.\n"
           "\n"
           "  --help       show this text\n"
           "  --version    show the program version\n"
           "\n"
           "Exit codes: 0 done, 1 failed, 2 usage, 130 interrupted (a crawl is saved and can be resumed).\n";
}

// The usage and every command's help, for the manual page.
void PrintFullHelp(std::ostream& out) {
    PrintUsage(out);
    for (const TCommand& command : Commands()) {
        out << '\n';
        PrintCommandHelp(out, command);
    }
}

// Whether `args` (up to a "--") hold `option`.
bool HasOption(const std::vector<std::string>& args, const std::string& option) {
    // What follows "--" is an operand even when it looks like an option, so the search ends there.
    // Without a "--", find returns args.end() and the whole list is searched. Whole arguments are
    // compared: "--verbose=1" does not count as "--verbose".
    const auto end = std::find(args.begin(), args.end(), "--");
    return std::find(args.begin(), end, option) != end;
}

// Removes each occurrence of the option before a "--" and keeps the order of the rest. {"a",
// "--verbose", "--", "--verbose"} becomes {"a", "--", "--verbose"}, which matches the range
// HasOption searches.
std::vector<std::string> Without(const std::vector<std::string>& args, const std::string& option) {
    std::vector<std::string> rest;
    bool ended = false;
    for (const std::string& arg : args) {
        if (arg == "--") ended = true;
        if (ended || arg != option) rest.push_back(arg);
    }
    return rest;
}

// Runs one command and returns the exit code. The arguments start after the command's name.
int RunCommand(const TCommand& command, const std::vector<std::string>& commandArgs, std::ostream& out,
               std::ostream& err) {
    // Tested before the command runs, so help is shown even when the operands are missing or
    // wrong, and nothing is opened or written.
    if (HasOption(commandArgs, "--help") || HasOption(commandArgs, "-h")) {
        PrintCommandHelp(out, command);
        return 0;
    }
    const bool verbose = HasOption(commandArgs, "--verbose");
    // The rules handed to the command do not list --verbose, so it is taken out once its value has
    // been read.
    const std::vector<std::string> args = Without(commandArgs, "--verbose");
    // Created before the command starts, so that it exists for the whole run, and closed below
    // after success as well as after a caught exception.
    TCliLog log(err, verbose);
    TCliContext context{out, err, command.Options};
    int code = 1;
    try {
        // The command's own code is passed on unchanged. The handlers below set only 1 and 2, so
        // the 130 named in the usage text is not produced here.
        code = command.Run(args, context);
    } catch (const EUsageError& e) {
        // Wrong usage gets code 2 and a pointer to the command's help; the handler for other
        // exceptions gives 1 without the pointer. This handler has to stay first, since the first
        // one that matches is taken.
        err << "tessarine-cli " << command.Name << ": " << ShownText(e.what()) << " (see tessarine-cli "
            << command.Name << " --help)\n";
        code = 2;
    } catch (const std::exception& e) {
        err << "tessarine-cli " << command.Name << ": " << ShownText(e.what()) << '\n';
        code = 1;
    }
    // Comes after the handlers, so the command's own error message is written before the log is
    // closed.
    log.Close();
    return code;
}

}  // namespace

// The one list of commands, built at the first call and never changed, so references to its
// entries stay valid. An entry holds the name, the synopsis, the summary, the function to run and
// the option rules, in that order. Names must be unique, as RunCli takes the first match.
const std::vector<TCommand>& Commands() {
    static const std::vector<TCommand> commands = {
        {"mirror", "[URL ...] [OPTIONS]",
         "copy a site into a project file (no URL: the sample site that ships with the program)", &RunMirror,
         CrawlOptions()},
        {"resume", "FILE.tsw [OPTIONS]",
         "continue an interrupted mirror, fetching nothing already downloaded (mirror's options change the "
         "project's settings)",
         &RunResume, CrawlOptions()},
        {"info", "FILE.tsw", "the summary of a project file: name, start URLs, link counts", &RunInfo, {}},
        {"list", "FILE.tsw [OPTIONS]", "the project's links: status, URL, level, size, content type, reason or error",
         &RunList,
         {Valued("--status", "STATUS", "only the links of one list: ready, queued, failed, ignored, emails, reserved")}},
        {"cat", "FILE.tsw URL [OPTIONS]", "a downloaded resource on standard output (HTML with online links by default)",
         &RunCat,
         {Valued("--links", "KIND",
                 "how the links of a page are written: stored (placeholders), online (to the web, the default) or "
                 "offline (to the local copies)")}},
        {"search", "FILE.tsw TEXT [OPTIONS]",
         "the downloaded pages whose text holds TEXT (title, URL, snippet), or with --urls the links whose URL does",
         &RunSearch,
         {Flag("--urls", "search the links' URLs instead of the pages' text"),
          Flag("--case-sensitive", "tell upper from lower case")}},
        {"serve", "FILE.tsw [OPTIONS]", "serve the downloaded copy to a browser on http://127.0.0.1 until Ctrl-C",
         &RunServe,
         {Valued("--port", "N", "listen on this port (default: the options' port, or a free one)"),
          Flag("--quiet", "do not print the address")}},
        {"export", "FILE.tsw --to folder|zip|exe|ebook|warc|wacz|links|emails DEST [OPTIONS]",
         "export the downloaded pages to a folder, a ZIP archive, an executable e-book, a compiled HTML Help file "
         "or a web archive (WARC file, WACZ package); or the link lists or e-mail addresses to a text file",
         &RunExport,
         {Valued("--to", "TARGET",
                 "folder, zip, exe (a self-contained viewer), ebook (compiled help), warc (a web archive), wacz "
                 "(a web archive package), links (the link lists, a header line before each) or emails (the "
                 "collected e-mail addresses, one a line)"),
          Valued("--lists", "LIST,...",
                 "with --to links: the lists to write, of ready, queue, failed, ignored (default: all four)"),
          Valued("--password-file", "FILE", "protect a zip or exe export with the password on the first line of FILE"),
          Flag("--bookmarks-only", "only what the project's offline bookmarks reach"),
          Flag("--quiet", "no progress lines")}},
        {"import", "FILE.warc[.gz] [OPTIONS]",
         "make a project file of a web archive: every resource captured with status 200 becomes a downloaded file",
         &RunImport,
         {Valued("-o", "FILE.tsw", "the project file to write (default: the archive's name + .tsw)"),
          Valued("--start", "URL", "the project's start page (default: the archive's first page)"),
          Valued("--template", "NAME|FILE", "take the settings of this project template"),
          Flag("--quiet", "no progress line"), Flag("--force", "replace an existing project file")}},
        {"check", "FILE.tsw [OPTIONS]",
         "check every downloaded file against its server (HEAD) for changes; --apply downloads the modified ones "
         "again, removes the vanished ones and saves",
         &RunCheck,
         WithNetwork({Flag("--apply", "apply the results to the project and save it"),
                      Flag("--quiet", "no progress line")})},
    };
    return commands;
}

// Expects the arguments without the program's name, so args[0] is the command or a global option.
// Global options count only in this first place: "--verbose mirror" is an unknown command, while
// "mirror --verbose" works.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        // A missing command is a usage error: the text goes to the error stream and the code is 2,
        // whereas the same text on request goes to standard output with code 0.
        PrintUsage(err);
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        // "help mirror" is run again as "mirror --help", so both print the same and an unknown
        // name gives the usual error. Further arguments are dropped. "help help" becomes "help
        // --help", then "--help --help", which prints the general usage and ends the recursion.
        if (args[0] == "help" && args.size() > 1) return RunCli({args[1], "--help"}, out, err);
        PrintUsage(out);
        return 0;
    }
    if (args[0] == "--help-all") {
        PrintFullHelp(out);
        return 0;
    }
    if (args[0] == "--version") {
        out << "tessarine-cli " << TESSARINE_VERSION << '\n';
        return 0;
    }
    for (const TCommand& command : Commands()) {
        if (args[0] == command.Name) {
            // args is not empty here, so begin() + 1 is at most end(); a command given alone
            // receives an empty list.
            return RunCommand(command, std::vector<std::string>(args.begin() + 1, args.end()), out, err);
        }
    }
    // Reached when no entry has exactly this name; case counts and abbreviations are not accepted.
    // The name comes from the user and goes through ShownText before it is printed, as the
    // exception texts do.
    err << "tessarine-cli: unknown command '" << ShownText(args[0]) << "' (see tessarine-cli --help)\n";
    return 2;
}

}  // namespace tessarine::cli
