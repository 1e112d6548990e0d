// tessarine-cli info FILE.tsw: the summary of a project file, read without
// opening the project (name, start URLs, link counts, settings summary).
#include <filesystem>
#include <ostream>

#include "cli/cli_environment.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "foundation/shown_text.h"
#include "document/quick_doc_reader.h"

namespace tessarine::cli {
namespace {

// The summary's start-URL text is made for a page ("<LINK>url</LINK>",
// "<BR>3 starting url's selected"); the terminal gets it without the tags.
std::string WithoutTags(const std::string& text) {
    std::string plain;
    bool inTag = false;
    for (const char c : text) {
        if (c == '<') {
            inTag = true;
        } else if (c == '>' && inTag) {
            inTag = false;
        } else if (!inTag) {
            plain += c;
        }
    }
    return plain;
}

}  // namespace

int RunInfo(const std::vector<std::string>& args, TCliContext& context) {
    const TCommandLine line(args, context.Options);
    if (line.Positional().size() != 1) throw EUsageError("give one project file");
    const std::string& file = line.Positional()[0];
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        context.Err << "tessarine-cli info: " << file << ": no such project file\n";
        return 1;
    }
    // The options carry the key that the project's password is stored with.
    TCliEnvironment environment;
    TQuickDocReader reader;
    try {
        reader.Read(file, "");
    } catch (const EQuickDocError& e) {
        const std::string why = e.what();
        context.Err << "tessarine-cli info: " << file << ": "
                    << (why == TQuickDocReader::kPasswordRequired
                            ? std::string("the project is protected by a password")
                            : "is not a Tessarine project file or is damaged (" + ShownText(why) + ")")
                    << '\n';
        return 1;
    }
    std::ostream& out = context.Out;
    out << "File:        " << file << '\n'
        << "Name:        " << ShownText(reader.ProjectName()) << '\n'
        << "Start URLs:  " << ShownText(WithoutTags(reader.StartUrl())) << '\n'
        << "Saved:       " << reader.FileDate() << '\n'
        << "Size:        " << reader.FileSize() << '\n'
        << "Downloaded:  " << reader.ReadyLinks() << '\n'
        << "Queued:      " << reader.QueueLinks() << '\n'
        << "Failed:      " << reader.FailedLinks() << '\n'
        << "Ignored:     " << reader.IgnoredLinks() << '\n'
        << "Total:       " << reader.TotalLinks() << '\n';
    for (const std::string& description : reader.Description()) {
        if (!description.empty()) out << "  " << ShownText(description) << '\n';
    }
    return 0;
}

}  // namespace tessarine::cli
