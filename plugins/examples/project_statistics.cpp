// An example plug-in: the command "Project &Statistics" in the Plugins menu
// and on a "Plugins" tool bar shows the link counts of the active project in
// a message. Enabled only while a project is active.
#include <tessarine/plugin.h>

#include <string>

namespace {

using namespace tessarine::plugin;

constexpr const char* kTitle = "Project Statistics";

// A 16 by 16 picture: three bars on a transparent ground.
TPluginBitmap BarChart() {
    constexpr uint32_t kGround = 0xFF800080u;  // drawn transparent
    constexpr uint32_t kBar = 0xFF2F6FB0u;
    TPluginBitmap bitmap;
    bitmap.Width = 16;
    bitmap.Height = 16;
    bitmap.Pixels.assign(16 * 16, kGround);
    // The first row of each bar. All three end at row 14, so they are 6, 12 and 9 rows high.
    const int tops[] = {9, 3, 6};
    for (int bar = 0; bar < 3; ++bar) {
        for (int y = tops[bar]; y < 15; ++y) {
            // Bars are three columns wide and start five apart: columns 2 to 4, 7 to 9 and 12 to
            // 14. Pixels are stored row by row, so the largest index written is 14 * 16 + 14 =
            // 238, within the 256 pixels.
            for (int x = 2 + bar * 5; x < 5 + bar * 5; ++x) bitmap.Pixels[static_cast<size_t>(y * 16 + x)] = kBar;
        }
    }
    return bitmap;
}

// Builds the whole message as one text. Only the first start URL is named, and its line is left
// out when the project has none. The counts are fetched one after another, so they need not be a
// single snapshot while a download runs.
std::string StatisticsOf(IOvelDocumentForm& document, IOvelDownload& download) {
    std::string text = "Project: " + document.Caption() + "\n";
    const std::vector<std::string> starts = download.StartURLs();
    if (!starts.empty()) text += "Start URL: " + starts.front() + "\n";
    text += "\nDownloaded: " + std::to_string(download.ReadyCount());
    text += "\nWaiting: " + std::to_string(download.QueueCount());
    text += "\nBeing fetched: " + std::to_string(download.WorkingCount());
    text += "\nFailed: " + std::to_string(download.FailedCount());
    text += "\nIgnored: " + std::to_string(download.IgnoredCount());
    text += "\nE-mail addresses: " + std::to_string(download.EmailCount());
    return text;
}

// The constructor describes the plug-in and adds one command whose handler runs ShowStatistics.
// The host is asked for when a handler runs, not during construction, and a null host ends the
// handler quietly.
class TProjectStatisticsPlugin final : public TOvelPlugin {
public:
    explicit TProjectStatisticsPlugin(void* mainWindow) : TOvelPlugin(mainWindow) {
        SetAuthor("The Tessarine developers");
        SetDescription("Project statistics: the link counts of the active project");
        SetCopyright("Free to copy and change");
        SetPluginID("tessarine.example.project-statistics");
        SetPluginVersion("1.0");

        TOvelPluginCommand& command = Commands().Add();
        command.SetName("ProjectStatistics");
        command.SetCaption("Project &Statistics");
        command.SetHint("Shows how many links the active project has downloaded, queued and failed");
        command.SetCommandType(pctPlugins);
        command.SetPublishType({pptMenu, pptToolbar});
        TOvelPluginCommandEnableRules rules;
        // The rule ties the command to an active project, but ShowStatistics still checks for one
        // itself.
        rules.ActiveDocument = true;
        command.SetEnableRules(rules);
        command.SetSmallBitmap(BarChart());
        command.OnExecute = [this](IOvelOptions&) { ShowStatistics(); };

        // Works on the plug-in passed as the argument, so unlike OnExecute it captures nothing.
        OnAbout = [](TOvelPlugin& self) {
            if (self.Host() != nullptr) {
                self.Host()->ShowMessage("Shows the link counts of the active project.\nAn example plug-in.", kTitle);
            }
        };
    }

private:
    void ShowStatistics() {
        ITessarine* host = Host();
        if (host == nullptr) return;
        IOvelDocuments* documents = nullptr;
        IOvelDocumentForm* active = nullptr;
        // Both the result and the pointer are tested. A failure leaves `active` null and so ends
        // in the same message as having no project open.
        if (host->Get_Documents(documents) == prOk && documents != nullptr) active = documents->ActiveDocument();
        if (active == nullptr || active->Download() == nullptr) {
            host->ShowMessage("No project is open.", kTitle);
            return;
        }
        host->ShowMessage(StatisticsOf(*active, *active->Download()), kTitle);
    }
};

}  // namespace

TESSARINE_REGISTER_PLUGIN(TProjectStatisticsPlugin)
