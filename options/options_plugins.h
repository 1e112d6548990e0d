// The hooks through which loaded plug-ins watch or veto the actions of the
// application options: confirmations, dialling, the user-agent text, the
// proxies, disconnect and exit, and the loading and saving of the options.
//
// The plug-in manager fills the list: for each loaded plug-in, in load order,
// one TOptionsPluginHooks whose handlers are set for the events that plug-in
// handles (an empty handler means "does not handle it"). The manager owns the
// hook sets and removes them before freeing them; the list only points at them.
//
// Main thread only, like every other use of the options.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/connection_info.h"
#include "foundation/interfaced.h"

namespace tessarine {

class TOvelOptions;
class IOvelCustomIniFile;

struct TOptionsPluginHooks {
    // Confirmations: clearing the flag refuses; the first refusal ends the round.
    std::function<void(TOvelOptions& sender, bool& allowClose, IInterface* document)>
        OnOptionsConfirmationsCloseDocument;
    std::function<void(TOvelOptions& sender, bool& allowClose)> OnOptionsConfirmationsCloseApplication;
    std::function<void(TOvelOptions& sender, bool& allow, const std::vector<std::string>& links)>
        OnOptionsConfirmationsDeletingFiles;
    std::function<void(TOvelOptions& sender, bool& allow)> OnOptionsConfirmationsHanggingUpConnection;
    std::function<void(TOvelOptions& sender, bool& allow, const std::vector<std::string>& newUrls)>
        OnOptionsConfirmationsBaseURLChanged;

    // Dialling: a plug-in may take over (clear `defaultDialer`) and answer `connected`.
    std::function<void(TOvelOptions& sender, bool& defaultDialer, bool& connected)> OnOptionsDialerDial;

    // May replace the user-agent text.
    std::function<void(TOvelOptions& sender, std::string& agent)> OnOptionsInternetGetAgentIdentify;

    // Notifications of the disconnect-and-exit actions (`allow` is always true).
    std::function<void(TOvelOptions& sender, bool allow)> OnOptionsDisconnectStopDownloads;
    std::function<void(TOvelOptions& sender, bool allow)> OnOptionsDisconnectDisconnect;
    std::function<void(TOvelOptions& sender, bool allow)> OnOptionsDisconnectShutDown;

    // Loading and saving of the options file; the store must not be kept.
    // `continueFlag` is offered but not honoured: the options always go on.
    std::function<void(TOvelOptions& sender, bool& continueFlag, IOvelCustomIniFile& store)>
        OnOptionsBeforeLoadSettings;
    std::function<void(TOvelOptions& sender, IOvelCustomIniFile& store)> OnOptionsAfterLoadSettings;
    std::function<void(TOvelOptions& sender, bool& continueFlag, IOvelCustomIniFile& store)>
        OnOptionsBeforeSaveSettings;
    std::function<void(TOvelOptions& sender, IOvelCustomIniFile& store)> OnOptionsAfterSaveSettings;

    // Proxy information for a connection; any value may be changed.
    using TProxyHook = std::function<void(TOvelOptions& sender, TSocksVersion& version, int32_t& port,
                                          std::string& address, std::string& user, std::string& password)>;
    TProxyHook OnOptionsHTTPProxy;
    TProxyHook OnOptionsFTPProxy;
};

class TOptionsPlugins {
public:
    // Appends a plug-in's hooks (load order); the hooks must outlive their entry.
    void Add(const TOptionsPluginHooks* hooks);
    // Removes the entry; unknown pointers are ignored.
    void Remove(const TOptionsPluginHooks* hooks);
    void Clear() { Items_.clear(); }
    const std::vector<const TOptionsPluginHooks*>& Items() const { return Items_; }

    // Calls `call` for every plug-in whose handler `member` is set, in load order.
    template <class Member, class Call>
    void ForEach(Member member, Call&& call) const {
        for (const TOptionsPluginHooks* hooks : Items_) {
            const auto& handler = hooks->*member;
            if (handler) call(handler);
        }
    }

    // A veto round: `allow` starts true; every plug-in with the handler is
    // asked in load order until one clears it. Returns the final flag.
    template <class Member, class... Args>
    bool AskUntilRefused(Member member, TOvelOptions& sender, Args&&... args) const {
        bool allow = true;
        for (const TOptionsPluginHooks* hooks : Items_) {
            const auto& handler = hooks->*member;
            if (!handler) continue;
            handler(sender, allow, args...);
            if (!allow) break;
        }
        return allow;
    }

private:
    std::vector<const TOptionsPluginHooks*> Items_;
};

}  // namespace tessarine
