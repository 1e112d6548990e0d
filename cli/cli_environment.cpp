/*
 * Feeds a project's engine and document with the stored options, as overridden by the command
 * line. The constructor loads the options, and Bind hands this object to the engine and the shared
 * template list to the document. The engine's questions then reach the overrides at the end, which
 * answer from Proxy_ and UserAgent_ when UseNetworkOptions has set them and otherwise from
 * Binding_. The values are looked up on each question, so UseNetworkOptions may run before or
 * after Bind, but before the engine first asks.
 */
#include "cli/cli_environment.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "foundation/ascii_text.h"
#include "foundation/url_functions.h"
#include "options/default_template.h"
#include "options/internet_connection.h"

namespace tessarine::cli {
namespace {

namespace fs = std::filesystem;

bool IsFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

struct TProxyScheme {
    const char* Prefix;
    TSocksVersion Version;  // svNoSocks: an HTTP proxy
    uint16_t DefaultPort;
};
constexpr TProxyScheme kProxySchemes[] = {
    {"socks5://", svSocks5, 1080}, {"socks5h://", svSocks5, 1080}, {"socks4a://", svSocks4A, 1080},
    {"socks4://", svSocks4, 1080}, {"http://", svNoSocks, 8080},
};

struct TNamedAgent {
    const char* Name;
    TOvelAgentIdentify Identity;
};
constexpr TNamedAgent kNamedAgents[] = {
    {"tessarine", EaitTESSARINE},     {"site-copier", EaitSiteCopier}, {"page-harvester", EaitPageHarvester},
    {"netscape3", EaitNetscape30},    {"netscape4", EaitNetscape47},   {"netscape6", EaitNetscape60},
    {"ie3", EaitIE30},                {"ie4", EaitIE40},               {"ie5", Eait50},
    {"ie6", Eait60},                  {"anonymous", EaitAnonymous},
};

}  // namespace

TOvelSocksInfo ParseProxyOption(const std::string& url) {
    for (const TProxyScheme& scheme : kProxySchemes) {
        const std::string_view prefix(scheme.Prefix);
        if (url.size() <= prefix.size() || !SameTextNoCase(std::string_view(url).substr(0, prefix.size()), prefix)) {
            continue;
        }
        const TAuthorityParts parts = SplitAuthority(AuthorityOf(url));
        if (!parts.User.empty() || parts.Password) {
            throw EUsageError("'--proxy' takes no login: give the proxy's user and password in the options file");
        }
        TOvelSocksInfo proxy;
        proxy.Version = scheme.Version;
        proxy.Host = std::string(parts.HostName());
        proxy.Port = scheme.DefaultPort;
        if (!parts.Port.empty()) {
            const std::string port(parts.Port);
            char* end = nullptr;
            const long number = std::strtol(port.c_str(), &end, 10);
            // strtol has to consume the whole text: "1081x" stops it at the "x". A number too
            // large for long comes back as LONG_MAX and fails the range test, so the cast below
            // cannot cut it short.
            if (*end != '\0' || number < 1 || number > 65535) {
                throw EUsageError("'--proxy " + url + "': the port must be a number from 1 to 65535");
            }
            proxy.Port = static_cast<uint16_t>(number);
        }
        if (proxy.Host.empty()) throw EUsageError("'--proxy " + url + "' names no server");
        return proxy;
    }
    throw EUsageError("'--proxy' takes socks5://HOST:PORT, socks4://, socks4a:// or http://, not '" + url + "'");
}

std::string UserAgentOption(const std::string& text) {
    for (const TNamedAgent& agent : kNamedAgents) {
        if (SameTextNoCase(text, agent.Name)) return AgentIdentifyText(agent.Identity, {});
    }
    return text;
}

// Binding_ is made from *Options_, so Options_ has to stay declared before it: members are built
// in declaration order and destroyed in reverse.
TCliEnvironment::TCliEnvironment()
    // No main loop: the disconnect clock (timed disconnect, exit or
    // shut-down) belongs to the desktop program.
    : Options_(std::make_unique<TOvelOptions>(nullptr)),
      Binding_(std::make_unique<TOptionsDownloadBinding>(*Options_)) {
    Options_->LoadOptions();
}

TOvelTemplates& TCliEnvironment::Templates() {
    // Made on first use and then kept, since Bind and ApplyTemplate leave documents holding this
    // list's address.
    if (!Templates_) {
        Templates_ = std::make_unique<TOvelTemplates>();
        Templates_->SetTemplateFolder(Options_->ConfigFolder() + "/" + TOvelTemplates::kFolderName + "/");
    }
    return *Templates_;
}

void TCliEnvironment::Bind(TOvelProject& project) {
    project.Engine().SetOptions(this);
    project.Document().SetTemplates(&Templates());
}

void TCliEnvironment::ApplyTemplate(TOvelProject& project, const std::string& nameOrFile) {
    TOvelDocument& document = project.Document();
    TOvelTemplates& templates = Templates();
    // A document applies templates from the list it is attached to, so the list is swapped for the
    // call. It goes back to the shared one on a throw too; otherwise the document would be left
    // pointing at FileTemplates_, which a later call replaces.
    const auto applyFrom = [&](TOvelTemplates& list, const std::string& name) {
        document.SetTemplates(&list);
        try {
            document.ApplyTemplate(name);
        } catch (...) {
            document.SetTemplates(&templates);
            throw;
        }
        document.SetTemplates(&templates);
    };

    if (nameOrFile.empty()) {
        if (templates.IndexOf(kDefaultTemplateName) >= 0) return applyFrom(templates, kDefaultTemplateName);
        // The user removed it from the templates folder: the shipped one, or
        // the values it is made from.
        std::error_code error;
        if (!templates.ShippedFolder.empty() && IsFile(fs::path(templates.ShippedFolder) / kDefaultTemplateName)) {
            FileTemplates_ = std::make_unique<TOvelTemplates>();
            FileTemplates_->SetTemplateFolder(templates.ShippedFolder);
            if (FileTemplates_->IndexOf(kDefaultTemplateName) >= 0) {
                return applyFrom(*FileTemplates_, kDefaultTemplateName);
            }
        }
        project.Engine().ChangeSettings(ApplyDefaultTemplateValues);
        return;
    }

    // A name without a slash is looked up in the templates folder first, as typed and then with
    // the extension, so "Default" finds "Default.ttpl". A file of the same name in the current
    // directory is reached as "./Default.ttpl".
    if (nameOrFile.find('/') == std::string::npos) {
        for (const std::string& name : {nameOrFile, nameOrFile + TOvelTemplates::kExtension}) {
            if (templates.IndexOf(name) >= 0) return applyFrom(templates, name);
        }
    }
    const fs::path file(nameOrFile);
    if (!IsFile(file)) {
        throw std::runtime_error("template \"" + nameOrFile + "\": no such template in " +
                                 templates.TemplateFolder() + " and no such file");
    }
    std::error_code error;
    // A bare "my.ttpl" has an empty parent path; making it absolute gives the list a real folder.
    const fs::path absolute = fs::absolute(file, error);
    FileTemplates_ = std::make_unique<TOvelTemplates>();
    FileTemplates_->SetTemplateFolder(absolute.parent_path().string());
    const std::string name = absolute.filename().string();
    if (FileTemplates_->IndexOf(name) < 0) FileTemplates_->Add(name);
    applyFrom(*FileTemplates_, name);
}

void TCliEnvironment::UseNetworkOptions(const TCommandLine& line) {
    if (const std::optional<std::string> proxy = line.Value("--proxy")) Proxy_ = ParseProxyOption(*proxy);
    if (const std::optional<std::string> agent = line.Value("--user-agent")) {
        // An empty text would still fill UserAgent_ and so hide the agent from the options file.
        if (agent->empty()) throw EUsageError("'--user-agent' needs a text");
        UserAgent_ = UserAgentOption(*agent);
    }
}

std::string TCliEnvironment::UserAgent() { return UserAgent_ ? *UserAgent_ : Binding_->UserAgent(); }

bool TCliEnvironment::UseBrowserCookies() { return Binding_->UseBrowserCookies(); }

TOvelSocksInfo TCliEnvironment::HTTPProxy() { return Proxy_ ? *Proxy_ : Binding_->HTTPProxy(); }

// One --proxy serves both protocols and replaces each of the two stored proxies.
TOvelSocksInfo TCliEnvironment::FTPProxy() { return Proxy_ ? *Proxy_ : Binding_->FTPProxy(); }

bool TCliEnvironment::FTPPassive() { return Binding_->FTPPassive(); }

void TCliEnvironment::DownloadFinished(TOvelDownload&) {
    // The end-of-download actions are the desktop program's.
}

}  // namespace tessarine::cli
