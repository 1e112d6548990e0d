// A test plug-in whose command and whose close-application handler throw.
#include <tessarine/plugin.h>

#include <stdexcept>

namespace {

using namespace tessarine::plugin;

// The constructor only installs the two lambdas and throws nothing itself, so the exceptions reach
// the host when it runs the command or asks about closing; their texts differ and tell which one
// failed.
class TThrowingPlugin final : public TOvelPlugin {
public:
    explicit TThrowingPlugin(void* mainWindow) : TOvelPlugin(mainWindow) {
        SetDescription("throwing");
        SetPluginID("throwing");
        TOvelPluginCommand& command = Commands().Add();
        command.SetCaption("Throw");
        command.OnExecute = [](IOvelOptions&) { throw std::runtime_error("the command broke"); };
        // Throws before touching its bool argument, which keeps the caller's value.
        OnOptionsConfirmationsCloseApplication = [](IOvelOptions&, bool&) {
            throw std::runtime_error("the handler broke");
        };
    }
};

}  // namespace

TESSARINE_REGISTER_PLUGIN(TThrowingPlugin)
