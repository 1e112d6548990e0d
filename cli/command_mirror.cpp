// tessarine-cli mirror [URL ...] and tessarine-cli resume FILE.tsw: crawl a
// site into a project file, and continue a crawl that was interrupted.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <system_error>

#include "cli/cli_environment.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/crawl_runner.h"
#include "cli/login_answer.h"
#include "cli/progress.h"
#include "cli/protected_project.h"
#include "cli/sample_site.h"
#include "cli/static_site.h"
#include "foundation/ascii_text.h"
#include "foundation/format_text.h"
#include "foundation/url_functions.h"

namespace tessarine::cli {
namespace {

namespace fs = std::filesystem;

// The project name of a mirror of the sample site; resume serves the site
// again on the port its URLs name.
constexpr const char* kSampleOutput = "sample-site.tsw";
constexpr int kInterruptedExit = 130;

const std::vector<TOptionRule>& CrawlOptions() {
    static const std::vector<TOptionRule> options = {
        {"-o", true},          {"--level", true},     {"--threads", true},       {"--retries", true},
        {"--timeout", true},   {"--max-time", true},  {"--fetches-per-tick", true}, {"--template", true}, {"--user", true},
        {"--password-file", true}, {"--quiet", false}, {"--force", false},
    };
    return options;
}

// What the command line asks of a crawl beyond the project's own settings.
struct TCrawlRequest {
    std::optional<std::string> Output;
    std::optional<long> Level, Threads, Retries, Timeout, MaxTime, FetchesPerTick;
    std::optional<std::string> Template;
    std::optional<std::string> User;
    std::optional<std::string> PasswordFile;
    bool Quiet = false;
    bool Force = false;
};

TCrawlRequest ParseCrawlRequest(const TCommandLine& line) {
    TCrawlRequest request;
    request.Output = line.Value("-o");
    if (request.Output && request.Output->empty()) throw EUsageError("option '-o' needs a file name");
    request.Level = line.Number("--level", 0, 1000000);
    request.Threads = line.Number("--threads", 1, 255);
    request.Retries = line.Number("--retries", 0, 255);
    request.Timeout = line.Number("--timeout", 1, 86400);
    request.MaxTime = line.Number("--max-time", 1, 7 * 86400);
    request.FetchesPerTick = line.Number("--fetches-per-tick", 0, 255);
    request.Template = line.Value("--template");
    request.User = line.Value("--user");
    request.PasswordFile = line.Value("--password-file");
    if (request.User.has_value() != request.PasswordFile.has_value()) {
        throw EUsageError("'--user' and '--password-file' go together");
    }
    request.Quiet = line.Has("--quiet");
    request.Force = line.Has("--force");
    return request;
}

void ApplyRequest(TOvelDownload& engine, const TCrawlRequest& request) {
    engine.ChangeSettings([&request](TProjectSettings& settings) {
        TGeneral& general = settings.General();
        TSystem& system = settings.System();
        if (request.Level) general.SetLevelLimit(static_cast<int32_t>(*request.Level));
        if (request.Threads) system.SetThreadsCount(static_cast<uint8_t>(*request.Threads));
        if (request.Retries) system.SetRetriesOnFailed(static_cast<uint8_t>(*request.Retries));
        if (request.Timeout) system.SetConnectionTimeout(static_cast<int32_t>(*request.Timeout));
        if (request.MaxTime) system.SetRequestDeadline(static_cast<int32_t>(*request.MaxTime));
        if (request.FetchesPerTick) system.SetFetchesPerTick(static_cast<int32_t>(*request.FetchesPerTick));
    });
}

// A password written into a start URL would be kept in the project file and
// printed by `info`; the login has its own options. The message names the
// URL with the password masked.
void CheckNoPasswordIn(const std::string& url) {
    const std::optional<std::string_view> password = SplitAuthority(AuthorityOf(url)).Password;
    if (!password) return;
    const size_t start = static_cast<size_t>(password->data() - url.data());
    throw EUsageError("'" + url.substr(0, start) + "***" + url.substr(start + password->size()) +
                      "' holds a password: give the login with --user NAME --password-file FILE");
}

// A start URL must say how to fetch it.
void CheckStartURL(const std::string& url) {
    for (std::string_view scheme : {"http://", "https://", "ftp://"}) {
        if (url.size() > scheme.size() && SameTextNoCase(std::string_view(url).substr(0, scheme.size()), scheme)) {
            const char next = url[scheme.size()];
            if (next == '/' || next == '?' || next == '#') throw EUsageError("'" + url + "' names no server");
            CheckNoPasswordIn(url);
            return;
        }
    }
    throw EUsageError("'" + url + "' is not a URL: give it with its scheme, http://, https:// or ftp:// (e.g. http://" +
                      url + ")");
}

// The start URLs as the project names every URL (lower-case scheme and host,
// "www." for a host of at most one dot, "/" after a folder), each once, as
// the desktop's start-URL list keeps them. Kept as typed, a start page whose
// own links name it in that form was fetched a second time under that name.
std::vector<std::string> ProjectStartURLs(const std::vector<std::string>& typed) {
    std::vector<std::string> starts;
    for (const std::string& url : typed) {
        std::string normal = NormalizeURL(url);
        const bool known = std::any_of(starts.begin(), starts.end(),
                                       [&](const std::string& start) { return SameTextNoCase(start, normal); });
        if (!known) starts.push_back(std::move(normal));
    }
    return starts;
}

// The host of a URL for a file name: no scheme, login, port, path or brackets.
std::string HostOf(const std::string& url) {
    std::string host = AsciiLowerCase(HostNameOf(AuthorityOf(url)));
    std::replace(host.begin(), host.end(), ':', '_');  // an IPv6 address
    return host;
}

// Fails at once (before any fetch) when the project file could not be
// written later: its folder is missing or not writable, or the file exists
// and may not be replaced.
void CheckOutput(const fs::path& output, bool mayReplace) {
    std::error_code error;
    const fs::path folder = output.has_parent_path() ? output.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, error)) {
        throw std::runtime_error(output.string() + ": the folder " + folder.string() + " does not exist");
    }
    if (::access(folder.c_str(), W_OK) != 0) {
        throw std::runtime_error(output.string() + ": the folder " + folder.string() + " is not writable");
    }
    if (fs::is_directory(output, error)) throw std::runtime_error(output.string() + ": is a folder");
    if (fs::exists(output, error) && !mayReplace) {
        throw std::runtime_error(output.string() + ": the file exists (--force replaces it)");
    }
}

std::optional<TCredentials> ReadCredentials(const TCrawlRequest& request) {
    if (!request.User) return std::nullopt;
    return TCredentials{*request.User, TLoginAnswer::ReadPasswordFile(*request.PasswordFile)};
}

// Why none of the start URLs was downloaded, naming them.
std::string NothingFetchedMessage(TOvelDownload& engine, const std::vector<std::string>& starts) {
    std::string message;
    for (const std::string& start : starts) {
        std::string why = "not fetched";
        if (const int at = engine.Failed().IndexOfURL(start); at >= 0) {
            why = engine.Failed().Get(at)->ErrorText();
        } else if (const int ignored = engine.Ignored().IndexOfURL(start); ignored >= 0) {
            why = "ignored: " + engine.Ignored().Get(ignored)->Reason();
        }
        if (!message.empty()) message += "; ";
        message += start + ": " + (why.empty() ? std::string("not fetched") : why);
    }
    return (message.empty() ? std::string("no start URL") : message) + " (no project file written)";
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

// The crawl, the save and the summary, once the project is set up.
// `output` is the project file as the user named it.
int CrawlAndSave(TOvelProject& project, TEventLoop& loop, const fs::path& output, const TCrawlRequest& request,
                 TCliContext& context) {
    TOvelDownload& engine = project.Engine();
    const std::vector<std::string> starts = engine.StartURLs();
    TProgressLine progress(context.Err, TProgressLine::ModeFor(context.Err, request.Quiet),
                           TProgressLine::TerminalWidth());
    const bool haveCredentials = request.User.has_value();
    TLoginAnswer login(ReadCredentials(request), starts, [&](const std::string& server) {
        progress.Message("tessarine-cli: " + server + " asks for a login: " +
                         (haveCredentials ? "the credentials go only to the start URLs' servers"
                                          : "give --user NAME --password-file FILE"));
    });

    TCrawlRunner runner(project, loop, progress);
    const TCrawlResult result = runner.Run();
    if (!result.Interrupted && engine.Ready().Count() == 0) {
        throw std::runtime_error(NothingFetchedMessage(engine, starts));
    }

    project.Document().OnSaveProgress = [&](TOvelDocument&, const std::string&, uint8_t percent) {
        progress.Show("Saving " + output.string() + " ... " + std::to_string(percent) + "%");
    };
    // No retry on a failed copy: the command reports the failure.
    project.Document().ErrorBox = [](const std::string&, const std::string&) { return false; };
    const bool saved = project.SaveAs(fs::absolute(output).string());
    progress.Clear();
    project.Document().OnSaveProgress = nullptr;
    project.Document().ErrorBox = nullptr;
    if (!saved) throw std::runtime_error(output.string() + ": the project could not be saved");

    if (!request.Quiet) {
        const TCrawlFigures& f = result.Figures;
        context.Out << (result.Interrupted ? "Stopped: " : "Done: ") << f.Downloaded << " downloaded, " << f.Failed
                    << " failed, " << f.Ignored << " ignored, " << FormatSize(f.Bytes) << " (" << f.Bytes
                    << " bytes) in " << Seconds(f.Seconds) << " s -> " << output.string() << '\n';
        if (result.Interrupted) {
            context.Out << "Resume with: tessarine-cli resume " << output.string() << '\n';
        }
    }
    return result.Interrupted ? kInterruptedExit : 0;
}

int RunMirrorCommand(const std::vector<std::string>& args, TCliContext& context) {
    const TCommandLine line(args, CrawlOptions());
    const TCrawlRequest request = ParseCrawlRequest(line);
    std::vector<std::string> starts = line.Positional();
    for (const std::string& url : starts) CheckStartURL(url);
    const bool sample = starts.empty();
    const fs::path output =
        request.Output ? *request.Output : (sample ? std::string(kSampleOutput) : HostOf(starts[0]) + ".tsw");
    CheckOutput(output, request.Force);
    if (request.PasswordFile) TLoginAnswer::ReadPasswordFile(*request.PasswordFile);  // fail before crawling

    std::optional<TStaticSite> sampleSite;
    if (sample) {
        sampleSite.emplace(SampleSiteFolder());
        starts = {sampleSite->URL("/index.html")};
    }

    TEventLoop loop;
    TCliEnvironment environment;
    TOvelProject project(loop);
    environment.Bind(project);
    environment.ApplyTemplate(project, request.Template.value_or(""));
    TOvelDownload& engine = project.Engine();
    engine.ChangeSettings([&](TProjectSettings& settings) {
        settings.General().SetProjectName(sample ? kSampleProjectName : HostOf(starts[0]));
        settings.General().SetBaseURL(ProjectStartURLs(starts));
    });
    ApplyRequest(engine, request);
    return CrawlAndSave(project, loop, output, request, context);
}

int RunResumeCommand(const std::vector<std::string>& args, TCliContext& context) {
    const TCommandLine line(args, CrawlOptions());
    const TCrawlRequest request = ParseCrawlRequest(line);
    if (line.Positional().size() != 1) throw EUsageError("give one project file");
    const std::string file = line.Positional()[0];
    const fs::path output = request.Output ? *request.Output : file;
    std::error_code error;
    const bool inPlace = fs::equivalent(output, file, error);
    CheckOutput(output, inPlace || request.Force);
    if (request.PasswordFile) TLoginAnswer::ReadPasswordFile(*request.PasswordFile);

    TEventLoop loop;
    TCliEnvironment environment;
    std::unique_ptr<TOvelProject> project = OpenUnprotectedProject(file, loop, context.Err);
    if (!project) return 1;
    environment.Bind(*project);
    if (request.Template) environment.ApplyTemplate(*project, *request.Template);
    ApplyRequest(project->Engine(), request);

    std::optional<TStaticSite> sampleSite;
    if (const std::optional<uint16_t> port = SamplePortOf(project->Engine())) {
        sampleSite.emplace(SampleSiteFolder(), *port);
    }
    return CrawlAndSave(*project, loop, output, request, context);
}

}  // namespace

int RunMirror(const std::vector<std::string>& args, TCliContext& context) { return RunMirrorCommand(args, context); }

int RunResume(const std::vector<std::string>& args, TCliContext& context) { return RunResumeCommand(args, context); }

}  // namespace tessarine::cli
