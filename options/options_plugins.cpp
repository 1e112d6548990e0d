/*
 * Runs the plug-in rounds of the options. Each round method names one handler member of
 * TOptionsPluginHooks and lets ForEach or AskUntilRefused walk Items_ in load order;
 * CheckClipboard has its own loop because it stops on a find, not on a refusal.
 */
#include "options/options_plugins.h"

#include <algorithm>

namespace tessarine {

void TOptionsPlugins::Add(const TOptionsPluginHooks* hooks) {
    // Null is dropped here, so the rounds can dereference every entry unchecked.
    if (hooks != nullptr) Items_.push_back(hooks);
}

void TOptionsPlugins::Remove(const TOptionsPluginHooks* hooks) {
    Items_.erase(std::remove(Items_.begin(), Items_.end(), hooks), Items_.end());
}

bool TOptionsPlugins::AllowCatchpad(TOvelOptions& sender, bool show) const {
    return AskUntilRefused(show ? &TOptionsPluginHooks::OnOptionsCatchpadShow : &TOptionsPluginHooks::OnOptionsCatchpadHide,
                           sender);
}

bool TOptionsPlugins::OfferCatchpadLinks(TOvelOptions& sender, const std::vector<std::string>& links) const {
    // All handlers share this flag, so a later one sees an earlier refusal and can set it back to
    // true; the last value counts.
    bool continueFlag = true;
    ForEach(&TOptionsPluginHooks::OnOptionsCatchpadIELinks,
            [&](const auto& handler) { handler(sender, links, continueFlag); });
    return continueFlag;
}

void TOptionsPlugins::NotifyBrowserLinks(TOvelOptions& sender, const std::vector<std::string>& lines) const {
    ForEach(&TOptionsPluginHooks::OnOptionsIntegrationIELinks, [&](const auto& handler) { handler(sender, lines); });
}

void TOptionsPlugins::NotifyClipboardLinks(TOvelOptions& sender, const std::string& text) const {
    ForEach(&TOptionsPluginHooks::OnOptionsIntegrationClipBoardLinks,
            [&](const auto& handler) { handler(sender, text); });
}

bool TOptionsPlugins::CheckClipboard(TOvelOptions& sender, bool& defaultCheck) const {
    // Set once for the whole round, so a handler sees what the ones before it chose.
    defaultCheck = true;
    bool linksInClipboard = false;
    for (const TOptionsPluginHooks* hooks : Items_) {
        if (!hooks->OnOptionsIntegrationMonitorClipboard) continue;
        hooks->OnOptionsIntegrationMonitorClipboard(sender, defaultCheck, linksInClipboard);
        if (linksInClipboard) break;
    }
    return linksInClipboard;
}

bool TOptionsPlugins::AllowDownloadStart(TOvelOptions& sender, TOvelDownload& download) const {
    return AskUntilRefused(&TOptionsPluginHooks::OnDownloadBeforeDownload, sender, download);
}

}  // namespace tessarine
