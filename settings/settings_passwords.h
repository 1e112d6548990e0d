// The site logins of a project (one list per protocol, a default login and
// what to do for a server without a login) and the lookup that picks the
// login for a URL, asking the user through the front end's login prompt.
//
// Threads: FindLogin may be called from any thread; every lookup of the
// process runs under one lock, so two prompts never show at once. A lookup
// that may prompt must run on the main thread (the engine moves it there):
// the prompt is a window, and a worker holding the lock while it waits for
// the main thread would block every other lookup. The other members are
// used on the main thread and not while a lookup on another thread runs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/authorizations.h"
#include "foundation/ini_files.h"
#include "foundation/interfaced.h"
#include "settings/settings_types.h"

namespace tessarine {

// The credentials of one request, filled in by FindLogin for the transfer code.
struct TOvelAuthentication {
    std::string User;
    std::string Password;
};

// The user's answer to the login prompt.
struct TLoginPromptAnswer {
    bool Ok = false;  // false: Cancel
    std::string User;
    std::string Password;
    bool DoNotPrompt = false;   // "Do not prompt for password"
    bool SavePassword = false;  // "Save the password"
};

// The login prompt ("Login"): `title` is the server of the URL, `choices`
// the logins already known for its protocol (valid during the call). Runs
// on the thread that called FindLogin, under the lookup lock: it must not
// wait for another thread's lookup.
using TLoginPrompt = std::function<TLoginPromptAnswer(const std::string& title, const TAuthorizations& choices)>;

// Installs the process-wide prompt (the desktop program's dialog, or the
// command line's answer from its credentials); an empty function removes
// it, and without a prompt every lookup that would ask acts as Cancel. Any
// thread; a lookup already asking keeps the prompt it started with.
void SetLoginPrompt(TLoginPrompt prompt);

class TOvelPasswords final : public TPersitentInterfaced {
public:
    TOvelPasswords();
    ~TOvelPasswords() override;
    TOvelPasswords(const TOvelPasswords&) = delete;
    TOvelPasswords& operator=(const TOvelPasswords&) = delete;

    // IOvelPasswords and the base interfaces.
    void* QueryInterface(const TGUID& iid) override;

    TOvelAuthAction NewPassAction() const { return NewPassAction_; }
    void SetNewPassAction(TOvelAuthAction value) { NewPassAction_ = value; }
    bool AutoAdd() const { return AutoAdd_; }
    void SetAutoAdd(bool value) { AutoAdd_ = value; }
    // Logins are supplied at all.
    bool Enabled() const { return Enabled_; }
    void SetEnabled(bool value) { Enabled_ = value; }
    TAuthorization& DefaultLogin() { return DefaultLogin_; }
    const TAuthorization& DefaultLogin() const { return DefaultLogin_; }
    TAuthorizations& HTMLAuth() { return HTMLAuth_; }
    const TAuthorizations& HTMLAuth() const { return HTMLAuth_; }
    TAuthorizations& HTTPAuth() { return HTTPAuth_; }
    const TAuthorizations& HTTPAuth() const { return HTTPAuth_; }
    TAuthorizations& HTTPSAuth() { return HTTPSAuth_; }
    const TAuthorizations& HTTPSAuth() const { return HTTPSAuth_; }
    TAuthorizations& FTPAuth() { return FTPAuth_; }
    const TAuthorizations& FTPAuth() const { return FTPAuth_; }
    // A copy of the result of the last lookup (taken under the lookup lock).
    TAuthorization CurrentLogin() const;

    // The login for `url`: none when logins are disabled; else the first
    // enabled login for its server in the list of its protocol ("HTTPS:",
    // "FTP:", otherwise HTTP); else the default login with eaUseDefault;
    // else, with eaPrompt and `mayPrompt`, what the user enters in the login
    // prompt (which may also switch NewPassAction and save the login in the
    // protocol's list); otherwise none. "None" is an empty login: a stale
    // result of an earlier lookup for another server is never handed out.
    // The result becomes CurrentLogin; its user and password are also
    // copied into `authentication` when given.
    TAuthorization FindLogin(std::string_view url, bool mayPrompt, TOvelAuthentication* authentication = nullptr);

    // Copies every setting (the lists into this object's own lists); the
    // result of the last lookup stays.
    void Assign(const TPersitentInterfaced& source) override;

    // The section holds NewPassAction, AutoAdd, Enabled and the default
    // login (prefix "FDefaultLogin"); the four lists go to the sections
    // "FHTMLAuth", "FHTTPAuth", "FHTTPSAuth" and "FFTPAuth".
    void LoadSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode);
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode) const;

private:
    class TPlugin;

    TAuthorizations& ListForProtocolOf(std::string_view url);
    void Prompt(std::string_view url, TAuthorizations& list);

    TOvelAuthAction NewPassAction_ = eaPrompt;
    bool AutoAdd_ = false;
    bool Enabled_ = true;
    TAuthorization DefaultLogin_;
    TAuthorizations HTMLAuth_;
    TAuthorizations HTTPAuth_;
    TAuthorizations HTTPSAuth_;
    TAuthorizations FTPAuth_;
    TAuthorization CurrentLogin_;  // under the lookup lock
    std::unique_ptr<TPlugin> Plugin_;
};

}  // namespace tessarine
