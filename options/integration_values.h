// The browser and clipboard integration settings as stored in
// "FIntegration", read and written through the options' own store, so the
// settings dialog can show and change them whether or not the integration
// object is in place. After writing, an integration object that exists
// reads the section again, so the next SaveOptions keeps the new values.
//
// Main thread only, like the options.
#pragma once

#include <string>

namespace tessarine {

class TOvelOptions;

struct TIntegrationValues {
    static constexpr const char* kSection = "FIntegration";
    static constexpr const char* kDefaultFilter = "zip;arj;rar;mp3;mpeg;mpg";

    bool MonitorClipboard = false;
    bool IntegrateIE = true;
    bool WhenAddSelTemplate = false;
    bool WhenAddStartDownload = true;
    int ClipboardUsage = 0;  // 0 "Do not accept", 1 "Accept only"
    std::string ClipboardFilter = kDefaultFilter;

    // Missing keys keep the defaults above.
    static TIntegrationValues Load(TOvelOptions& options);
    void Save(TOvelOptions& options) const;
};

}  // namespace tessarine
