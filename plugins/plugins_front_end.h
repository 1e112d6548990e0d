// The plug-ins in the main window: every plug-in command becomes an action
// in the menu and tool bar its type names (File, Edit, Tools for "View"
// commands, Download, Export for both export kinds, Help, Plugins), a click
// runs it, its enabled state follows the main window's tab synchronisation,
// "Manage Plug-ins..." ends the Plugins menu (the plug-ins' settings page in
// a dialog of its own), and the manager's errors reach the user through the message dialog (the
// errors of one loading round together, in one message).
//
// It also owns the automation object the plug-ins receive as their Host.
//
// Ownership: the actions belong to the main window and are taken away when
// their plug-in is unloaded or the front end goes. The manager and the main
// window outlive the front end. Threads: the GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugins/plugin_host_views.h"
#include "plugins/plugins_manager.h"

class QAction;
class QMenu;
class QToolBar;

namespace tessarine {

class TMainForm;

class TPluginsFrontEnd final : public QObject {
    Q_OBJECT
public:
    TPluginsFrontEnd(TOvelPluginsManager& manager, TMainForm& main, TOvelOptions& options);
    ~TPluginsFrontEnd() override;

    TPluginAutomation& Automation() { return Automation_; }
    // The action made for a command; null when it has none.
    QAction* ActionOf(const plugin::TOvelPluginCommand& command) const;
    // Where a command of that type goes.
    QMenu* MenuFor(plugin::TOvelPluginCommandType type) const;
    QToolBar* ToolbarFor(plugin::TOvelPluginCommandType type);

    // When set, errors go here instead of the message dialog (tests).
    std::function<void(const std::string& text)> OnShowError;

private:
    void Place(plugin::TOvelPluginCommand& command);
    void Remove(plugin::TOvelPluginCommand& command);
    void ShowError(const std::string& text);

    TOvelPluginsManager& Manager_;
    TMainForm& Main_;
    TPluginAutomation Automation_;
    std::map<const plugin::TOvelPluginCommand*, QPointer<QAction>> Actions_;
    // The end of the Plugins menu: a separator and "Manage Plug-ins...".
    QPointer<QAction> Separator_;
    QPointer<QAction> Manage_;
    std::vector<std::string> LoadErrors_;
};

}  // namespace tessarine
