// tessarine-cli mirror [URL ...] and tessarine-cli resume FILE.tsw: crawl a
// site into a project file, and continue a crawl that was interrupted.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <system_error>

#include "cli/cli_environment.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/crawl_filters.h"
#include "cli/crawl_runner.h"
#include "cli/login_answer.h"
#include "cli/progress.h"
#include "cli/project_output.h"
#include "cli/protected_project.h"
#include "cli/sample_site.h"
#include "cli/static_site.h"
#include "foundation/ascii_text.h"
#include "foundation/format_text.h"
#include "foundation/url_functions.h"
#include "warc/cdxj_index.h"
#include "warc/crawl_recording.h"

namespace tessarine::cli {
namespace {

namespace fs = std::filesystem;

// The project name of a mirror of the sample site; resume serves the site
// again on the port its URLs name.
constexpr const char* kSampleOutput = "sample-site.tsw";
constexpr int kInterruptedExit = 130;

// What a new project on the command line starts from, unless a template
// is named: a fetch in every free slot as soon as it frees, eight at once,
// at most four of them from one server.
constexpr int32_t kCliFetchesPerTick = 0;
constexpr uint8_t kCliThreads = 8;
constexpr int32_t kCliMaxPerServer = 4;

// What the command line asks of a crawl beyond the project's own settings.
struct TCrawlRequest {
    std::optional<std::string> Output;
    std::optional<long> Level, Threads, Retries, Timeout, MaxTime, FetchesPerTick, MaxPerServer;
    std::optional<int32_t> PauseMs;
    std::optional<std::string> Template;
    std::optional<std::string> User;
    std::optional<std::string> PasswordFile;
    TCrawlFilters Filters;
    std::optional<std::string> WebArchive;
    bool Quiet = false;
    bool Force = false;
};

// Seconds, with a fraction ("0.5"), as milliseconds.
std::optional<int32_t> Milliseconds(const TCommandLine& line, const std::string& option) {
    const std::optional<std::string> text = line.Value(option);
    if (!text) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(text->c_str(), &end);
    if (text->empty() || *end != '\0' || errno != 0 || !(seconds >= 0) || seconds > 3600) {
        throw EUsageError("option '" + option + "' needs a number of seconds from 0 to 3600, not '" + *text + "'");
    }
    return static_cast<int32_t>(seconds * 1000 + 0.5);
}

TCrawlRequest ParseCrawlRequest(const TCommandLine& line) {
    TCrawlRequest request;
    request.Output = line.Value("-o");
    if (request.Output && request.Output->empty()) throw EUsageError("option '-o' needs a file name");
    request.Level = line.Number("--level", 0, 1000000);
    request.Threads = line.Number("--threads", 1, 255);
    request.Retries = line.Number("--retries", 0, 255);
    request.Timeout = line.Number("--timeout", 1, 86400);
    request.MaxTime = line.Number("--max-time", 1, 7 * 86400);
    request.MaxTime = line.Number("--max-time", 1, 7 * 86400);
    request.FetchesPerTick = line.Number("--fetches-per-tick", 0, 255);
    request.MaxPerServer = line.Number("--max-connections-per-server", 1, 255);
    request.PauseMs = Milliseconds(line, "--wait");
    request.Template = line.Value("--template");
    request.User = line.Value("--user");
    request.PasswordFile = line.Value("--password-file");
    if (request.User.has_value() != request.PasswordFile.has_value()) {
        throw EUsageError("'--user' and '--password-file' go together");
    }
    request.Filters = TCrawlFilters::Parse(line);
    if (const std::optional<std::string> proxy = line.Value("--proxy")) ParseProxyOption(*proxy);  // fail early
    request.WebArchive = line.Value("--warc");
    if (request.WebArchive && request.WebArchive->empty()) throw EUsageError("option '--warc' needs a file name");
    request.Quiet = line.Has("--quiet");
    request.Force = line.Has("--force");
    return request;
}

void ApplyCommandLineDefaults(TProjectSettings& settings) {
    settings.System().SetFetchesPerTick(kCliFetchesPerTick);
    settings.System().SetThreadsCount(kCliThreads);
    settings.System().SetMaxConnectionsPerServer(kCliMaxPerServer);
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
        if (request.MaxTime) system.SetRequestDeadline(static_cast<int32_t>(*request.MaxTime));
        if (request.FetchesPerTick) system.SetFetchesPerTick(static_cast<int32_t>(*request.FetchesPerTick));
        if (request.MaxPerServer) system.SetMaxConnectionsPerServer(static_cast<int32_t>(*request.MaxPerServer));
        if (request.PauseMs) system.SetRequestPause(*request.PauseMs);
        request.Filters.Apply(settings);
        // Kept with the project, so that a resumed crawl records into the same archive.
        if (request.WebArchive) general.SetWebArchive(fs::absolute(*request.WebArchive).string());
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
                                       [&](const std::string& start) { return SameURL(start, normal); });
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

    TWarcCrawlRecording recording(engine);
    if (!recording.Notice().empty()) progress.Message("tessarine-cli: " + recording.Notice());
    TCrawlRunner runner(project, loop, progress);
    const TCrawlResult result = runner.Run();
    const bool recorded = recording.Finish();
    if (!result.Interrupted && engine.Ready().Count() == 0) {
        throw std::runtime_error(NothingFetchedMessage(engine, starts));
    }

    SaveProjectAs(project, output, progress);
    if (!recorded) {
        context.Err << "tessarine-cli: the web archive " << recording.ArchivePath()
                    << " could not be written: " << recording.Error() << '\n';
    }

    if (!request.Quiet) {
        const TCrawlFigures& f = result.Figures;
        context.Out << (result.Interrupted ? "Stopped: " : "Done: ") << f.Downloaded << " downloaded, " << f.Failed
                    << " failed, " << f.Ignored << " ignored, " << FormatSize(f.Bytes) << " (" << f.Bytes
                    << " bytes) in " << Seconds(f.Seconds) << " s -> " << output.string() << '\n';
        if (recording.Active()) {
            context.Out << "Recorded " << recording.Recorded() << " fetches into " << recording.ArchivePath()
                        << " (index " << CdxjPathFor(recording.ArchivePath()).string() << ")\n";
        }
        if (result.Interrupted) {
            context.Out << "Resume with: tessarine-cli resume " << output.string() << '\n';
        }
    }
    if (result.Interrupted) return kInterruptedExit;
    return recorded ? 0 : 1;
}

int RunMirrorCommand(const std::vector<std::string>& args, TCliContext& context) {
    const TCommandLine line(args, context.Options);
    const TCrawlRequest request = ParseCrawlRequest(line);
    std::vector<std::string> starts = line.Positional();
    for (const std::string& url : starts) CheckStartURL(url);
    const bool sample = starts.empty();
    const fs::path output =
        request.Output ? *request.Output : (sample ? std::string(kSampleOutput) : HostOf(starts[0]) + ".tsw");
    CheckOutputFile(output, request.Force);
    if (request.PasswordFile) TLoginAnswer::ReadPasswordFile(*request.PasswordFile);  // fail before crawling

    std::optional<TStaticSite> sampleSite;
    if (sample) {
        sampleSite.emplace(SampleSiteFolder());
        starts = {sampleSite->URL("/index.html")};
    }

    TEventLoop loop;
    TCliEnvironment environment;
    environment.UseNetworkOptions(line);
    TOvelProject project(loop);
    environment.Bind(project);
    environment.ApplyTemplate(project, request.Template.value_or(""));
    TOvelDownload& engine = project.Engine();
    engine.ChangeSettings([&](TProjectSettings& settings) {
        settings.General().SetProjectName(sample ? kSampleProjectName : HostOf(starts[0]));
        settings.General().SetBaseURL(ProjectStartURLs(starts));
        if (!request.Template) ApplyCommandLineDefaults(settings);
    });
    ApplyRequest(engine, request);
    return CrawlAndSave(project, loop, output, request, context);
}

int RunResumeCommand(const std::vector<std::string>& args, TCliContext& context) {
    const TCommandLine line(args, context.Options);
    const TCrawlRequest request = ParseCrawlRequest(line);
    if (line.Positional().size() != 1) throw EUsageError("give one project file");
    const std::string file = line.Positional()[0];
    const fs::path output = request.Output ? *request.Output : file;
    std::error_code error;
    const bool inPlace = fs::equivalent(output, file, error);
    CheckOutputFile(output, inPlace || request.Force);
    if (request.PasswordFile) TLoginAnswer::ReadPasswordFile(*request.PasswordFile);

    TEventLoop loop;
    TCliEnvironment environment;
    environment.UseNetworkOptions(line);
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
