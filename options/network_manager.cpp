/*
 * Turns each request into an nmcli command line, hands it to the injected runner and reduces the
 * result to a list of names or a yes/no answer. Terse output is cut into lines by Lines and into
 * unescaped fields by SplitTerseLine, while Up also places the password in a temporary file that
 * has to outlive the nmcli run. A run that did not start and one with a nonzero exit code both
 * count as failure, and the lists are then empty.
 */
#include "options/network_manager.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <sstream>

#include "foundation/ascii_text.h"

namespace tessarine {
namespace {

// The secret properties under which NetworkManager asks for the password of
// the connection kinds that log in (PPPoE, mobile broadband, VPN, 802.1X);
// nmcli answers a request from the first line naming it and ignores the rest.
constexpr const char* kSecretProperties[] = {
    "pppoe.password", "gsm.password", "cdma.password", "vpn.secrets.password", "802-1x.password",
};

// Splits at line feeds, dropping one trailing carriage return and skipping empty lines:
// "a\r\n\nb\n" gives "a" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// A file only the user can read, removed when the object goes.
class TPrivateFile {
public:
    // Failure shows only as an empty Path(), so the caller has to test it before using the file.
    explicit TPrivateFile(const std::string& content) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::string pattern = std::string(runtime != nullptr && *runtime != '\0' ? runtime : "/tmp") +
                              "/tessarine-dial-XXXXXX";
        // mkstemp replaces the X's in the buffer itself, so `pattern` holds the real file name
        // afterwards.
        const int fd = mkstemp(pattern.data());  // mode 0600
        if (fd < 0) return;
        Path_ = pattern;
        size_t written = 0;
        // write may accept only part of the data, so each round continues behind the bytes already
        // written.
        while (written < content.size()) {
            const ssize_t n = write(fd, content.data() + written, content.size() - written);
            if (n <= 0) break;
            written += static_cast<size_t>(n);
        }
        close(fd);
        // A half-written file is of no use: it is removed at once, and the cleared path tells both
        // the caller and the destructor that there is none.
        if (written != content.size()) {
            unlink(Path_.c_str());
            Path_.clear();
        }
    }
    ~TPrivateFile() {
        if (!Path_.empty()) unlink(Path_.c_str());
    }
    // A copy would remove the same file a second time, or while the other object still needs it.
    TPrivateFile(const TPrivateFile&) = delete;
    TPrivateFile& operator=(const TPrivateFile&) = delete;

    const std::string& Path() const { return Path_; }

private:
    std::string Path_;
};

}  // namespace

TProgramResult TNetworkManager::Run(const std::vector<std::string>& argv) const {
    if (!Runner_) return {};
    TProgramRun run;
    run.Argv = argv;
    run.CaptureOutput = true;
    // An exception from the runner ends here as a default result, so the callers need only look at
    // the result.
    try {
        return Runner_(run);
    } catch (...) {
        return {};
    }
}

// Starts with one empty field, so front() is valid even for an empty line. For `a\:b:c` the
// backslash takes the colon literally and the second colon opens a new field, giving "a:b" and
// "c". A backslash at the very end has nothing to escape and is kept.
std::vector<std::string> TNetworkManager::SplitTerseLine(const std::string& line) {
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\' && i + 1 < line.size()) {
            fields.back() += line[++i];
        } else if (c == ':') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::vector<std::string> TNetworkManager::Entries() const {
    const TProgramResult result = Run({"nmcli", "-t", "-f", "NAME", "connection", "show"});
    std::vector<std::string> names;
    if (!result.Started || result.ExitCode != 0) return names;
    // A colon inside a name arrives escaped, so even this single-column output has to go through
    // the splitter.
    for (const std::string& line : Lines(result.Output)) names.push_back(SplitTerseLine(line).front());
    return names;
}

std::vector<std::string> TNetworkManager::ActiveConnections() const {
    const TProgramResult result = Run({"nmcli", "-t", "-f", "NAME,TYPE", "connection", "show", "--active"});
    std::vector<std::string> names;
    if (!result.Started || result.ExitCode != 0) return names;
    for (const std::string& line : Lines(result.Output)) {
        const std::vector<std::string> fields = SplitTerseLine(line);
        // A line without a type field is kept rather than dropped.
        if (fields.size() > 1 && SameTextNoCase(fields[1], "loopback")) continue;
        names.push_back(fields.front());
    }
    return names;
}

// `errorCode` and `message` are written only on failure; after a success they keep what the caller
// had in them.
bool TNetworkManager::Up(const std::string& name, const std::string& password, int& errorCode,
                         std::string& message) const {
    std::vector<std::string> argv{"nmcli", "connection", "up", "id", name};
    // Declared outside the block below so that the file still exists while nmcli runs; it is
    // removed when this function returns.
    std::unique_ptr<TPrivateFile> secrets;
    if (!password.empty()) {
        // A line break would end the secret early and start a line of our caller's choosing.
        std::string clean = password;
        for (char& c : clean) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        std::string content;
        // The kind of the connection is not looked up, so the same password is listed under each
        // property.
        for (const char* property : kSecretProperties) content += std::string(property) + ":" + clean + "\n";
        secrets = std::make_unique<TPrivateFile>(content);
        if (secrets->Path().empty()) {
            errorCode = -1;
            message = "Cannot hand the password to NetworkManager";
            return false;
        }
        argv.push_back("passwd-file");
        argv.push_back(secrets->Path());
    }
    const TProgramResult result = Run(argv);
    if (result.Started && result.ExitCode == 0) return true;
    // -1 marks a failure without an exit code of nmcli, as with the password file above.
    errorCode = result.Started ? result.ExitCode : -1;
    message = result.Started ? std::string(TrimBlanks(result.ErrorOutput)) : "NetworkManager is not available";
    // nmcli may fail without printing an error, and the caller should still have a text to show.
    if (message.empty()) message = "Connection activation failed";
    return false;
}

bool TNetworkManager::Down(const std::string& name) const {
    const TProgramResult result = Run({"nmcli", "connection", "down", "id", name});
    return result.Started && result.ExitCode == 0;
}

}  // namespace tessarine
