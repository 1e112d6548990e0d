// tessarine-cli list FILE.tsw [--status S]: one tab-separated line per link
// of the project: status code, URL, level, size, content type, and the
// reason it was ignored or the error it failed with.
#include <ostream>

#include "cli/cli_environment.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/protected_project.h"
#include "foundation/shown_text.h"

namespace tessarine::cli {
namespace {

// Ties the word accepted by --status to the printed code and to the engine's accessor for that
// list, held as a member function pointer so that one loop can serve every status.
struct TListedStatus {
    const char* Name;
    int Code;  // the document status code
    const TOvelBaseLinks& (TOvelDownload::*List)() const;
};

// The order here is the order of the output when no --status is given. The error text in RunList
// spells these names out by hand, so a new row needs a change there too.
constexpr TListedStatus kStatuses[] = {
    {"ready", kStatusReady, &TOvelDownload::Ready},       {"queued", kStatusQueue, &TOvelDownload::Queue},
    {"failed", kStatusFailed, &TOvelDownload::Failed},    {"ignored", kStatusIgnored, &TOvelDownload::Ignored},
    {"emails", kStatusEmail, &TOvelDownload::Emails},     {"reserved", kStatusReserved, &TOvelDownload::Reserved},
};

}  // namespace

int RunList(const std::vector<std::string>& args, TCliContext& context) {
    const TCommandLine line(args, context.Options);
    if (line.Positional().size() != 1) throw EUsageError("give one project file");
    const std::optional<std::string> wanted = line.Value("--status");
    // Checked before the project is opened, so a misspelt status is a usage error rather than an
    // empty listing.
    if (wanted) {
        bool known = false;
        for (const TListedStatus& status : kStatuses) known = known || *wanted == status.Name;
        if (!known) {
            throw EUsageError("'--status' is one of ready, queued, failed, ignored, emails, reserved, not '" +
                              *wanted + "'");
        }
    }
    // Declared before the project, which is opened with it, so that the loop is destroyed after
    // the project.
    TEventLoop loop;
    TCliEnvironment environment;
    std::unique_ptr<TOvelProject> project = OpenUnprotectedProject(line.Positional()[0], loop, context.Err);
    if (!project) return 1;
    TOvelDownload& engine = project->Engine();
    TOvelDocument& document = project->Document();
    for (const TListedStatus& status : kStatuses) {
        if (wanted && *wanted != status.Name) continue;
        const TOvelBaseLinks& list = (engine.*status.List)();
        for (int i = 0; i < list.Count(); ++i) {
            const TOvelLink& link = *list.Get(i);
            std::string contentType;
            // Looked up for ready links only; for the others the column stays empty but keeps its
            // tab, so every line has six fields.
            if (status.Code == kStatusReady) document.ReadString(link.URL(), "ContentType", contentType);
            const std::string& note = status.Code == kStatusFailed ? link.ErrorText() : link.Reason();
            context.Out << status.Code << '\t' << ShownURL(link.URL()) << '\t' << link.Level() << '\t' << link.Size()
                        << '\t' << ShownText(contentType) << '\t' << ShownText(note) << '\n';
        }
    }
    return 0;
}

}  // namespace tessarine::cli
