/*
 * Picks the login for a URL and keeps the settings it is picked from. A lookup chooses a list by
 * protocol, searches it by server, then falls back to the default login or to asking the user, and
 * leaves the result in CurrentLogin_. One process-wide recursive lock is held for the whole
 * lookup, the prompt included, while a second mutex guards just the installed prompt function.
 * Plug-ins work on the same settings through an adapter that forwards to its owner.
 */
#include "settings/settings_passwords.h"

#include <mutex>
#include <utility>

#include "foundation/ascii_text.h"
#include "foundation/url_functions.h"
#include "settings/settings_encoding.h"
#include "settings/settings_plugin_interfaces.h"

namespace tessarine {
namespace {

// The process-wide lock of the login lookups. It is recursive because the
// prompt runs a nested event loop on the main thread, in which the engine
// timers of other projects look up logins again; such a nested lookup may
// use a stored or default login but never opens a second prompt.
struct TLoginLookupLock {
    std::recursive_mutex Mutex;
    bool Prompting = false;  // under Mutex: the owning thread shows the prompt
};

TLoginLookupLock& LoginLookupLock() {
    // Created on first use; C++ guarantees that threads arriving together get one and the same
    // initialised object.
    static TLoginLookupLock lock;
    return lock;
}

struct TInstalledPrompt {
    // Separate from the lookup lock, so a prompt can be installed or removed while another one is
    // showing and its thread holds that lock.
    std::mutex Mutex;
    TLoginPrompt Prompt;
};

TInstalledPrompt& InstalledPrompt() {
    static TInstalledPrompt installed;
    return installed;
}

// Returns a copy made under the mutex, which is released before the copy is called. The prompt may
// therefore call SetLoginPrompt itself, and a prompt replaced meanwhile lives on until its call
// ends.
TLoginPrompt CurrentPrompt() {
    TInstalledPrompt& installed = InstalledPrompt();
    std::lock_guard guard(installed.Mutex);
    return installed.Prompt;
}

}  // namespace

void SetLoginPrompt(TLoginPrompt prompt) {
    TInstalledPrompt& installed = InstalledPrompt();
    std::lock_guard guard(installed.Mutex);
    installed.Prompt = std::move(prompt);
}

class TOvelPasswords::TPlugin final : public IOvelPasswords {
public:
    explicit TPlugin(TOvelPasswords& owner) : Owner_(owner) {}

    void* QueryInterface(const TGUID& iid) override { return Owner_.QueryInterface(iid); }

    TSettingsResult GetAutoAdd(bool& value) override {
        return GuardedSettingsCall([&] { value = Owner_.AutoAdd(); });
    }
    TSettingsResult SetAutoAdd(bool value) override {
        return GuardedSettingsCall([&] { Owner_.SetAutoAdd(value); });
    }
    TSettingsResult GetEnabled(bool& value) override {
        return GuardedSettingsCall([&] { value = Owner_.Enabled(); });
    }
    TSettingsResult SetEnabled(bool value) override {
        return GuardedSettingsCall([&] { Owner_.SetEnabled(value); });
    }
    TSettingsResult GetHTTPAuth(TAuthorizations*& value) override {
        // Gives out the address of the owner's own list, not a copy: edits made through it affect
        // the next lookup, and the pointer is valid only as long as the owner lives.
        return GuardedSettingsCall([&] { value = &Owner_.HTTPAuth(); });
    }
    TSettingsResult GetHTTPSAuth(TAuthorizations*& value) override {
        return GuardedSettingsCall([&] { value = &Owner_.HTTPSAuth(); });
    }
    TSettingsResult GetFTPAuth(TAuthorizations*& value) override {
        return GuardedSettingsCall([&] { value = &Owner_.FTPAuth(); });
    }
    TSettingsResult GetDefaultLogin(TAuthorization*& value) override {
        return GuardedSettingsCall([&] { value = &Owner_.DefaultLogin(); });
    }
    TSettingsResult GetNewPassAction(TOvelAuthAction& value) override {
        return GuardedSettingsCall([&] { value = Owner_.NewPassAction(); });
    }
    TSettingsResult SetNewPassAction(TOvelAuthAction value) override {
        return GuardedSettingsCall([&] { Owner_.SetNewPassAction(value); });
    }

private:
    TOvelPasswords& Owner_;
};

TOvelPasswords::TOvelPasswords() : Plugin_(std::make_unique<TPlugin>(*this)) {}
TOvelPasswords::~TOvelPasswords() = default;

void* TOvelPasswords::QueryInterface(const TGUID& iid) {
    if (iid == IOvelPasswords::IID) return static_cast<IOvelPasswords*>(Plugin_.get());
    return TPersitentInterfaced::QueryInterface(iid);
}

TAuthorization TOvelPasswords::CurrentLogin() const {
    // A lookup on another thread rewrites CurrentLogin_, so the copy is made under the lock.
    // Called from inside a prompt on the same thread, this does not block, since the mutex is
    // recursive.
    std::lock_guard guard(LoginLookupLock().Mutex);
    return CurrentLogin_;
}

TAuthorizations& TOvelPasswords::ListForProtocolOf(std::string_view url) {
    const size_t slashes = url.find("//");
    const std::string_view protocol = slashes == std::string_view::npos ? std::string_view() : url.substr(0, slashes);
    if (SameTextNoCase(protocol, "HTTPS:")) return HTTPSAuth_;
    if (SameTextNoCase(protocol, "FTP:")) return FTPAuth_;
    return HTTPAuth_;
}

TAuthorization TOvelPasswords::FindLogin(std::string_view url, bool mayPrompt,
                                         TOvelAuthentication* authentication) {
    // Held until the function returns, so the returned copy is made before another thread can
    // overwrite CurrentLogin_.
    std::lock_guard guard(LoginLookupLock().Mutex);
    // Tested first, so switching logins off also rules out the default login and the prompt.
    if (!Enabled_) {
        CurrentLogin_.Assign(nullptr);
    } else {
        TAuthorizations& list = ListForProtocolOf(url);
        const int index = list.IndexOfAddress(url, true);
        if (index >= 0) {
            CurrentLogin_.Assign(&list.Get(index));
        } else if (NewPassAction_ == eaUseDefault) {
            CurrentLogin_.Assign(&DefaultLogin_);
        } else if (mayPrompt) {
            // Hands over the list already searched, so a saved answer goes where the next lookup
            // for this protocol will look.
            Prompt(url, list);
        } else {
            CurrentLogin_.Assign(nullptr);  // the last lookup was for another server
        }
    }
    // Runs after every branch, so a lookup without a result also overwrites what the caller's
    // structure held before.
    if (authentication != nullptr) {
        authentication->User = CurrentLogin_.User();
        authentication->Password = CurrentLogin_.Password();
    }
    return CurrentLogin_;
}

// Under the lookup lock.
void TOvelPasswords::Prompt(std::string_view url, TAuthorizations& list) {
    TLoginLookupLock& lock = LoginLookupLock();
    CurrentLogin_.Assign(nullptr);  // Cancel, a failing prompt and no prompt all leave no login
    const TLoginPrompt prompt = CurrentPrompt();
    // The mutex is held here, so a set flag can only come from this same thread: the lookup is
    // running inside an open prompt and ends without a login.
    if (!prompt || lock.Prompting) return;

    // Serves both as the prompt's title and as the address of the login, so a saved entry stands
    // for the server and not for the one page.
    const std::string title = ServerOf(url, false, true);
    TLoginPromptAnswer answer;
    {
        // The destructor clears the flag even if the prompt throws. Left set, it would stop every
        // later prompt in the process.
        struct TPromptingFlag {
            bool& Flag;
            explicit TPromptingFlag(bool& flag) : Flag(flag) { Flag = true; }
            ~TPromptingFlag() { Flag = false; }
        } prompting(lock.Prompting);
        answer = prompt(title, list);
    }
    if (!answer.Ok) return;

    CurrentLogin_.SetUser(std::move(answer.User));
    CurrentLogin_.SetPassword(std::move(answer.Password));
    CurrentLogin_.SetAddress(title);
    CurrentLogin_.SetEnabled(true);
    // Reached only after OK, so ticking "Do not prompt" and then cancelling changes nothing. With
    // the box ticked, later unknown servers get the default login, not the one just entered.
    NewPassAction_ = answer.DoNotPrompt ? eaUseDefault : eaPrompt;
    // Comes last because it copies CurrentLogin_, which must already carry the address and the
    // enabled flag for later lookups to find the entry.
    if (answer.SavePassword) list.Add().Assign(&CurrentLogin_);
}

void TOvelPasswords::Assign(const TPersitentInterfaced& source) {
    const auto* other = dynamic_cast<const TOvelPasswords*>(&source);
    if (other == nullptr) return TPersitentInterfaced::Assign(source);
    if (other == this) return;
    NewPassAction_ = other->NewPassAction_;
    AutoAdd_ = other->AutoAdd_;
    Enabled_ = other->Enabled_;
    DefaultLogin_.Assign(&other->DefaultLogin_);
    HTMLAuth_.Assign(other->HTMLAuth_);
    HTTPAuth_.Assign(other->HTTPAuth_);
    HTTPSAuth_.Assign(other->HTTPSAuth_);
    FTPAuth_.Assign(other->FTPAuth_);
}

void TOvelPasswords::LoadSettings(IOvelCustomIniFile& store, std::string_view section, bool) {
    NewPassAction_ = ReadEnumSetting(store, section, "FNewPassAction", eaUseDefault, eaPrompt);
    AutoAdd_ = store.ReadBool(section, "AutoAdd", false);
    Enabled_ = store.ReadBool(section, "Enabled", true);
    ReadAuthorization(store, section, "FDefaultLogin", DefaultLogin_);
    // The lists go by fixed section names and not by `section`, so the names here must match those
    // in SaveSettings.
    ReadAuthorizations(store, "FHTMLAuth", HTMLAuth_);
    ReadAuthorizations(store, "FHTTPAuth", HTTPAuth_);
    ReadAuthorizations(store, "FHTTPSAuth", HTTPSAuth_);
    ReadAuthorizations(store, "FFTPAuth", FTPAuth_);
}

void TOvelPasswords::SaveSettings(IOvelCustomIniFile& store, std::string_view section, bool) const {
    WriteEnumSetting(store, section, "FNewPassAction", NewPassAction_);
    store.WriteBool(section, "AutoAdd", AutoAdd_);
    store.WriteBool(section, "Enabled", Enabled_);
    WriteAuthorization(store, section, "FDefaultLogin", DefaultLogin_);
    WriteAuthorizations(store, "FHTMLAuth", HTMLAuth_);
    WriteAuthorizations(store, "FHTTPAuth", HTTPAuth_);
    WriteAuthorizations(store, "FHTTPSAuth", HTTPSAuth_);
    WriteAuthorizations(store, "FFTPAuth", FTPAuth_);
}

}  // namespace tessarine
