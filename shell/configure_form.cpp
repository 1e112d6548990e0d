/*
 * Builds a project's properties dialog, moves settings between the engine and the pages, and
 * applies an edited list of deleted links. The constructor registers the pages with AddPage,
 * builds the tree whose nodes carry page numbers, and then fills the controls, a step that needs
 * both pages and tree. Picking a node leads to ShowPage; ticking one leads to NodeChanged, which
 * passes the state on to the page. Loading_ tells changes made by LoadFromEngine from the user's.
 * accept checks the start URLs before WriteToEngine stores the pages, while the deleted-links text
 * travels separately through DeletedLines and ApplyDeletedLinks.
 */
#include "shell/configure_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "engine/download.h"
#include "foundation/url_functions.h"
#include "shell/configure_pages.h"
#include "shell/header_band.h"
#include "shell/help.h"
#include "shell/message_dialog.h"
#include "shell/url_list_editor.h"

namespace tessarine {
namespace {

// Holds the node's TPage as an int. Custom roles start at Qt::UserRole because Qt uses lower ones
// itself, among them the text, font and check state also set on these items.
constexpr int kPageRole = Qt::UserRole;
constexpr int kSwitchRole = Qt::UserRole + 1;  // the node's check mark is its page's switch

struct TPageHeader {
    TConfigureForm::TPage Page;
    const char* Title;
    const char* Description;
};

// There is no entry for cpDeletedLinks: Pages() appends that page by hand, and ShowPage finds no
// match for it and leaves the previous header standing.
constexpr TPageHeader kHeaders[] = {
    {TConfigureForm::cpGeneral, "Project - General", "Project name, start Urls and level"},
    {TConfigureForm::cpSystem, "Project - Threading and resources", "Tune Tessarine to use properly system resources"},
    {TConfigureForm::cpArchive, "File filters - Archive", "Configure download of archive file types"},
    {TConfigureForm::cpAudio, "File filters - Audio", "Configure download of audio file types"},
    {TConfigureForm::cpImages, "File filters - Images", "Configure download of images file types"},
    {TConfigureForm::cpText, "File filters - Text", "Configure download of text file types"},
    {TConfigureForm::cpVideo, "File filters - Video", "Configure download of video file types"},
    {TConfigureForm::cpTags, "Tags sensibility", "Inner file tags sensibilty"},
    {TConfigureForm::cpServerFilters, "URL filters - Server filters", "Server name filters"},
    {TConfigureForm::cpFolderFilters, "URL filters - Folder filters", "Folder name filters"},
    {TConfigureForm::cpFileFilters, "URL filters - File filters", "File name filters"},
    {TConfigureForm::cpLinkTranslation, "Advanced - Links translation", "Links translation"},
    {TConfigureForm::cpPasswords, "Advanced - Password", "HTTP(s), FTP passwords and servers"},
    {TConfigureForm::cpSecurity, "Project - Save and security", "Configure password protection and autosave options"},
};

struct TNodeEntry {
    const char* Caption;
    // Nodes may share a page: "Project" and "General" both open cpGeneral.
    TConfigureForm::TPage Page;
    // A false entry becomes a child of the nearest true entry above it, so the first entry of
    // kNodes must be true.
    bool TopLevel;
};

// The page tree in its order: each top-level node followed by its children.
constexpr TNodeEntry kNodes[] = {
    {"Project", TConfigureForm::cpGeneral, true},
    {"General", TConfigureForm::cpGeneral, false},
    {"Threading & Resources", TConfigureForm::cpSystem, false},
    {"Save & Security", TConfigureForm::cpSecurity, false},
    {"File Filters", TConfigureForm::cpArchive, true},
    {"Archive", TConfigureForm::cpArchive, false},
    {"Audio", TConfigureForm::cpAudio, false},
    {"Images", TConfigureForm::cpImages, false},
    {"Text", TConfigureForm::cpText, false},
    {"Video", TConfigureForm::cpVideo, false},
    {"Tags Sensibility", TConfigureForm::cpTags, true},
    {"Url Filters", TConfigureForm::cpDeletedLinks, true},
    {"Server Filters", TConfigureForm::cpServerFilters, false},
    {"Folder Filters", TConfigureForm::cpFolderFilters, false},
    {"File Filters", TConfigureForm::cpFileFilters, false},
    {"Advanced", TConfigureForm::cpLinkTranslation, true},
    {"Link Translation", TConfigureForm::cpLinkTranslation, false},
    {"Passwords", TConfigureForm::cpPasswords, false},
};

// Every node of the tree, parents before their children.
std::vector<QTreeWidgetItem*> AllNodes(const QTreeWidget& tree) {
    // Two levels are enough because BuildTree hangs children on top-level items only; a deeper
    // node would be missed here, and so by ShowPage and LoadFromEngine.
    std::vector<QTreeWidgetItem*> nodes;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree.topLevelItem(i);
        nodes.push_back(top);
        for (int j = 0; j < top->childCount(); ++j) nodes.push_back(top->child(j));
    }
    return nodes;
}

// Whether a child node carries its page's switch as a check mark.
bool HasCheckMark(const TNodeEntry& node) {
    // The range test needs the five file categories to stay consecutive in TPage (2 to 6).
    // Top-level nodes are ruled out first, since "File Filters" and "Advanced" share a page with a
    // child that has the check mark.
    return !node.TopLevel && ((node.Page >= TConfigureForm::cpArchive && node.Page <= TConfigureForm::cpVideo) ||
                              node.Page == TConfigureForm::cpLinkTranslation ||
                              node.Page == TConfigureForm::cpPasswords);
}

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Its order is that of kHeaders, with the deleted links last.
const std::vector<TConfigureForm::TPage>& TConfigureForm::Pages() {
    static const std::vector<TPage> pages = [] {
        std::vector<TPage> all;
        for (const TPageHeader& header : kHeaders) all.push_back(header.Page);
        all.push_back(cpDeletedLinks);
        return all;
    }();
    return pages;
}

TConfigureForm::TConfigureForm(TOvelDownload& engine, QWidget* parent)
    : QDialog(parent),
      Engine_(engine),
      Header_(new THeaderBand(QString(), QString(), this)),
      Tree_(new QTreeWidget(this)),
      Stack_(new QStackedWidget(this)),
      Ok_(new QPushButton(QStringLiteral("&OK"), this)) {
    setObjectName(QStringLiteral("TConfigureForm"));
    setWindowTitle(QStringLiteral("Properties"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(Header_);

    AddPage(cpGeneral, new TGeneralPage(Stack_));
    AddPage(cpSystem, new TSystemPage(Stack_));
    for (TPage page : {cpArchive, cpAudio, cpImages, cpText, cpVideo}) {
        // The category is the page's distance from cpArchive: cpAudio gives 3 - 2 = 1. Renumbering
        // these pages or the values of TFileCategory would pair a page with the wrong file type.
        AddPage(page, new TFileCategoryPage(static_cast<TFileCategory>(page - cpArchive), Stack_));
    }
    AddPage(cpTags, new TTagsPage(Stack_));
    AddPage(cpServerFilters, new TServerFiltersPage(Stack_));
    AddPage(cpFolderFilters, new TFolderFiltersPage(Stack_));
    AddPage(cpFileFilters, new TFileFiltersPage(Stack_));
    AddPage(cpLinkTranslation, new TLinkTranslationPage(Stack_));
    AddPage(cpPasswords, new TPasswordsPage(Stack_));
    AddPage(cpSecurity, new TSecurityPage(Stack_));
    AddPage(cpDeletedLinks, BuildDeletedPage());
    General().Editor().setObjectName(QStringLiteral("startUrls"));

    BuildTree();
    auto* body = new QHBoxLayout;
    body->setContentsMargins(8, 8, 8, 0);
    body->addWidget(Tree_);
    body->addWidget(Stack_, 1);
    layout->addLayout(body, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 8, 0);
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    RegisterHelpPage(*this, htProjectProperties, help);
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(Ok_);
    buttons->addWidget(cancel);
    Ok_->setDefault(true);
    // QDialog makes its push buttons auto-default, so a focused Cancel or Help would take over the
    // Enter key from OK without these two calls.
    cancel->setAutoDefault(false);
    help->setAutoDefault(false);
    layout->addLayout(buttons);
    connect(Ok_, &QPushButton::clicked, this, &TConfigureForm::accept);
    connect(cancel, &QPushButton::clicked, this, &TConfigureForm::reject);

    // Must follow the AddPage calls and BuildTree: it fills the registered pages and then sets the
    // check marks of the existing nodes.
    LoadFromEngine();
    ShowPage(cpGeneral);
    resize(820, 600);
}

// Registers the widget under its page number. Pages derived from TSettingsPage also join
// SettingsPages_, the list that loading and storing go through; the deleted-links page is a plain
// QWidget and so stays out of both.
void TConfigureForm::AddPage(TPage page, QWidget* widget) {
    if (widget->layout() != nullptr) widget->layout()->setContentsMargins(4, 0, 0, 0);
    Stack_->addWidget(widget);
    Pages_[page] = widget;
    if (auto* settings = qobject_cast<TSettingsPage*>(widget)) SettingsPages_.push_back(settings);
}

void TConfigureForm::BuildTree() {
    Tree_->setHeaderHidden(true);
    Tree_->setRootIsDecorated(false);
    Tree_->setItemsExpandable(false);
    Tree_->setFixedWidth(190);
    // Tracks the latest top-level item. A child created while this is still null would belong to
    // no tree.
    QTreeWidgetItem* parent = nullptr;
    for (const TNodeEntry& node : kNodes) {
        auto* item = node.TopLevel ? new QTreeWidgetItem(Tree_) : new QTreeWidgetItem(parent);
        item->setText(0, QString::fromLatin1(node.Caption));
        item->setData(0, kPageRole, static_cast<int>(node.Page));
        if (node.TopLevel) {
            QFont bold = item->font(0);
            bold.setBold(true);
            item->setFont(0, bold);
            parent = item;
        }
        // A new QTreeWidgetItem is user-checkable by default, so the flag is cleared first and
        // given back to the nodes that act as switches.
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        if (HasCheckMark(node)) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setData(0, kSwitchRole, true);
            item->setCheckState(0, Qt::Checked);
        }
    }
    Tree_->expandAll();
    connect(Tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr) ShowPage(static_cast<TPage>(item->data(0, kPageRole).toInt()));
    });
    // Connected after the nodes are filled, so that setting their texts, fonts and check marks
    // above does not reach NodeChanged.
    connect(Tree_, &QTreeWidget::itemChanged, this, &TConfigureForm::NodeChanged);
}

QWidget* TConfigureForm::BuildDeletedPage() {
    auto* page = new QWidget(Stack_);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Skip the following URLs while downloading"), page));
    Deleted_ = new QPlainTextEdit(page);
    Deleted_->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(Deleted_, 1);
    connect(Deleted_, &QPlainTextEdit::textChanged, this, [this]() {
        // Filling the editor in LoadFromEngine also emits textChanged; the guard keeps that from
        // counting as an edit. Once set, the flag stays set, even if the user types the old text
        // back.
        if (!Loading_) DeletedChanged_ = true;
    });
    return page;
}

void TConfigureForm::NodeChanged(QTreeWidgetItem* item) {
    // itemChanged fires for any data of an item, so nodes without the switch role are dropped
    // here. During loading the page is the source of the state, and writing it back would be a
    // loop.
    if (Loading_ || !item->data(0, kSwitchRole).toBool()) return;
    auto* page = qobject_cast<TSettingsPage*>(Pages_.at(static_cast<TPage>(item->data(0, kPageRole).toInt())));
    if (page != nullptr) page->SetSwitch(item->checkState(0) == Qt::Checked);
}

// Shows the page, its header and a matching tree node. The page must have been registered by
// AddPage, as at() throws for an unknown number.
void TConfigureForm::ShowPage(TPage page) {
    Stack_->setCurrentWidget(Pages_.at(page));
    for (const TPageHeader& header : kHeaders) {
        if (header.Page != page) continue;
        Header_->SetTexts(QString::fromLatin1(header.Title), QString::fromLatin1(header.Description));
    }
    QTreeWidgetItem* current = Tree_->currentItem();
    // A current node that already stands for this page is kept. Otherwise a click on "General"
    // would jump to "Project", the first node with cpGeneral.
    if (current == nullptr || current->data(0, kPageRole).toInt() != page) {
        for (QTreeWidgetItem* node : AllNodes(*Tree_)) {
            if (node->data(0, kPageRole).toInt() == page) {
                // Without the block, setCurrentItem would emit currentItemChanged and call
                // ShowPage again from inside itself.
                QSignalBlocker block(Tree_);
                Tree_->setCurrentItem(node);
                break;
            }
        }
    }
}

TConfigureForm::TPage TConfigureForm::CurrentPage() const {
    for (const auto& [page, widget] : Pages_) {
        if (widget == Stack_->currentWidget()) return page;
    }
    return cpGeneral;
}

QString TConfigureForm::HeaderTitle() const { return Header_->Heading(); }

QTreeWidgetItem* TConfigureForm::Node(const QString& caption) const {
    const QList<QTreeWidgetItem*> found = Tree_->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.back();
}

template <class Page>
static Page& PageAs(const std::map<TConfigureForm::TPage, QWidget*>& pages, TConfigureForm::TPage page) {
    // The cast is unchecked: Page must be the class that the constructor registered under this
    // number. For Category() that means a page from cpArchive to cpVideo.
    return *static_cast<Page*>(pages.at(page));
}

TGeneralPage& TConfigureForm::General() const { return PageAs<TGeneralPage>(Pages_, cpGeneral); }
TSystemPage& TConfigureForm::System() const { return PageAs<TSystemPage>(Pages_, cpSystem); }
TSecurityPage& TConfigureForm::Security() const { return PageAs<TSecurityPage>(Pages_, cpSecurity); }
TFileCategoryPage& TConfigureForm::Category(TPage page) const { return PageAs<TFileCategoryPage>(Pages_, page); }
TTagsPage& TConfigureForm::Tags() const { return PageAs<TTagsPage>(Pages_, cpTags); }
TServerFiltersPage& TConfigureForm::ServerFilters() const { return PageAs<TServerFiltersPage>(Pages_, cpServerFilters); }
TFolderFiltersPage& TConfigureForm::FolderFilters() const { return PageAs<TFolderFiltersPage>(Pages_, cpFolderFilters); }
TFileFiltersPage& TConfigureForm::FileFilters() const { return PageAs<TFileFiltersPage>(Pages_, cpFileFilters); }
TLinkTranslationPage& TConfigureForm::LinkTranslation() const {
    return PageAs<TLinkTranslationPage>(Pages_, cpLinkTranslation);
}
TPasswordsPage& TConfigureForm::Passwords() const { return PageAs<TPasswordsPage>(Pages_, cpPasswords); }

void TConfigureForm::LoadFromEngine() {
    Loading_ = true;
    const std::unique_ptr<TProjectSettings> settings = Engine_.SettingsCopy();
    // Pages load before the nodes are visited, because each check mark is read from its page's
    // Switch().
    for (TSettingsPage* page : SettingsPages_) page->Load(*settings);
    for (QTreeWidgetItem* node : AllNodes(*Tree_)) {
        if (!node->data(0, kSwitchRole).toBool()) continue;
        auto* page = qobject_cast<TSettingsPage*>(Pages_.at(static_cast<TPage>(node->data(0, kPageRole).toInt())));
        if (page != nullptr) node->setCheckState(0, page->Switch() ? Qt::Checked : Qt::Unchecked);
    }
    QStringList deleted;
    for (const std::string& url : Engine_.Reserved().TextList(tlkURL)) deleted << QString::fromStdString(url);
    Deleted_->setPlainText(deleted.join(QLatin1Char('\n')));
    Loading_ = false;
}

std::vector<std::string> TConfigureForm::DeletedLines() const {
    std::vector<std::string> lines;
    // Empty lines are kept, so an empty editor yields one empty string; ApplyDeletedLinks drops
    // such lines.
    for (const QString& line : Deleted_->toPlainText().split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
    return lines;
}

void TConfigureForm::WriteToEngine() {
    // Prepare runs on every page before the engine is asked to change anything. Store then sees
    // the pages as const, so whatever a page must alter in itself belongs in Prepare.
    for (TSettingsPage* page : SettingsPages_) page->Prepare();
    Engine_.ChangeSettings([this](TProjectSettings& settings) {
        for (const TSettingsPage* page : SettingsPages_) page->Store(settings);
    });
}

void TConfigureForm::accept() {
    // Comes before Validate, so that what it adds to the list is checked and stored as well.
    General().Editor().AddPendingText();
    if (!General().Editor().Validate()) {
        // Brings up the page with the faulty list before the message. Returning without
        // QDialog::accept leaves the dialog open and the engine untouched.
        ShowPage(cpGeneral);
        ShowMessageBox("You have entered an invalid starl url. Please go back and make the necessary changes.",
                       mtError, {mbOK}, "Invalid Start URL(s)");
        return;
    }
    WriteToEngine();
    QDialog::accept();
}

// Compares the wanted URLs with the listed ones. With old and kept listed, and kept and new typed,
// kept cancels out, old is released and new is deleted.
void ApplyDeletedLinks(TOvelDownload& engine, const std::vector<std::string>& lines) {
    std::set<std::string> wanted;
    for (const std::string& line : lines) {
        const QString text = QString::fromStdString(line).trimmed();
        // Empty lines and a scheme without an address name nothing.
        if (text.isEmpty() || text.endsWith(QLatin1String("://"))) continue;
        // Listed URLs are matched as exact strings, so a typed line has to be normalized first.
        // The set also merges lines that normalize to the same URL.
        wanted.insert(NormalizeURL(text.toStdString()));
    }
    const std::vector<std::string> listed = engine.Reserved().TextList(tlkURL);
    std::vector<std::string> released;
    for (const std::string& url : listed) {
        // erase does two jobs: a result of 0 means the user removed this URL from the text, while
        // a hit takes it out of wanted, which ends up holding just the additions.
        if (wanted.erase(url) == 0) released.push_back(url);
    }
    if (!released.empty()) engine.RemoveLinks(released, {kStatusReserved});
    if (!wanted.empty()) engine.DeleteLinks({wanted.begin(), wanted.end()});
}

}  // namespace tessarine
