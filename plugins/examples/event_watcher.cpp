// An example plug-in that watches the program's events: it counts the
// downloads that start and the links that arrive through the clipboard,
// shows the counts with the command "Watched &Events" of the Plugins menu,
// and, when told to in its settings, refuses every deletion of downloaded
// files before the program asks the user.
//
// Its settings live in a section of their own of the options file:
//   [EventWatcher]
//   RefuseDeletingFiles=0|1
// "Configure" in the settings' plug-in list switches the refusal.
#include <tessarine/plugin.h>

#include <string>

namespace {

using namespace tessarine::plugin;

constexpr const char* kTitle = "Event Watcher";
constexpr const char* kSection = "EventWatcher";
constexpr const char* kRefuseKey = "RefuseDeletingFiles";

class TEventWatcherPlugin final : public TOvelPlugin {
public:
    explicit TEventWatcherPlugin(void* mainWindow) : TOvelPlugin(mainWindow) {
        SetAuthor("The Tessarine developers");
        SetDescription("Event watcher: counts download starts and clipboard links, may refuse file deletions");
        SetCopyright("Free to copy and change");
        SetPluginID("tessarine.example.event-watcher");
        SetPluginVersion("1.0");

        TOvelPluginCommand& command = Commands().Add();
        command.SetName("WatchedEvents");
        command.SetCaption("Watched &Events");
        command.SetHint("Shows what the event watcher has seen");
        command.SetCommandType(pctPlugins);
        command.SetPublishType({pptMenu});
        command.OnExecute = [this](IOvelOptions&) { ShowCounts(); };

        OnDownloadBeforeDownload = [this](IOvelDownload&, bool&) { ++DownloadStarts_; };
        OnOptionsIntegrationClipBoardLinks = [this](IOvelOptions&, const std::string&, bool) { ++ClipboardLinks_; };
        OnOptionsConfirmationsDeletingFiles = [this](IOvelOptions&, bool& allow, const std::vector<std::string>&) {
            if (RefuseDeletingFiles_) allow = false;
        };
        OnOptionsAfterLoadSettings = [this](IOvelOptions&, IOvelSettingsStore& store) {
            RefuseDeletingFiles_ = store.ReadBool(kSection, kRefuseKey, false);
        };
        OnOptionsBeforeSaveSettings = [this](IOvelOptions&, bool, IOvelSettingsStore& store) {
            store.WriteBool(kSection, kRefuseKey, RefuseDeletingFiles_);
        };
        OnConfigure = [this](TOvelPlugin&) {
            if (Host() == nullptr) return;
            RefuseDeletingFiles_ = Host()->AskYesNo(
                "Refuse every deletion of downloaded files?\n(Now: " + std::string(RefuseDeletingFiles_ ? "yes" : "no") +
                    ")",
                kTitle);
        };
    }

private:
    void ShowCounts() {
        if (Host() == nullptr) return;
        Host()->ShowMessage("Downloads started: " + std::to_string(DownloadStarts_) +
                                "\nClipboard texts with links: " + std::to_string(ClipboardLinks_) +
                                "\nDeleting files: " + (RefuseDeletingFiles_ ? "refused" : "asked as usual"),
                            kTitle);
    }

    int DownloadStarts_ = 0;
    int ClipboardLinks_ = 0;
    bool RefuseDeletingFiles_ = false;
};

}  // namespace

TESSARINE_REGISTER_PLUGIN(TEventWatcherPlugin)
