// A test plug-in built several times under other names (PROBE_NAME): it
// tells the host every event it sees through ShowMessage("<name>:<event>"),
// and with PROBE_REFUSES it refuses every question it is asked.
#include <tessarine/plugin.h>

#include <string>

#ifndef PROBE_REFUSES
#define PROBE_REFUSES 0
#endif

namespace {

using namespace tessarine::plugin;

class TProbePlugin final : public TOvelPlugin {
public:
    explicit TProbePlugin(void* mainWindow) : TOvelPlugin(mainWindow) {
        SetDescription("probe " PROBE_NAME);
        SetPluginID("probe." PROBE_NAME);
        TOvelPluginCommand& command = Commands().Add();
        command.SetCaption("Probe " PROBE_NAME);
        command.OnExecute = [this](IOvelOptions&) { Seen("command"); };
        OnOptionsConfirmationsCloseApplication = [this](IOvelOptions&, bool& allow) { Ask("close", allow); };
        OnOptionsConfirmationsDeletingFiles = [this](IOvelOptions&, bool& allow, const std::vector<std::string>&) {
            Ask("delete", allow);
        };
        OnDownloadBeforeDownload = [this](IOvelDownload&, bool& go) { Ask("start", go); };
        OnOptionsIntegrationClipBoardLinks = [this](IOvelOptions&, const std::string&, bool) { Seen("clipboard"); };
        OnOptionsInternetGetAgentIdentify = [](IOvelOptions&, std::string& agent) { agent += " " PROBE_NAME; };
    }

private:
    void Seen(const std::string& event) {
        if (Host() != nullptr) Host()->ShowMessage(PROBE_NAME ":" + event, "probe");
    }
    void Ask(const std::string& event, bool& allow) {
        Seen(event);
        if (PROBE_REFUSES) allow = false;
    }
};

}  // namespace

TESSARINE_REGISTER_PLUGIN(TProbePlugin)
