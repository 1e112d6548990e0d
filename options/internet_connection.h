// How the program presents itself on the network: the browser-cookie import,
// the local-only server switch and the user-agent text. Stored in
// "FInternetConnection".
//
// Owned by the options; main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/ini_files.h"

namespace tessarine {

class TOvelOptions;

// The identities the program can send; stored as the ordinal.
enum TOvelAgentIdentify : uint8_t {
    EaitTESSARINE,
    EaitSiteCopier,
    EaitPageHarvester,
    EaitNetscape30,
    EaitNetscape47,
    EaitNetscape60,
    EaitIE30,
    EaitIE40,
    Eait50,
    Eait60,
    EaitAnonymous,
    EaitCustom,
};

// The user-agent text of an identity (`custom` for EaitCustom).
std::string AgentIdentifyText(TOvelAgentIdentify identity, std::string_view custom);

class TOvelInternetConnection {
public:
    // `owner` outlives this object; its plug-ins may replace the user agent.
    explicit TOvelInternetConnection(TOvelOptions& owner) : Owner_(owner) {}
    TOvelInternetConnection(const TOvelInternetConnection&) = delete;
    TOvelInternetConnection& operator=(const TOvelInternetConnection&) = delete;

    // Each fetch takes the cookies of the user's browser.
    bool UseMSIECookies() const { return UseMSIECookies_; }
    void SetUseMSIECookies(bool value) { UseMSIECookies_ = value; }
    // The local web server answers only this machine.
    bool AllowLocalConnectionOnly() const { return AllowLocalConnectionOnly_; }
    void SetAllowLocalConnectionOnly(bool value) { AllowLocalConnectionOnly_ = value; }
    TOvelAgentIdentify AgentIdentify() const { return AgentIdentify_; }
    void SetAgentIdentify(TOvelAgentIdentify value) { AgentIdentify_ = value; }
    const std::string& CustomAgentIdentify() const { return CustomAgentIdentify_; }
    void SetCustomAgentIdentify(std::string value) { CustomAgentIdentify_ = std::move(value); }

    // The text of the chosen identity, then offered to every plug-in that
    // handles the agent-identify event, each of which may replace it.
    std::string UserAgent() const;

    void LoadSettings(IOvelCustomIniFile& store, std::string_view section);
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section) const;

private:
    TOvelOptions& Owner_;
    bool UseMSIECookies_ = true;
    bool AllowLocalConnectionOnly_ = true;
    TOvelAgentIdentify AgentIdentify_ = Eait50;
    std::string CustomAgentIdentify_;
};

}  // namespace tessarine
