// The starting point of a plug-in: one command in the Plugins menu that
// greets the user. Change the names, add commands and event handlers.
#include <tessarine/plugin.h>

namespace {

using namespace tessarine::plugin;

class TTemplatePlugin final : public TOvelPlugin {
public:
    explicit TTemplatePlugin(void* mainWindow) : TOvelPlugin(mainWindow) {
        SetDescription("Template plug-in");
        SetPluginID("template");
        SetPluginVersion("1.0");
        TOvelPluginCommand& command = Commands().Add();
        command.SetCaption("&Hello");
        command.OnExecute = [this](IOvelOptions&) {
            if (Host() != nullptr) Host()->ShowMessage("Hello from the template plug-in.", "Template");
        };
    }
};

}  // namespace

TESSARINE_REGISTER_PLUGIN(TTemplatePlugin)
