/*
 * Shows the libraries of the manager's last loading round as a check list and turns clicks into
 * calls on the manager. Refresh builds the rows and stores each library's path in its row; that
 * path is the link back to the manager, both when a check box changes and when SelectedHooks looks
 * for the handlers behind the buttons. A changed check box makes the manager load the plug-ins
 * again, and a queued Refresh then replaces the rows. Hook sets are looked up anew at each use,
 * because a reload replaces them.
 */
#include "plugins/plugins_settings_page.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace tessarine {
namespace {

// The full path sits in column 0, since the visible text is the bare file name, which libraries in
// two folders can share.
constexpr int kFileRole = Qt::UserRole;

// A failed library leaves the switch and gets its Message. Without a default label, a compiler
// that checks enum switches can point out a state added later.
QString StateText(const TPluginFile& file) {
    switch (file.State) {
        case pfsLoaded: return QString::fromStdString(file.Description);
        case pfsDisabled: return QStringLiteral("Switched off");
        case pfsDeclined: return QStringLiteral("Not loaded: the plug-in declined (or is loaded already)");
        case pfsFailed: break;
    }
    return QString::fromStdString(file.Message);
}

}  // namespace

TPluginsSettingsPage::TPluginsSettingsPage(TOvelPluginsManager& manager, QWidget* parent)
    : QWidget(parent), Manager_(manager) {
    setObjectName(QStringLiteral("PluginsPage"));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("&Plug-ins (a check mark loads the plug-in):"), this);
    caption->setObjectName(QStringLiteral("pluginsLabel"));
    layout->addWidget(caption);
    List_ = new QTreeWidget(this);
    List_->setObjectName(QStringLiteral("pluginsList"));
    List_->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Description")});
    List_->setRootIsDecorated(false);
    List_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    List_->header()->setStretchLastSection(true);
    caption->setBuddy(List_);
    layout->addWidget(List_, 1);
    Folders_ = new QLabel(this);
    Folders_->setObjectName(QStringLiteral("pluginFoldersLabel"));
    Folders_->setWordWrap(true);
    Folders_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(Folders_);

    auto* buttons = new QHBoxLayout;
    Configure_ = new QPushButton(QStringLiteral("&Configure.."), this);
    Configure_->setObjectName(QStringLiteral("configureButton"));
    About_ = new QPushButton(QStringLiteral("&About.."), this);
    About_->setObjectName(QStringLiteral("aboutButton"));
    Uninstall_ = new QPushButton(QStringLiteral("&Uninstall.."), this);
    Uninstall_->setObjectName(QStringLiteral("uninstallButton"));
    Uninstall_->setEnabled(false);
    buttons->addWidget(Configure_);
    buttons->addWidget(About_);
    buttons->addStretch(1);
    buttons->addWidget(Uninstall_);
    layout->addLayout(buttons);

    connect(List_, &QTreeWidget::currentItemChanged, this, [this]() { UpdateButtons(); });
    // Refresh raises this signal too, with the texts, tooltips and check marks it sets. Without
    // Filling_, filling the list would call SetEnabled and so reload the plug-ins row by row.
    connect(List_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (Filling_ || column != 0) return;
        // Refresh is queued, not called, because clearing the list deletes the item whose signal
        // is still being delivered.
        Manager_.SetEnabled(item->data(0, kFileRole).toString().toStdString(), item->checkState(0) == Qt::Checked);
        // Reloading changed the list: show what became of it.
        QMetaObject::invokeMethod(this, [this]() { Refresh(); }, Qt::QueuedConnection);
    });
    connect(Configure_, &QPushButton::clicked, this, [this]() {
        if (const TOptionsPluginHooks* hooks = SelectedHooks(); hooks != nullptr && hooks->Configure) hooks->Configure();
    });
    connect(About_, &QPushButton::clicked, this, [this]() {
        if (const TOptionsPluginHooks* hooks = SelectedHooks(); hooks != nullptr && hooks->ShowAbout) hooks->ShowAbout();
    });
    Refresh();
}

void TPluginsSettingsPage::Refresh() {
    Filling_ = true;
    // Read before clear(), which deletes the item; the path finds the same library again among the
    // new rows.
    const QString current = List_->currentItem() != nullptr ? List_->currentItem()->data(0, kFileRole).toString() : QString();
    List_->clear();
    for (const TPluginFile& file : Manager_.Files()) {
        auto* item = new QTreeWidgetItem(List_);
        const QString path = QString::fromStdString(file.FileName);
        item->setText(0, QString::fromStdString(std::filesystem::path(file.FileName).filename().string()));
        item->setToolTip(0, path);
        item->setText(1, StateText(file));
        item->setToolTip(1, item->text(1));
        item->setData(0, kFileRole, path);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The mark mirrors the user's switch, not the result: a failed or declined library stays
        // checked.
        item->setCheckState(0, file.State == pfsDisabled ? Qt::Unchecked : Qt::Checked);
        // Selecting comes after setData, as it runs UpdateButtons, which looks the plug-in up by
        // that path.
        if (path == current) List_->setCurrentItem(item);
    }
    if (List_->currentItem() == nullptr && List_->topLevelItemCount() > 0) List_->setCurrentItem(List_->topLevelItem(0));
    QStringList folders;
    for (const std::string& folder : Manager_.PluginFolders) folders << QString::fromStdString(folder);
    Folders_->setText(QStringLiteral("Plug-ins are loaded from: ") + folders.join(QStringLiteral(", ")));
    Filling_ = false;
    UpdateButtons();
}

// Matches by path because rows and loader indices differ: if row 0 is switched off and row 1
// failed, the plug-in in row 2 is loader index 0.
const TOptionsPluginHooks* TPluginsSettingsPage::SelectedHooks() const {
    const QTreeWidgetItem* item = List_->currentItem();
    if (item == nullptr) return nullptr;
    const std::string file = item->data(0, kFileRole).toString().toStdString();
    for (int i = 0; i < Manager_.Count(); ++i) {
        if (Manager_.Loader().Info(i).FileName() != file) continue;
        return Manager_.HooksOf(i);
    }
    return nullptr;
}

void TPluginsSettingsPage::UpdateButtons() {
    const TOptionsPluginHooks* hooks = SelectedHooks();
    Configure_->setEnabled(hooks != nullptr && static_cast<bool>(hooks->Configure));
    About_->setEnabled(hooks != nullptr && static_cast<bool>(hooks->ShowAbout));
}

TPluginsDialog::TPluginsDialog(TOvelPluginsManager& manager, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("PluginsDialog"));
    setWindowTitle(QStringLiteral("Plug-ins"));
    auto* layout = new QVBoxLayout(this);
    Page_ = new TPluginsSettingsPage(manager, this);
    layout->addWidget(Page_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(720, 380);
}

}  // namespace tessarine
