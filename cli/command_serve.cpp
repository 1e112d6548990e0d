// tessarine-cli serve FILE.tsw [--port N] [--quiet]: serves the project's
// downloaded copy on 127.0.0.1 until Ctrl-C (SIGINT) or SIGTERM. Prints the
// base URL and the server URL of the first start page on standard output,
// and one line per answered request on standard error unless --quiet.
#include <chrono>
#include <mutex>
#include <ostream>

#include "cli/cli_environment.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/interrupt_signals.h"
#include "cli/protected_project.h"
#include "foundation/shown_text.h"
#include "server/local_server.h"

namespace tessarine::cli {
namespace {

// How often the main loop looks at the signal flag while it serves.
constexpr std::chrono::milliseconds kSignalPoll{100};

// The return after the switch answers for a value outside the three cases, so the caller gets a
// printable text whatever the server reports.
const char* ErrorText(TOvelServerError error) {
    switch (error) {
        case eseNoSource:
            return "no project to serve";
        case eseNoAdapter:
            return "the loop-back address 127.0.0.1 cannot be used on this machine";
        case eseNoPortAvailable:
            return "there is no port available to start the internal server";
    }
    return "the server cannot start";
}

}  // namespace

// Opens the project, starts the server and then runs the main loop until the signal flag is
// raised. Usage errors leave by EUsageError, before the project is opened; a project that does not
// open or a server that does not start returns 1.
int RunServe(const std::vector<std::string>& args, TCliContext& context) {
    const TCommandLine line(args, context.Options);
    if (line.Positional().size() != 1) throw EUsageError("give one project file");
    // The range 1 to 65535 makes the casts to uint16_t below lossless. Without the option the
    // server keeps its own port range.
    const std::optional<long> port = line.Number("--port", 1, 65535);
    const std::string& file = line.Positional()[0];

    TEventLoop loop;
    TCliEnvironment environment;
    std::unique_ptr<TOvelProject> project = OpenUnprotectedProject(file, loop, context.Err);
    if (!project) return 1;

    // Declared after the project and so destroyed before it, because the server is given the
    // project as a raw pointer.
    TOvelServer server;
    server.SetProject(project.get());
    server.SetAllowLocalConnectionOnly(environment.Options().InternetConnection().AllowLocalConnectionOnly());
    if (port) server.SetPortRange(static_cast<uint16_t>(*port), static_cast<uint16_t>(*port));
    std::optional<TOvelServerError> failure;
    server.OnError = [&](TOvelServer&, TOvelServerError error) {
        if (error != eseNoSource) failure = error;
    };
    std::mutex logMutex;
    if (!line.Has("--quiet")) {
        server.OnServed = [&](const TOvelServedRequest& request) {
            std::lock_guard lock(logMutex);
            // Method and target are the client's own words, hence ShownText. The mark
            // "not-downloaded" appears only for status 200 with Downloaded false; a 404, say, is
            // logged without it.
            context.Err << request.ClientAddress << ' ' << ShownText(request.Method) << ' '
                        << ShownText(request.Target) << ' ' << request.Status << ' ' << request.Bytes
                        << (request.Downloaded || request.Status != 200 ? "" : " not-downloaded") << '\n';
        };
    }

    TInterruptSignals signals;
    server.SetActive(true);
    // SetActive returns nothing that is looked at here: Active tells whether the start worked, and
    // OnError may have left the reason in `failure`.
    if (!server.Active()) {
        context.Err << "tessarine-cli serve: " << (failure ? ErrorText(*failure) : "the server cannot start");
        if (port) context.Err << " (port " << *port << ')';
        context.Err << '\n';
        return 1;
    }
    context.Out << "Serving " << file << " at " << server.BaseURLOf() << '\n';
    const std::vector<std::string> starts = project->Engine().StartURLs();
    // The list can be empty or begin with an empty URL; in both cases the line is left out.
    if (!starts.empty() && !starts.front().empty()) {
        context.Out << "Start page: " << server.ServerURLOf(starts.front()) << '\n';
    }
    // Flushed before the loop starts waiting, so that a reader behind a pipe gets the URLs at
    // once. Standard output goes first: whoever sees the Ctrl-C prompt can already read the base
    // URL.
    context.Out.flush();
    context.Err << "Press Ctrl-C to stop.\n";
    context.Err.flush();

    while (!TInterruptSignals::Raised()) loop.RunUntil(&TInterruptSignals::Raised, kSignalPoll);

    // Must come before the return: OnServed refers to logMutex, which is declared after the server
    // and therefore destroyed before it.
    server.SetActive(false);
    {
        std::lock_guard lock(logMutex);
        context.Err << "Stopped.\n";
    }
    return 0;
}

}  // namespace tessarine::cli
