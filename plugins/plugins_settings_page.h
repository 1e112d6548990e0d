// The plug-ins' page of the settings: every plug-in library of the last
// loading round with a check box that switches it on or off (at once, the
// choice kept in the options), its description or why it is not loaded,
// and the buttons "&Configure.." and "&About.." of the selected plug-in
// (enabled when it has such a handler; errors the plug-in raises there are
// swallowed) and "&Uninstall.." (always disabled: a plug-in is removed by
// taking its file out of the plug-in folder).
//
// TPluginsDialog hosts the page on its own until a settings dialog does.
//
// Ownership: the manager outlives the page.
// Threads: the GUI thread only.
#pragma once

#include <QDialog>
#include <QWidget>

#include "plugins/plugins_manager.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tessarine {

class TPluginsSettingsPage final : public QWidget {
    Q_OBJECT
public:
    TPluginsSettingsPage(TOvelPluginsManager& manager, QWidget* parent = nullptr);

    // Fills the list from the manager again.
    void Refresh();

    QTreeWidget* List() const { return List_; }
    QPushButton* ConfigureButton() const { return Configure_; }
    QPushButton* AboutButton() const { return About_; }
    QPushButton* UninstallButton() const { return Uninstall_; }

private:
    // The hooks of the selected row's loaded plug-in; null when none.
    const TOptionsPluginHooks* SelectedHooks() const;
    void UpdateButtons();

    TOvelPluginsManager& Manager_;
    QTreeWidget* List_;
    QLabel* Folders_;
    QPushButton* Configure_;
    QPushButton* About_;
    QPushButton* Uninstall_;
    bool Filling_ = false;
};

class TPluginsDialog final : public QDialog {
    Q_OBJECT
public:
    TPluginsDialog(TOvelPluginsManager& manager, QWidget* parent = nullptr);
    TPluginsSettingsPage& Page() const { return *Page_; }

private:
    TPluginsSettingsPage* Page_;
};

}  // namespace tessarine
