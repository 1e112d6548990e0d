// The hooks through which loaded plug-ins watch or veto the actions of the
// application options: confirmations, dialling, the user-agent text, the
// proxies, disconnect and exit, the loading and saving of the options, the
// links that arrive from the browser, the clipboard and the drop-target
// window, and the start of a project's download.
//
// The plug-in manager fills the list: for each loaded plug-in, in load order,
// one TOptionsPluginHooks whose handlers are set for the events that plug-in
// handles (an empty handler means "does not handle it"). The manager owns the
// hook sets and removes them before freeing them; the list only points at them.
// Each set also tells the settings dialog what to list for its plug-in.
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
class TOvelDownload;
class IOvelCustomIniFile;

struct TOptionsPluginHooks {
    // What the settings' plug-in list shows, and its two buttons: each is
    // empty when the plug-in has no such handler; neither lets an error out.
    std::string Description;
    std::function<void()> Configure;
    std::function<void()> ShowAbout;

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

    // The drop-target window: showing and hiding may be refused (the first
    // refusal ends the round); dropped links may be held back (clearing
    // `continueFlag`; every handler is still called).
    std::function<void(TOvelOptions& sender, bool& allow)> OnOptionsCatchpadShow;
    std::function<void(TOvelOptions& sender, bool& allow)> OnOptionsCatchpadHide;
    std::function<void(TOvelOptions& sender, const std::vector<std::string>& links, bool& continueFlag)>
        OnOptionsCatchpadIELinks;
    // Links from the browser and from the clipboard: notifications only.
    std::function<void(TOvelOptions& sender, const std::vector<std::string>& lines)> OnOptionsIntegrationIELinks;
    std::function<void(TOvelOptions& sender, const std::string& text)> OnOptionsIntegrationClipBoardLinks;
    // A clipboard check: asked until a handler sets `linksInClipboard`.
    std::function<void(TOvelOptions& sender, bool& defaultCheck, bool& linksInClipboard)>
        OnOptionsIntegrationMonitorClipboard;

    // A project's download is about to start: clearing the flag stops the
    // start; the first refusal ends the round.
    std::function<void(TOvelOptions& sender, bool& continueStart, TOvelDownload& download)>
        OnDownloadBeforeDownload;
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

    // ---- the steps the other parts of the program run
    // The drop-target window may be shown (or hidden) when no plug-in refuses.
    bool AllowCatchpad(TOvelOptions& sender, bool show) const;
    // Dropped links go on to a project unless a plug-in held them back.
    bool OfferCatchpadLinks(TOvelOptions& sender, const std::vector<std::string>& links) const;
    void NotifyBrowserLinks(TOvelOptions& sender, const std::vector<std::string>& lines) const;
    void NotifyClipboardLinks(TOvelOptions& sender, const std::string& text) const;
    // The clipboard monitor's step: true when a plug-in found links in the
    // clipboard; `defaultCheck` tells whether the monitor still looks itself.
    bool CheckClipboard(TOvelOptions& sender, bool& defaultCheck) const;
    // The start of `download` when no plug-in refuses it.
    bool AllowDownloadStart(TOvelOptions& sender, TOvelDownload& download) const;

private:
    std::vector<const TOptionsPluginHooks*> Items_;
};

}  // namespace tessarine
