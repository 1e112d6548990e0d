/*
 * Turns plug-in commands into Qt actions and brings the manager's errors to the user. The
 * constructor installs handlers on the manager: a new command goes through Place, a removed one
 * through Remove, and a click travels back to the manager's Execute with the action as its sender.
 * Actions_ links each command to its action. Commands announced before the handlers are installed
 * get no action, so the front end has to exist before plug-ins are loaded.
 */
#include "plugins/plugins_front_end.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QToolBar>

#include "plugins/plugins_settings_page.h"
#include "shell/main_form.h"
#include "shell/message_dialog.h"

namespace tessarine {
namespace {

// The colour a command picture draws transparent.
constexpr uint32_t kTransparentColour = 0xFF800080u;

QIcon IconOf(const plugin::TPluginBitmap& bitmap) {
    if (!bitmap.Valid()) return {};
    QImage image(bitmap.Width, bitmap.Height, QImage::Format_ARGB32);
    for (int y = 0; y < bitmap.Height; ++y) {
        for (int x = 0; x < bitmap.Width; ++x) {
            const uint32_t pixel = bitmap.Pixels[static_cast<size_t>(y) * static_cast<size_t>(bitmap.Width) +
                                                 static_cast<size_t>(x)];
            // In ARGB32 the value 0 is a fully transparent pixel. The comparison includes alpha,
            // so only the opaque form of the key colour is dropped.
            image.setPixel(x, y, pixel == kTransparentColour ? 0u : pixel);
        }
    }
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace

TPluginsFrontEnd::TPluginsFrontEnd(TOvelPluginsManager& manager, TMainForm& main, TOvelOptions& options)
    : QObject(&main), Manager_(manager), Main_(main), Automation_(main, options) {
    Manager_.OnNewCommand = [this](plugin::TOvelPlugin&, plugin::TOvelPluginCommand& command) { Place(command); };
    Manager_.OnRemoveCommand = [this](plugin::TOvelPlugin&, plugin::TOvelPluginCommand& command) { Remove(command); };
    Manager_.OnCommandEnabled = [this](plugin::TOvelPluginCommand& command, bool enabled) {
        if (QAction* action = ActionOf(command)) action->setEnabled(enabled);
    };
    Manager_.OnErrorLoading = [this](const std::string& text) { LoadErrors_.push_back(text); };
    Manager_.OnLoaded = [this]() {
        if (LoadErrors_.empty()) return;
        std::string text = "These plug-ins were not loaded:";
        for (const std::string& error : LoadErrors_) text += "\n\n" + error;
        // Emptied before the message is shown, so that a loading round started meanwhile collects
        // only its own errors.
        LoadErrors_.clear();
        ShowError(text);
        Manager_.UpdateCommands();
    };
    Manager_.OnError = [this](const std::string& text) { ShowError(text); };
    // Set after the handlers, so that an error a plug-in reports on receiving the host is shown.
    Manager_.SetHost(&Automation_);
    // The plug-ins' own commands go above these two.
    if (QMenu* menu = Main_.Menu("pluginsMenu")) {
        Separator_ = menu->addSeparator();
        Manage_ = menu->addAction(QStringLiteral("&Manage Plug-ins..."));
        Manage_->setObjectName(QStringLiteral("PluginsManage"));
        connect(Manage_, &QAction::triggered, this, [this]() {
            TPluginsDialog dialog(Manager_, &Main_);
            dialog.exec();
        });
    }
    connect(&Main_, &TMainForm::TabsSynchronized, this, [this]() { Manager_.UpdateCommands(); });
}

TPluginsFrontEnd::~TPluginsFrontEnd() {
    // The host is a member of this object and the handlers capture this, so the manager must let
    // go of both before they are destroyed.
    Manager_.SetHost(nullptr);
    Manager_.OnNewCommand = nullptr;
    Manager_.OnRemoveCommand = nullptr;
    Manager_.OnCommandEnabled = nullptr;
    Manager_.OnErrorLoading = nullptr;
    Manager_.OnLoaded = nullptr;
    Manager_.OnError = nullptr;
    // QPointer reads null for an action that is already destroyed, and deleting null does nothing.
    for (auto& [command, action] : Actions_) delete action.data();
    delete Separator_.data();
    delete Manage_.data();
}

QAction* TPluginsFrontEnd::ActionOf(const plugin::TOvelPluginCommand& command) const {
    const auto found = Actions_.find(&command);
    return found != Actions_.end() ? found->second.data() : nullptr;
}

QMenu* TPluginsFrontEnd::MenuFor(plugin::TOvelPluginCommandType type) const {
    static const char* const kMenus[] = {"fileMenu",   "editMenu",   "toolsMenu", "downloadMenu",
                                         "exportMenu", "exportMenu", "helpMenu",  "pluginsMenu"};
    // The type's number is the index, so both tables must keep the order of the enumeration: type
    // 2 gives "toolsMenu" here and the "View" bar in ToolbarFor. Values above pctPlugins have no
    // place.
    return type <= plugin::pctPlugins ? Main_.Menu(kMenus[type]) : nullptr;
}

QToolBar* TPluginsFrontEnd::ToolbarFor(plugin::TOvelPluginCommandType type) {
    static const char* const kBars[] = {"File", "Edit", "View", "Download", "Export", "Export", "Help", "Plugins"};
    if (type > plugin::pctPlugins) return nullptr;
    QToolBar* bar = Main_.Toolbar(kBars[type]);
    // A bar the main window does not have yet is added for the first command that needs it.
    return bar != nullptr ? bar : Main_.AddToolbar(kBars[type]);
}

void TPluginsFrontEnd::Place(plugin::TOvelPluginCommand& command) {
    auto* action = new QAction(QString::fromStdString(command.Caption()), &Main_);
    action->setObjectName(QStringLiteral("Plugin") + QString::fromStdString(command.Name()));
    if (!command.Hint().empty()) action->setToolTip(QString::fromStdString(command.Hint()));
    action->setIcon(IconOf(command.SmallBitmap()));
    // Execute finds the command by comparing this pointer with its sender, so it must be the same
    // action the click handler passes.
    command.SetBarItem(action);
    Actions_[&command] = action;
    connect(action, &QAction::triggered, this, [this, action]() { Manager_.Execute(action); });
    if (command.PublishType().Has(plugin::pptMenu)) {
        if (QMenu* menu = MenuFor(command.CommandType())) {
            // The separator is a child of the Plugins menu only. There commands go in above it,
            // while in the other menus they are appended.
            if (Separator_ != nullptr && Separator_->parent() == menu) {
                menu->insertAction(Separator_, action);
            } else {
                menu->addAction(action);
            }
        }
    }
    if (command.PublishType().Has(plugin::pptToolbar)) {
        if (QToolBar* bar = ToolbarFor(command.CommandType())) bar->addAction(action);
    }
}

void TPluginsFrontEnd::Remove(plugin::TOvelPluginCommand& command) {
    const auto found = Actions_.find(&command);
    if (found == Actions_.end()) return;
    // Deleting a QAction also takes it out of its menus and tool bars.
    delete found->second.data();
    Actions_.erase(found);
    command.SetBarItem(nullptr);
}

void TPluginsFrontEnd::ShowError(const std::string& text) {
    if (OnShowError) {
        OnShowError(text);
    } else {
        ShowMessageBox(text, mtError, {mbOK}, "Plug-ins");
    }
}

}  // namespace tessarine
