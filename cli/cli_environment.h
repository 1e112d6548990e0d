// What the commands share with the desktop program: the application options
// read from "config.dat" in the configuration folder when it is there (user
// agent, proxies, the stored-secret key that project passwords are encoded
// with), and the template list in the configuration folder's "Templates/".
//
// The command line never writes the options back, runs no end-of-download
// actions (disconnect, exit, shut-down are the desktop program's) and does
// not dial.
//
// Ownership: owns the options, the template list and the engine binding; it
// outlives every project bound to it. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/command_line.h"
#include "engine/connection_info.h"
#include "engine/download_bindings.h"
#include "options/download_binding.h"
#include "options/options.h"
#include "options/templates.h"
#include "project/project.h"

namespace tessarine::cli {

// The proxy of a --proxy URL: socks5://HOST:PORT (the server resolves the
// names), socks4://, socks4a:// or http://HOST:PORT. A proxy login is not
// taken from the command line (other users see the arguments): the
// options file holds it. EUsageError for anything else.
TOvelSocksInfo ParseProxyOption(const std::string& url);

// The user agent of --user-agent: the text of a named identity
// ("tessarine", "anonymous", "ie6", ...), else the text itself.
std::string UserAgentOption(const std::string& text);

class TCliEnvironment final : private IDownloadOptions {
public:
    // Reads "config.dat" when present; a missing or unreadable file leaves
    // the defaults.
    TCliEnvironment();
    TCliEnvironment(const TCliEnvironment&) = delete;
    TCliEnvironment& operator=(const TCliEnvironment&) = delete;

    TOvelOptions& Options() { return *Options_; }
    // The template list; the first call sets its folder, which is created and
    // receives the shipped templates when it does not exist yet.
    TOvelTemplates& Templates();

    // Gives the project's engine the options and its document the template list.
    void Bind(TOvelProject& project);

    // --proxy and --user-agent, when the command line holds them, win over
    // the options file. EUsageError for a bad proxy.
    void UseNetworkOptions(const TCommandLine& line);
    // What a fetch outside an engine (the checker) asks for.
    IDownloadOptions& DownloadOptions() { return *this; }

    // Applies a template to the project's settings (name, start URLs and
    // description stay). `nameOrFile` is a template name of the templates
    // folder ("Default.ttpl"; the extension may be left out) or the path of a
    // template file; empty means the default template. Throws
    // std::runtime_error naming the template when there is no such one.
    void ApplyTemplate(TOvelProject& project, const std::string& nameOrFile);

private:
    // IDownloadOptions: the options' binding, without its end-of-download actions.
    std::string UserAgent() override;
    bool UseBrowserCookies() override;
    TOvelSocksInfo HTTPProxy() override;
    TOvelSocksInfo FTPProxy() override;
    bool FTPPassive() override;
    void DownloadFinished(TOvelDownload& engine) override;

    std::unique_ptr<TOvelOptions> Options_;
    std::unique_ptr<TOptionsDownloadBinding> Binding_;
    std::unique_ptr<TOvelTemplates> Templates_;
    // A list over another folder, for a template given as a file.
    std::unique_ptr<TOvelTemplates> FileTemplates_;
    std::optional<TOvelSocksInfo> Proxy_;
    std::optional<std::string> UserAgent_;
};

}  // namespace tessarine::cli
