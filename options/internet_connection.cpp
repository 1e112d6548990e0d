/*
 * Turns the chosen identity into the user-agent text and keeps the four connection settings in an
 * ini section. UserAgent looks the text up through AgentIdentifyText, then passes it through the
 * plug-in handlers. LoadSettings and SaveSettings use the same key names, so a key renamed in one
 * must be renamed in the other.
 */
#include "options/internet_connection.h"

#include <array>

#include "options/option_values.h"
#include "options/options.h"
#include "settings/settings_encoding.h"

namespace tessarine {
namespace {

// Indexed by the enum's ordinal, so the texts must stay in enum order. The size comes from
// EaitCustom, which has no text here; with one text too few, the last slot would be a null
// pointer.
constexpr std::array<const char*, EaitCustom> kAgentTexts{
    "Tessarine: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.0.1) Tessarine/1.0",
    "Site Copier : Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.0.1) SiteCopier/2.0",
    "Page Harvester : Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.0.1) PageHarvester/2.0",
    "Netscape: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.0.1) Netscape/3.0",
    "Netscape: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.0.1) Netscape/4.7",
    "Netscape: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.0.1) Gecko/20020823 Netscape/6.0",
    "IE: Mozilla/4.0 (compatible; MSIE 3.0; Windows NT 5.1; .NET CLR 1.0.3705)",
    "IE: Mozilla/4.0 (compatible; MSIE 4.0; Windows NT 5.1; .NET CLR 1.0.3705)",
    "IE: Mozilla/4.0 (compatible; MSIE 5.0; Windows NT 5.1; .NET CLR 1.0.3705)",
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.0.3705; .NET CLR 1.1.4322)",
    "Anonymous",
};

}  // namespace

std::string AgentIdentifyText(TOvelAgentIdentify identity, std::string_view custom) {
    if (identity < EaitCustom) return kAgentTexts[identity];
    return std::string(custom);
}

std::string TOvelInternetConnection::UserAgent() const {
    std::string agent = AgentIdentifyText(AgentIdentify_, CustomAgentIdentify_);
    // The handlers share one local string by reference, so a later one sees what an earlier one
    // left. The stored identity does not change.
    Owner_.Plugins().ForEach(&TOptionsPluginHooks::OnOptionsInternetGetAgentIdentify,
                             [&](const auto& handler) { handler(Owner_, agent); });
    return agent;
}

void TOvelInternetConnection::LoadSettings(IOvelCustomIniFile& store, std::string_view section) {
    UseMSIECookies_ = ReadOptionFlag(store, section, "FUseMSIECookies", true);
    AllowLocalConnectionOnly_ = ReadOptionFlag(store, section, "FAllowLocalConnectionOnly", true);
    // Eait50 is also the member's initial value; keep the two the same.
    AgentIdentify_ = ReadEnumSetting(store, section, "FAgentIdentify", Eait50, EaitCustom);
    CustomAgentIdentify_ = store.ReadString(section, "FCustomAgentIdentify", "");
}

void TOvelInternetConnection::SaveSettings(IOvelCustomIniFile& store, std::string_view section) const {
    WriteOptionFlag(store, section, "FUseMSIECookies", UseMSIECookies_);
    WriteOptionFlag(store, section, "FAllowLocalConnectionOnly", AllowLocalConnectionOnly_);
    WriteEnumSetting(store, section, "FAgentIdentify", AgentIdentify_);
    store.WriteString(section, "FCustomAgentIdentify", CustomAgentIdentify_);
}

}  // namespace tessarine
