/*
 * Runs a step-by-step export dialog whose pages sit in a stacked widget and whose answers
 * configure one deploy manager. LeaveForward checks a page, stores its answers and names the next
 * page; Show switches the page and the buttons, then Enter fills the page or starts its job, so
 * arriving at a working page is what launches the work. Link lists are written on the form's own
 * thread and larger exports by the manager, with progress posted to the main loop, while e-mails
 * and templates are saved during the step to the finish page. Both long jobs report their end to a
 * method that shows the finish page.
 */
#include "shell/export_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "export/outside_programs.h"
#include "export/text_exports.h"
#include "foundation/ascii_text.h"
#include "shell/core_dialogs.h"
#include "shell/default_page_form.h"
#include "shell/message_dialog.h"
#include "shell/site_tree_model.h"
#include "shell/tree_stream.h"

namespace tessarine {
namespace {

// Indexed directly by TExportPage, so the texts must stay in the order of the enum. The first is
// blank because Show hides the title panel on the welcome page.
constexpr const char* kPageTitles[kExportPageCount] = {
    "",
    "Select what do you want to export.",
    "Select project Objects that you want to export.",
    "Select the links that you want to export.",
    "Where do you want to save the results?",
    "Please wait while the links are being processed.",
    "Check the addresses that you want to export.",
    "Where do you want to save the selected emails.",
    "What file types do you want to export?",
    "Where do you want to save selected pages?",
    "The wizard is now completing the job.",
    "Choose destination type.",
    "Select where do you want to save.",
    "The wizard is now completing the job.",
    "Select the template name.",
    "Tessarine has finished your request.",
};

// The page-8 boxes in screen order and the kinds they stand for.
constexpr TOvelDeployFileKind kFileKindOfBox[5] = {edfkVideo, edfkArchive, edfkAudio, edfkImages, edfkText};
// The page-11 targets in screen order.
constexpr TOvelStorageType kTargetOfChoice[4] = {estEbook, estFolder, estZip, estExe};

QLabel* WrappedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// Compares the tail without regard to ASCII case. The size test comes first because the
// subtraction is unsigned and would wrap for a text shorter than the ending. For "Site.TSW" and
// ".tsw" the tail starts at 8 - 4 = 4, giving ".TSW", which matches.
bool EndsWithNoCase(const std::string& text, std::string_view end) {
    return text.size() >= end.size() && AsciiLowerCase(text.substr(text.size() - end.size())) == AsciiLowerCase(end);
}

void Warn(const std::string& text, const std::string& caption, TMsgDlgType type = mtWarning) {
    ShowMessageBox(text, type, {mbOK}, caption);
}

}  // namespace

// Maps the mode the caller asked for to the page the wizard opens on. The four single-target modes
// share the destination page, since ChosenTarget takes the target from the mode and the choice
// page can be skipped. A mode without a case of its own starts at the welcome page.
TExportPage FirstExportPage(int mode) {
    switch (mode) {
        case exmLinks: return epLinkLists;
        case exmEmails: return epEmails;
        case exmPages: return epFileKinds;
        case exmEbook:
        case exmFolder:
        case exmZip:
        case exmExe: return epDestination;
        case exmTemplate: return epTemplate;
        default: return epWelcome;
    }
}

// Sets up the manager and its hooks before the pages, because building the target page already
// ticks a radio button whose handler calls the manager. The first page is shown last, since
// entering it may fill widgets that all have to exist by then.
TExportForm::TExportForm(TExportServices services, int mode, QWidget* parent)
    : QDialog(parent),
      Services_(services),
      Mode_(mode),
      Manager_(std::make_unique<TOvelDeployManager>(*services.Loop)),
      Pages_(new QStackedWidget(this)),
      Title_(new QLabel(this)),
      TitlePanel_(new QWidget(this)),
      Back_(new QPushButton(QStringLiteral("< &Back"), this)),
      Next_(new QPushButton(QStringLiteral("&Next >"), this)),
      Cancel_(new QPushButton(QStringLiteral("&Cancel"), this)),
      Finish_(new QPushButton(QStringLiteral("&Finish"), this)) {
    setObjectName(QStringLiteral("TExportForm"));
    setWindowTitle(QStringLiteral("Export"));
    // Asks for a title bar without a close button. A close request can still arrive in other ways,
    // which closeEvent handles.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    Manager_->SetOvelDownload(Services_.Project);
    Manager_->SetBookmarks(Services_.Bookmarks);
    TOvelHTMLCompiler compiler;
    if (Services_.Options != nullptr) compiler = Services_.Options->HTMLCompiler();
    // A help compiler set in the options wins; the default is looked up when there are no options
    // or the configured file name is empty.
    if (compiler.FileName.empty()) compiler.FileName = DefaultHelpCompiler();
    Manager_->SetHTMLCompiler(compiler);
    BindManager();

    QFont bold = Title_->font();
    bold.setBold(true);
    Title_->setFont(bold);
    Title_->setObjectName(QStringLiteral("exportTitle"));
    auto* titleLayout = new QVBoxLayout(TitlePanel_);
    titleLayout->addWidget(Title_);
    TitlePanel_->setAutoFillBackground(true);
    TitlePanel_->setBackgroundRole(QPalette::Base);

    // The position here becomes the stack index that Page() casts back to TExportPage, so a page
    // added, dropped or moved must change in the enum and in kPageTitles too. Braced initializers
    // are evaluated from left to right, and each builder also fills the member pointers for its
    // widgets.
    QWidget* pages[kExportPageCount] = {
        BuildWelcome(),
        BuildWhat(),
        BuildObjects(),
        BuildLinkLists(),
        BuildFilePage(LinkFile_, "Text Files|*.txt"),
        BuildProgressPage(LinksBar_, LinksStatus_, LinksFile_),
        BuildEmails(),
        BuildFilePage(EmailFile_, "Text Files|*.txt"),
        BuildFileKinds(),
        BuildPagesFolder(),
        new QWidget(this),  // the pages are written on the deploy page
        BuildTarget(),
        BuildDestination(),
        BuildProgressPage(DeployBar_, DeployStatus_, DeployFile_),
        BuildTemplate(),
        BuildFinish(),
    };
    for (QWidget* page : pages) Pages_->addWidget(page);
    // LinkFile_ and EmailFile_ are assigned inside BuildFilePage through its reference parameter,
    // so the default names can be set only after the page array is built.
    LinkFile_->setText(QString::fromStdString(DownloadFolderFile("links.txt")));
    EmailFile_->setText(QString::fromStdString(DownloadFolderFile("emails.txt")));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {Back_, Next_, Finish_, Cancel_}) buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TitlePanel_);
    layout->addWidget(Pages_, 1);
    layout->addLayout(buttons);
    resize(620, 460);

    connect(Back_, &QPushButton::clicked, this, &TExportForm::Back);
    connect(Next_, &QPushButton::clicked, this, &TExportForm::Next);
    connect(Cancel_, &QPushButton::clicked, this, &TExportForm::CancelPressed);
    // The open box counts only when it is visible: it starts out ticked, so after an export that
    // hides it the tick alone would still open a destination.
    connect(Finish_, &QPushButton::clicked, this, [this]() {
        if (OpenBox_->isVisible() && OpenBox_->isChecked()) Manager_->CurrentStorage().OpenDestination();
        accept();
    });
    Next_->setDefault(true);
    Show(FirstExportPage(Mode_));
}

// The order matters. The stop flag lets the writer finish early, the join keeps it from using
// members that are about to go (destroying a joinable std::thread would end the program), and
// dropping Alive_ turns updates still queued in the main loop into no-ops.
TExportForm::~TExportForm() {
    StopLinks_ = true;
    if (LinkWriter_.joinable()) LinkWriter_.join();
    Alive_.reset();
}

// Relies on the pages having been added to the stack in enum order.
TExportPage TExportForm::Page() const { return static_cast<TExportPage>(Pages_->currentIndex()); }

// True while either kind of background work runs: the form's own link writer or the manager's
// deploy. closeEvent uses it to decide whether the dialog may close now.
bool TExportForm::Busy() const { return LinksWriting_.load() || !Manager_->Idle(); }

// Builds a default file name in the download folder and adds a slash only when one is needed:
// "/data/dl" and "links.txt" give "/data/dl/links.txt". Without options or a configured folder the
// bare name is returned, which is a relative path.
std::string TExportForm::DownloadFolderFile(const char* name) const {
    std::string folder =
        Services_.Options != nullptr ? Services_.Options->Directories().DownDirectory() : std::string();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + name;
}

// ---------------------------------------------------------------- pages

QWidget* TExportForm::BuildWelcome() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* heading = new QLabel(QStringLiteral("Welcome to the Tessarine Export Wizard"), page);
    QFont big = heading->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    heading->setFont(big);
    layout->addWidget(heading);
    layout->addWidget(WrappedLabel(
        QStringLiteral("This wizard exports the project: its link lists or e-mail addresses to a text file, its "
                       "pages and media files to a folder, the whole project (or the pages of its bookmarks) to "
                       "a folder, a ZIP archive, an e-book or a compiled HTML Help file, or its settings as a "
                       "template.\n\nClick Next to continue."),
        page));
    layout->addStretch(1);
    return page;
}

QWidget* TExportForm::BuildWhat() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    const char* texts[] = {"Entire project", "Selected project objects", "Bookmarks", "Settings (Template)"};
    // The index of each button carries its meaning: LeaveForward tests positions 0, 1 and 2 and
    // treats whatever is left as the template choice, so texts and tests must be reordered
    // together.
    for (size_t i = 0; i < What_.size(); ++i) {
        What_[i] = new QRadioButton(QString::fromLatin1(texts[i]), page);
        layout->addWidget(What_[i]);
    }
    What_[0]->setChecked(true);
    // Bookmarks are looked at once, while the page is built; the choice stays disabled for the
    // life of the dialog if there were none at that moment.
    const bool bookmarks = Services_.Bookmarks != nullptr && !Services_.Bookmarks->Empty();
    What_[2]->setEnabled(bookmarks);
    layout->addStretch(1);
    return page;
}

QWidget* TExportForm::BuildObjects() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    const char* texts[] = {"Links", "Emails", "Pages and Media Files"};
    // LeaveForward reads these by position: 0 leads to the link lists, 1 to the e-mails, and
    // otherwise the file kinds page follows.
    for (size_t i = 0; i < Objects_.size(); ++i) {
        Objects_[i] = new QRadioButton(QString::fromLatin1(texts[i]), page);
        layout->addWidget(Objects_[i]);
    }
    Objects_[0]->setChecked(true);
    layout->addStretch(1);
    return page;
}

QWidget* TExportForm::BuildLinkLists() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    const char* texts[] = {"Ready", "Queue", "Failed", "Ignored"};
    // StartLinkWriter copies these boxes by index into the TLinkExportChoice it hands to
    // WriteLinkLists, so the order of the texts has to match the order of the lists there.
    for (size_t i = 0; i < LinkLists_.size(); ++i) {
        LinkLists_[i] = new QCheckBox(QString::fromLatin1(texts[i]), page);
        LinkLists_[i]->setChecked(true);
        layout->addWidget(LinkLists_[i]);
    }
    layout->addStretch(1);
    return page;
}

// Builds a page with a file name box and a browse button, and returns the box through the
// reference so that one builder serves both the link and the e-mail page. The browse handler keeps
// the filter as a raw pointer, so callers must pass a string that outlives the dialog, such as a
// literal.
QWidget* TExportForm::BuildFilePage(QLineEdit*& edit, const char* filter) {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("File name :"), page));
    auto* row = new QHBoxLayout;
    edit = new QLineEdit(page);
    auto* browse = new QPushButton(QStringLiteral("..."), page);
    browse->setFixedWidth(32);
    row->addWidget(edit, 1);
    row->addWidget(browse);
    layout->addLayout(row);
    layout->addStretch(1);
    // The handler captures this copy of the pointer, not the reference parameter, so it stays
    // bound to the box built here.
    QLineEdit* target = edit;
    connect(browse, &QPushButton::clicked, this, [this, target, filter]() {
        const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save As"), target->text(),
                                                          DialogFilter(filter));
        // An empty name means the file dialog was cancelled; the name entered earlier is then
        // kept.
        if (!file.isEmpty()) target->setText(file);
    });
    return page;
}

// Shared by the link writer page and the deploy page, each passing its own three members to be
// filled. The bar runs from 0 to 100, so both jobs report whole percentages.
QWidget* TExportForm::BuildProgressPage(QProgressBar*& bar, QLabel*& status, QLabel*& file) {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    status = new QLabel(page);
    file = new QLabel(page);
    // File names come from exported data; plain text keeps the label from detecting markup in a
    // name and rendering it as rich text.
    file->setTextFormat(Qt::PlainText);
    bar = new QProgressBar(page);
    bar->setRange(0, 100);
    layout->addWidget(status);
    layout->addWidget(file);
    layout->addWidget(bar);
    layout->addStretch(1);
    return page;
}

// Builds an empty list; Enter fills it the first time the page is shown. Column 0 holds both the
// tick and the address, and SaveEmails reads both from there, so the address has to stay in that
// column.
QWidget* TExportForm::BuildEmails() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    EmailRows_ = new QTreeWidget(page);
    EmailRows_->setObjectName(QStringLiteral("emailRows"));
    EmailRows_->setHeaderLabels({QStringLiteral("Address"), QStringLiteral("Level"), QStringLiteral("Page")});
    EmailRows_->setRootIsDecorated(false);
    EmailRows_->setColumnWidth(0, 220);
    EmailRows_->setColumnWidth(1, 50);
    layout->addWidget(EmailRows_, 1);
    auto* row = new QHBoxLayout;
    auto* all = new QPushButton(QStringLiteral("&Check All"), page);
    auto* none = new QPushButton(QStringLiteral("&Uncheck All"), page);
    row->addWidget(all);
    row->addWidget(none);
    row->addStretch(1);
    layout->addLayout(row);
    const auto tickAll = [this](Qt::CheckState state) {
        for (int i = 0; i < EmailRows_->topLevelItemCount(); ++i) EmailRows_->topLevelItem(i)->setCheckState(0, state);
    };
    // The helper is copied into each handler, because the local variable is gone by the time a
    // button is pressed.
    connect(all, &QPushButton::clicked, this, [tickAll]() { tickAll(Qt::Checked); });
    connect(none, &QPushButton::clicked, this, [tickAll]() { tickAll(Qt::Unchecked); });
    return page;
}

QWidget* TExportForm::BuildFileKinds() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    const char* texts[] = {"Video", "Archive", "Audio", "Images", "Text"};
    // The box at position i stands for kFileKindOfBox[i], so a new or moved text needs the same
    // change in that table.
    for (size_t i = 0; i < FileKinds_.size(); ++i) {
        FileKinds_[i] = new QCheckBox(QString::fromLatin1(texts[i]), page);
        FileKinds_[i]->setChecked(true);
        layout->addWidget(FileKinds_[i]);
    }
    layout->addStretch(1);
    return page;
}

QWidget* TExportForm::BuildPagesFolder() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Folder :"), page));
    auto* row = new QHBoxLayout;
    PagesFolder_ = new QLineEdit(page);
    auto* browse = new QPushButton(QStringLiteral("..."), page);
    browse->setFixedWidth(32);
    row->addWidget(PagesFolder_, 1);
    row->addWidget(browse);
    layout->addLayout(row);
    layout->addStretch(1);
    connect(browse, &QPushButton::clicked, this, [this]() {
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Choose destination folder"),
                                                                 PagesFolder_->text());
        if (!folder.isEmpty()) PagesFolder_->setText(folder);
    });
    return page;
}

QWidget* TExportForm::BuildTarget() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    const char* texts[] = {"Microsoft HTML Help", "Folder", "Zip file", "Ebook (exe)"};
    const char* bookmarkTexts[] = {"Create topics from bookmarks", "Generate a Favorites HTML file from bookmarks ",
                                   "Generate a Favorites HTML file from bookmarks ", "Create topics from bookmarks"};
    auto* group = new QButtonGroup(page);
    for (size_t i = 0; i < Targets_.size(); ++i) {
        Targets_[i] = new QRadioButton(QString::fromLatin1(texts[i]), page);
        group->addButton(Targets_[i]);
        TargetBookmarks_[i] = new QCheckBox(QString::fromLatin1(bookmarkTexts[i]), page);
        TargetBookmarks_[i]->setEnabled(false);
        layout->addWidget(Targets_[i]);
        auto* indented = new QHBoxLayout;
        indented->addSpacing(24);
        indented->addWidget(TargetBookmarks_[i], 1);
        layout->addLayout(indented);
        // Connected to every target button, so TargetChosen runs for the button that goes off as
        // well as the one that comes on.
        connect(Targets_[i], &QRadioButton::toggled, this, &TExportForm::TargetChosen);
        connect(TargetBookmarks_[i], &QCheckBox::toggled, this,
                [this](bool on) { Manager_->SetIncludeBookmarks(on); });
    }
    layout->addStretch(1);
    // Ticked after the loop because the signal runs TargetChosen at once, and that walks all
    // targets and their bookmark boxes. Ticking inside the loop would reach entries that are not
    // built yet.
    Targets_[1]->setChecked(true);
    return page;
}

QWidget* TExportForm::BuildDestination() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* settings = new QGroupBox(QStringLiteral("Settings"), page);
    auto* grid = new QGridLayout(settings);
    grid->addWidget(new QLabel(QStringLiteral("Destination :"), settings), 0, 0);
    Destination_ = new QLineEdit(settings);
    Destination_->setObjectName(QStringLiteral("exportDestination"));
    auto* choose = new QPushButton(QStringLiteral("..."), settings);
    choose->setFixedWidth(32);
    grid->addWidget(Destination_, 0, 1);
    grid->addWidget(choose, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Start page :"), settings), 1, 0);
    StartPage_ = new QLabel(settings);
    StartPage_->setTextFormat(Qt::PlainText);
    StartPage_->setMinimumWidth(200);
    StartPageButton_ = new QPushButton(QStringLiteral("..."), settings);
    StartPageButton_->setFixedWidth(32);
    grid->addWidget(StartPage_, 1, 1);
    grid->addWidget(StartPageButton_, 1, 2);
    grid->setColumnStretch(1, 1);
    layout->addWidget(settings);

    Protection_ = new QGroupBox(QStringLiteral("Protection"), page);
    auto* protection = new QGridLayout(Protection_);
    Protect_ = new QCheckBox(QStringLiteral("Password protection"), Protection_);
    protection->addWidget(Protect_, 0, 0, 1, 2);
    const char* labels[] = {"Password :", "Confirm password :"};
    for (size_t i = 0; i < Passwords_.size(); ++i) {
        Passwords_[i] = new QLineEdit(Protection_);
        Passwords_[i]->setEchoMode(QLineEdit::Password);
        Passwords_[i]->setEnabled(false);
        protection->addWidget(new QLabel(QString::fromLatin1(labels[i]), Protection_), static_cast<int>(i) + 1, 0);
        protection->addWidget(Passwords_[i], static_cast<int>(i) + 1, 1);
    }
    // The password boxes follow the tick but keep their text when disabled. LeaveForward therefore
    // goes by the tick, not by whether a password has been typed.
    connect(Protect_, &QCheckBox::toggled, this, [this](bool on) {
        for (QLineEdit* edit : Passwords_) edit->setEnabled(on);
    });
    layout->addWidget(Protection_);
    layout->addStretch(1);

    connect(choose, &QPushButton::clicked, this, [this]() {
        // A cancelled chooser leaves the box as it is. After a choice the box equals the manager's
        // destination, so LeaveForward has no need to hand it over again.
        if (Manager_->SelectDestination()) Destination_->setText(QString::fromStdString(Manager_->Destination()));
    });
    connect(StartPageButton_, &QPushButton::clicked, this, &TExportForm::ChooseStartPage);
    // The box also changes while another page is current, hence the page test; without it, an edit
    // made elsewhere could switch the shared Next button.
    connect(Destination_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (Page() == epDestination) Next_->setEnabled(!text.trimmed().isEmpty());
    });
    return page;
}

QWidget* TExportForm::BuildTemplate() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Template name :"), page));
    TemplateName_ = new QLineEdit(page);
    std::string name = Services_.Project->Document().DocName();
    // Strips the folder and then the project extension: "/work/Site.TSW" becomes "Site.TSW", then
    // "Site", and the box offers "Site.ttpl". With no slash, find_last_of returns npos, and npos +
    // 1 wraps to 0, so the whole name is kept.
    name = name.substr(name.find_last_of('/') + 1);
    if (EndsWithNoCase(name, ".tsw")) name.resize(name.size() - 4);
    TemplateName_->setText(QString::fromStdString(name + ".ttpl"));
    layout->addWidget(TemplateName_);
    layout->addWidget(new QLabel(QStringLiteral("Templates :"), page));
    Templates_ = new QListWidget(page);
    layout->addWidget(Templates_, 1);
    auto* remove = new QPushButton(QStringLiteral("Delete Selected Template"), page);
    layout->addWidget(remove, 0, Qt::AlignRight);
    connect(Templates_, &QListWidget::currentTextChanged, this, [this](const QString& text) {
        // Clearing the list in FillTemplates can report an empty current text; ignoring it keeps
        // the suggested or typed name in the box.
        if (!text.isEmpty()) TemplateName_->setText(text);
    });
    connect(remove, &QPushButton::clicked, this, [this]() {
        QListWidgetItem* item = Templates_->currentItem();
        if (item == nullptr || Services_.Templates == nullptr) return;
        const std::string name = item->text().toStdString();
        if (ShowMessageBox("Are you sure you want to delete \"" + name + "\" ?", mtConfirmation, {mbYes, mbNo},
                           "Delete") != mrYes) {
            return;
        }
        // The index is looked up by name only after the question has been answered, so it reflects
        // the library at that moment. A template that is gone by then gives a negative index, and
        // the list is simply refilled.
        const int index = Services_.Templates->IndexOf(name);
        if (index >= 0) Services_.Templates->Delete(index, true);
        FillTemplates();
    });
    return page;
}

QWidget* TExportForm::BuildFinish() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    FinishText_ = WrappedLabel(QString(), page);
    FinishText_->setObjectName(QStringLiteral("finishText"));
    // Ticked but explicitly hidden, so showing the finish page does not bring it up. Only
    // DeployEnded makes it visible, after a successful run whose storage supplies a caption.
    OpenBox_ = new QCheckBox(page);
    OpenBox_->setChecked(true);
    OpenBox_->hide();
    layout->addWidget(FinishText_);
    layout->addWidget(OpenBox_);
    layout->addStretch(1);
    return page;
}

// Rebuilds the list from the template library each time the page is entered and after a deletion.
// Giving the list widget to the item's constructor appends the item and makes the list its owner.
void TExportForm::FillTemplates() {
    Templates_->clear();
    if (Services_.Templates == nullptr) return;
    for (int i = 0; i < Services_.Templates->Count(); ++i) {
        auto* item = new QListWidgetItem(QString::fromStdString(Services_.Templates->Get(i).Name()), Templates_);
        try {
            item->setToolTip(QString::fromStdString(Services_.Templates->Description(i)));
        } catch (const std::exception&) {
            // A template that cannot be read shows without its description.
        }
    }
}

// ---------------------------------------------------------------- moving between pages

void TExportForm::Show(TExportPage page) {
    // The page changes first because the steps below, and the handlers they set off, ask Page()
    // for the current page. EnterDestination, for one, changes a text box whose handler acts only
    // when the destination page is current.
    Pages_->setCurrentIndex(page);
    TitlePanel_->setVisible(page != epWelcome);
    Title_->setText(QString::fromLatin1(kPageTitles[page]));
    const bool finished = page == epFinish;
    const bool running = page == epLinksWriting || page == epDeploying;
    Back_->setVisible(!finished);
    Next_->setVisible(!finished);
    Cancel_->setVisible(!finished);
    Finish_->setVisible(finished);
    // A mode that starts past the choice pages has nothing to go back to.
    const bool firstOfMode = Mode_ != exmGeneral && page == FirstExportPage(Mode_);
    // Back is off during a run, on the welcome page and on the first page of a mode. In the links
    // mode, for example, the link lists page is the start and its predecessor was never offered.
    Back_->setEnabled(!running && !firstOfMode && page != epWelcome);
    Next_->setEnabled(!running);
    // Only the button is disabled while links are written. Escape still arrives through reject()
    // and CancelPressed, where the user is asked before the writer is stopped.
    Cancel_->setEnabled(page != epLinksWriting);
    // A user who minimised the wizard while it worked learns that it is done.
    if (finished && isMinimized() && Services_.TrayBalloon) {
        Services_.TrayBalloon("Tessarine Export Wizard", "The export wizard is ready.");
    }
    // Must come last: entering a page may adjust the button states set above, as the destination
    // page does for Next, or start a job.
    Enter(page);
}

void TExportForm::Enter(TExportPage page) {
    switch (page) {
        case epEmails:
            // Collected only while the list is empty, so going back and forth keeps the user's
            // ticks. Each new row starts ticked, because an export normally takes them all unless
            // the user narrows it.
            if (EmailRows_->topLevelItemCount() == 0) {
                for (const TEmailRow& row : CollectEmails(Services_.Project->Engine())) {
                    auto* item = new QTreeWidgetItem(EmailRows_);
                    item->setText(0, QString::fromStdString(row.Address));
                    item->setText(1, QString::number(row.Level));
                    item->setText(2, QString::fromStdString(row.Page));
                    item->setCheckState(0, Qt::Checked);
                }
            }
            break;
        case epPagesFolder:
            // A folder already in the box is kept. The storage type is set before the default is
            // requested, so that the manager answers for a folder target.
            if (PagesFolder_->text().isEmpty()) {
                Manager_->SetStorageType(estFolder);
                PagesFolder_->setText(QString::fromStdString(Manager_->GetDefaultDestination()));
            }
            break;
        case epDestination: EnterDestination(); break;
        case epLinksWriting: StartLinkWriter(); break;
        case epDeploying: StartDeploy(); break;
        case epTemplate: FillTemplates(); break;
        default: break;
    }
}

void TExportForm::Next() {
    const TExportPage page = Page();
    TExportPage next = page;
    if (LeaveForward(page, next)) Show(next);
}

void TExportForm::Back() {
    if (Back_->isEnabled()) Show(PreviousOf(Page()));
}

// The route is fixed by the page and not recorded as a history, which works because each page
// listed here is reached from a single place. Pages without a case return themselves, so Back
// would not leave them.
TExportPage TExportForm::PreviousOf(TExportPage page) const {
    switch (page) {
        case epWhat: return epWelcome;
        case epObjects:
        case epTarget:
        case epTemplate: return epWhat;
        case epLinkLists:
        case epEmails:
        case epFileKinds: return epObjects;
        case epLinkFile: return epLinkLists;
        case epLinksWriting: return epLinkFile;
        case epEmailFile: return epEmails;
        case epPagesFolder: return epFileKinds;
        case epPagesWriting: return epPagesFolder;
        case epDestination: return epTarget;
        default: return page;
    }
}

// Validates the page and writes its answers to the manager. A false result keeps the wizard where
// it is, and next counts only when the result is true. Answers are stored on each forward step, so
// a user who goes back and chooses differently overwrites the earlier ones.
bool TExportForm::LeaveForward(TExportPage page, TExportPage& next) {
    switch (page) {
        case epWelcome: next = epWhat; return true;
        case epWhat:
            if (What_[1]->isChecked()) {
                Manager_->SetWorkingMode(ewmSelected);
                next = epObjects;
            } else if (What_[0]->isChecked() || What_[2]->isChecked()) {
                Manager_->SetWorkingMode(What_[0]->isChecked() ? ewmAll : evmBookmarks);
                next = epTarget;
            } else {
                next = epTemplate;
            }
            return true;
        case epObjects:
            next = Objects_[0]->isChecked() ? epLinkLists : Objects_[1]->isChecked() ? epEmails : epFileKinds;
            return true;
        case epLinkLists:
            if (std::none_of(LinkLists_.begin(), LinkLists_.end(), [](QCheckBox* box) { return box->isChecked(); })) {
                Warn("At least one link list must be selected.", "Nothing selected");
                return false;
            }
            next = epLinkFile;
            return true;
        case epLinkFile:
            // A blank name is refused without a message; the user simply stays on the page. The
            // folder page does the same.
            if (LinkFile_->text().trimmed().isEmpty()) return false;
            next = epLinksWriting;
            return true;
        case epEmails: {
            bool any = false;
            for (int i = 0; i < EmailRows_->topLevelItemCount(); ++i) {
                any = any || EmailRows_->topLevelItem(i)->checkState(0) == Qt::Checked;
            }
            if (!any) {
                Warn("At least one email address must be selected.", "Nothing selected");
                return false;
            }
            next = epEmailFile;
            return true;
        }
        case epEmailFile:
            if (!SaveEmails()) return false;
            next = epFinish;
            return true;
        case epFileKinds: {
            // Builds a bit mask, one bit per ticked box. With Video and Audio ticked it is
            // DeployKindBit(edfkVideo) | DeployKindBit(edfkAudio); zero means that nothing was
            // ticked.
            TOvelDeployFilesKind kinds = 0;
            for (size_t i = 0; i < FileKinds_.size(); ++i) {
                if (FileKinds_[i]->isChecked()) kinds = static_cast<TOvelDeployFilesKind>(kinds | DeployKindBit(kFileKindOfBox[i]));
            }
            if (kinds == 0) {
                Warn("No file types were selected.", "Nothing Selected");
                return false;
            }
            // Storage type and working mode are set again here because the pages mode opens the
            // wizard on this page and skips the choice page that would otherwise set the mode.
            Manager_->SetStorageType(estFolder);
            Manager_->SetWorkingMode(ewmSelected);
            Manager_->SetFilesKind(kinds);
            next = epPagesFolder;
            return true;
        }
        case epPagesFolder: {
            const std::string folder = PagesFolder_->text().trimmed().toStdString();
            if (folder.empty()) return false;
            // The manager takes its destination through the choose hook, so the hook is swapped
            // for one that returns the typed folder without opening a dialog. The real chooser is
            // moved out first and put back right after; otherwise later browsing would keep
            // answering with this folder.
            TDeployChooseHook chooser = std::move(Manager_->OnChooseDestination);
            Manager_->OnChooseDestination = [folder](const TDeployChooser&) { return std::optional(folder); };
            Manager_->SelectDestination();
            Manager_->OnChooseDestination = std::move(chooser);
            next = epDeploying;
            return true;
        }
        case epTarget: next = epDestination; return true;
        case epDestination: {
            TOvelStorageBase& storage = Manager_->CurrentStorage();
            // Visibility is part of the test because the Protection group shows only for ZIP and
            // exe targets. A tick left over from one of those must not protect a folder or e-book
            // export.
            const bool protect = Protection_->isVisible() && Protect_->isChecked();
            // This message appears only when both boxes are empty. If just one is filled, say
            // "abc" and "", the texts differ and the mismatch message below is shown instead.
            if (protect && Passwords_[0]->text().isEmpty() && Passwords_[1]->text().isEmpty()) {
                Warn("Please enter the password you want to use to protect the output file", "Passwords required");
                return false;
            }
            if (protect && Passwords_[0]->text() != Passwords_[1]->text()) {
                Warn("The passwords you have entered to protect your output file does not match. Please re-type "
                     "the password.",
                     "Passwords not match");
                return false;
            }
            storage.PasswordProtected = protect;
            // Written on every pass, so a password from an earlier attempt is cleared once
            // protection is switched off.
            storage.Password = protect ? Passwords_[0]->text().toStdString() : std::string();
            // A destination typed into the box counts as chosen.
            const std::string typed = Destination_->text().trimmed().toStdString();
            if (typed != Manager_->Destination()) {
                TDeployChooseHook chooser = std::move(Manager_->OnChooseDestination);
                Manager_->OnChooseDestination = [typed](const TDeployChooser&) { return std::optional(typed); };
                Manager_->SelectDestination();
                Manager_->OnChooseDestination = std::move(chooser);
            }
            next = epDeploying;
            return true;
        }
        case epTemplate:
            if (!SaveTemplate()) return false;
            next = epFinish;
            return true;
        default: return false;
    }
}

// ---------------------------------------------------------------- the deploy

void TExportForm::BindManager() {
    Manager_->OnAsk = [](const TDeployQuestion& question) { return AskDeployQuestion(question); };
    Manager_->OnChooseDestination = [](const TDeployChooser& request) { return ChooseDeployDestination(request); };
    // The worker's events reach the page through the main loop.
    const auto post = [this](std::function<void()> update) {
        // Holds a weak reference so that a queued update does not keep the form marked as alive.
        // The check is made when the update runs, not when it is posted, since the dialog may be
        // destroyed in between and the update uses its widgets.
        std::weak_ptr<int> alive = Alive_;
        Services_.Loop->Post([alive, update = std::move(update)]() {
            if (!alive.expired()) update();
        });
    };
    const auto status = [this, post](std::string_view text) {
        // The text is copied into a QString before posting, because the caller's string_view need
        // not be valid any more when the main loop gets to it.
        post([this, text = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))]() {
            DeployStatus_->setText(text);
        });
    };
    Manager_->OnBegin = [this, post, status](TOvelDeployManager&) {
        status(deploy_text::kWorking);
        post([this]() {
            // Shown again here because a custom action with a negative percentage hides the bar.
            DeployBar_->show();
            DeployBar_->setValue(0);
        });
    };
    Manager_->OnBeginIndex = [status](TOvelDeployManager&) { status(deploy_text::kCreatingIndex); };
    Manager_->OnProgressIndex = [this, post](TOvelDeployManager&, uint8_t percent) {
        post([this, percent]() { DeployBar_->setValue(percent); });
    };
    Manager_->OnEndIndex = [status](TOvelDeployManager&) { status(deploy_text::kIndexReady); };
    Manager_->OnBeginSave = [this, post, status](TOvelDeployManager&) {
        status(deploy_text::kSavingFiles);
        post([this]() { DeployFile_->setText(QStringLiteral("File :")); });
    };
    Manager_->OnSaveProgress = [this, post](TOvelDeployManager&, const TOvelDepFile& file, uint8_t percent) {
        post([this, percent, name = QString::fromStdString(file.LocalName)]() {
            DeployBar_->setValue(percent);
            DeployFile_->setText(QStringLiteral("File : ") + name);
        });
    };
    // A negative percentage marks a step without measurable progress: the bar is hidden and Cancel
    // is disabled until a later action reports zero or more. With -1 both go off; with 40 the bar
    // returns at 40 and Cancel works again.
    Manager_->OnCustomAction = [this, post](TOvelDeployManager&, const std::string& description, int8_t percent) {
        post([this, percent, text = QString::fromStdString(description)]() {
            DeployStatus_->setText(text);
            DeployBar_->setVisible(percent >= 0);
            if (percent >= 0) DeployBar_->setValue(percent);
            Cancel_->setEnabled(percent >= 0);
        });
    };
    Manager_->OnEndSave = [status](TOvelDeployManager&) { status(deploy_text::kFilesCopied); };
    // Called directly and not through post. DeployEnded changes widgets and pages, so this event
    // has to be raised on the GUI thread.
    Manager_->OnEnd = [this](TOvelDeployManager&) { DeployEnded(); };
}

// Keeps the bookmark boxes in step with the chosen target: only its own box can be used, and the
// others are cleared. The include flag is then recomputed from the boxes, because clearing one
// also fires its handler. Going from Folder with its box ticked to Zip clears the Folder box and
// leaves the flag false until the Zip box is ticked.
void TExportForm::TargetChosen() {
    for (size_t i = 0; i < Targets_.size(); ++i) {
        const bool chosen = Targets_[i]->isChecked();
        const bool bookmarks = Services_.Bookmarks != nullptr && !Services_.Bookmarks->Empty();
        TargetBookmarks_[i]->setEnabled(chosen && bookmarks);
        if (!chosen) TargetBookmarks_[i]->setChecked(false);
    }
    Manager_->SetIncludeBookmarks(false);
    for (QCheckBox* box : TargetBookmarks_) {
        if (box->isChecked()) Manager_->SetIncludeBookmarks(true);
    }
}

// A single-target mode decides before the radio buttons are read, since their page is skipped and
// still shows its default, Folder. In the other modes the position of the ticked button selects
// the entry of kTargetOfChoice.
TOvelStorageType TExportForm::ChosenTarget() const {
    switch (Mode_) {
        case exmEbook: return estEbook;
        case exmFolder: return estFolder;
        case exmZip: return estZip;
        case exmExe: return estExe;
        default: break;
    }
    for (size_t i = 0; i < Targets_.size(); ++i) {
        if (Targets_[i]->isChecked()) return kTargetOfChoice[i];
    }
    return estFolder;
}

void TExportForm::EnterDestination() {
    // Lifts the restriction to certain file kinds that the file kinds page may have set on the
    // same manager, should the user have gone back and picked a whole-project target.
    Manager_->SetFilesKind(kAllDeployFileKinds);
    const TOvelStorageType target = ChosenTarget();
    Manager_->SetStorageType(target);
    // In the general mode the flag already follows the bookmark box on the target page and is left
    // alone.
    if (Mode_ != exmGeneral) {
        // A project with bookmarks gets its bookmarks page, as on the command line.
        Manager_->SetIncludeBookmarks(Services_.Bookmarks != nullptr && !Services_.Bookmarks->Empty());
    }
    // Written on each visit, after the storage type is set, because the default depends on the
    // target. Text typed on an earlier visit is replaced.
    Destination_->setText(QString::fromStdString(Manager_->GetDefaultDestination()));
    const bool protectable = target == estZip || target == estExe;
    Protection_->setVisible(protectable);
    const bool zip = target == estZip;
    StartPageButton_->setVisible(!zip);
    StartPageButton_->setEnabled(!zip);
    const int start = Manager_->DefaultHTMLPageIndex();
    const TOvelBaseLinks& ready = Services_.Project->Engine().Ready();
    std::string url;
    if (!zip && start >= 0) {
        // The count is checked and the address copied between BeginRead and EndRead, so both see
        // the same list, and url stays usable afterwards. An index past the end leaves url empty,
        // which shows as "[none]".
        ready.BeginRead();
        if (start < ready.Count()) url = ready.Get(start)->URL();
        ready.EndRead();
    }
    StartPage_->setText(url.empty() ? QStringLiteral("[none]") : QString::fromStdString(url));
    // Set explicitly because Show has just enabled Next, and textChanged does not fire when the
    // new destination equals the old text.
    Next_->setEnabled(!Destination_->text().trimmed().isEmpty());
}

// The picker returns an address, but the manager wants a position in the Ready list, so it is
// looked up again after the dialog closes. If nothing was chosen or the address is no longer
// listed, the current start page stays.
void TExportForm::ChooseStartPage() {
    TDefaultPageForm picker(Services_.Project->Engine(), this);
    if (Services_.SiteTree != nullptr) picker.LoadTree(SaveTreeStream(Services_.SiteTree->Root()));
    if (picker.exec() != QDialog::Accepted) return;
    const std::string chosen = picker.URL();
    // The picker offers only downloaded pages; the list may have changed since.
    const int index = chosen.empty() ? -1 : Services_.Project->Engine().Ready().IndexOfURL(chosen);
    if (index < 0) return;
    Manager_->SetDefaultHTMLPageIndex(index);
    StartPage_->setText(QString::fromStdString(chosen));
}

// Runs each time the deploy page is entered. The page is reset before Start, so that values from
// this run cannot be overwritten by the reset.
void TExportForm::StartDeploy() {
    DeployStarted_ = true;
    DeployStatus_->setText(QString::fromUtf8(deploy_text::kWorking.data()));
    DeployFile_->clear();
    DeployBar_->setValue(0);
    Back_->setEnabled(false);
    Next_->setEnabled(false);
    Manager_->Start();
}

// Builds the closing text from the run's result, with the last error and the count of damaged
// files each on its own line. A run that did not succeed uses the cancelled text whatever the
// cause; the error line tells a failure apart.
void TExportForm::DeployEnded() {
    TOvelStorageBase& storage = Manager_->CurrentStorage();
    const bool succeeded = storage.Succeeded;
    std::string text(succeeded ? deploy_text::kDone : deploy_text::kCancelled);
    if (!Manager_->LastError().empty()) text += "\n" + Manager_->LastError();
    if (Manager_->ReadErrors() > 0) {
        text += "\n" + std::to_string(Manager_->ReadErrors()) + " damaged stored files were skipped.";
    }
    FinishText_->setText(QString::fromStdString(text));
    std::string caption;
    storage.GetOpenCaption(caption);
    OpenBox_->setText(QString::fromStdString(caption));
    OpenBox_->setVisible(succeeded && !caption.empty());
    if (Closing_) {
        // The base class is called on purpose: the form's own reject() would go through
        // CancelPressed and might ask whether to quit, although the user has already asked to
        // close.
        QDialog::reject();
        return;
    }
    Show(epFinish);
}

// ---------------------------------------------------------------- the text exports

void TExportForm::StartLinkWriter() {
    // Everything the writer needs from widgets is read here, on the GUI thread, and passed by
    // value, because widgets must not be touched from the thread.
    TLinkExportChoice lists{};
    for (size_t i = 0; i < LinkLists_.size(); ++i) lists[i] = LinkLists_[i]->isChecked();
    const std::string file = LinkFile_->text().trimmed().toStdString();
    LinksStatus_->setText(QStringLiteral("Writing links ..."));
    LinksFile_->setText(QString::fromStdString(file));
    LinksBar_->setValue(0);
    StopLinks_ = false;
    // Set before the thread starts, so Busy() is true from the first moment. LinkWriterEnded
    // clears it on the main loop after joining.
    LinksWriting_ = true;
    // Assigning to a std::thread that is still joinable ends the program, so an earlier writer is
    // joined first.
    if (LinkWriter_.joinable()) LinkWriter_.join();
    std::weak_ptr<int> alive = Alive_;
    IMainLoop& loop = *Services_.Loop;
    const TOvelDownload& engine = Services_.Project->Engine();
    // The thread reads the engine and StopLinks_ by reference, which holds because the destructor
    // joins it before members go away. The weak reference guards only the updates it posts.
    LinkWriter_ = std::thread([this, lists, file, alive, &loop, &engine]() {
        std::string error;
        try {
            int lastPercent = -1;
            const TTextExportResult result = WriteLinkLists(
                engine, lists, file,
                [&](size_t written, size_t total) {
                    // Posts only when the whole percentage changes, so a long list does not flood
                    // the main loop. With 5000 links, the counts 1 to 49 all give 0 and 50 gives
                    // 1. Starting from -1 lets the first 0 through, and an empty total counts as
                    // 100, avoiding a division by zero.
                    const int percent = total == 0 ? 100 : static_cast<int>(written * 100 / total);
                    if (percent == lastPercent) return;
                    lastPercent = percent;
                    loop.Post([this, alive, percent]() {
                        if (!alive.expired()) LinksBar_->setValue(percent);
                    });
                },
                &StopLinks_);
            error = result.Error;
        } catch (const std::exception& e) {
            error = e.what();
        }
        // Posted after success, stop and exception alike. This call is the sole way off the
        // writing page, where Back and Next are disabled.
        loop.Post([this, alive, error]() {
            if (!alive.expired()) LinkWriterEnded(error);
        });
    });
}

void TExportForm::LinkWriterEnded(const std::string& error) {
    // The join is short, because posting this call was the last thing the thread did.
    if (LinkWriter_.joinable()) LinkWriter_.join();
    LinksWriting_ = false;
    const bool stopped = StopLinks_.load();
    // An error takes precedence over a stop, so a failed write is reported even if the user also
    // asked to cancel.
    FinishText_->setText(QString::fromStdString(!error.empty() ? "Unable to save links: " + error
                                                : stopped       ? std::string(deploy_text::kCancelled)
                                                                : std::string(deploy_text::kDone)));
    OpenBox_->hide();
    if (Closing_) {
        QDialog::reject();
        return;
    }
    Show(epFinish);
}

// Writes the ticked addresses on the GUI thread during the Next step. On failure it warns and
// returns false, which keeps the user on the file page to try another name.
bool TExportForm::SaveEmails() {
    std::vector<std::string> addresses;
    for (int i = 0; i < EmailRows_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = EmailRows_->topLevelItem(i);
        if (row->checkState(0) == Qt::Checked) addresses.push_back(row->text(0).toStdString());
    }
    const std::string file = EmailFile_->text().trimmed().toStdString();
    const TTextExportResult result = WriteEmails(addresses, file);
    if (!result.Error.empty()) {
        Warn("Unable to save emails to \"" + file + "\" file", "Error", mtError);
        return false;
    }
    FinishText_->setText(QString::fromStdString(std::string(deploy_text::kDone)));
    OpenBox_->hide();
    return true;
}

bool TExportForm::SaveTemplate() {
    std::string name = TemplateName_->text().trimmed().toStdString();
    // Adds the extension only if it is absent in any case: "Site" becomes "Site.ttpl", while
    // "Site.TTPL" is left as it is.
    if (!EndsWithNoCase(name, ".ttpl")) name += ".ttpl";
    if (!Services_.Project->Document().SaveAsTemplate(name)) {
        Warn("Unable to copy the settings to template library.Please try with a different name !", "Error",
             mtError);
        return false;
    }
    FinishText_->setText(QString::fromStdString("The settings were saved as the template \"" + name + "\"."));
    OpenBox_->hide();
    return true;
}

// ---------------------------------------------------------------- cancel and close

void TExportForm::CancelPressed() {
    // A running deploy is cancelled through the manager and the dialog stays open; the finish page
    // follows when the manager raises OnEnd.
    if (!Manager_->Idle()) {
        Manager_->Cancel();
        return;
    }
    if (LinksWriting_) {
        // Reached with Escape, as the Cancel button is disabled on this page. Yes only sets the
        // flag that WriteLinkLists was given; the thread then ends by itself and LinkWriterEnded
        // shows the result.
        if (ShowMessageBox(std::string(deploy_text::kCancelQuestion), mtConfirmation, {mbYes, mbNo},
                           std::string(deploy_text::kCancelCaption)) == mrYes) {
            StopLinks_ = true;
        }
        return;
    }
    // With nothing running, quitting may still be confirmed, depending on the options. Without
    // options the wizard closes at once.
    if (Services_.Options != nullptr &&
        !Services_.Options->Confirmation().Ask(eckQuittingWizard, Services_.Options->Questions())) {
        return;
    }
    QDialog::reject();
}

void TExportForm::reject() {
    // Escape behaves like Cancel; the finish page closes with Finish.
    if (Page() == epFinish) {
        accept();
        return;
    }
    CancelPressed();
}

// While a job runs the request is only remembered: the event is ignored, and DeployEnded or
// LinkWriterEnded closes the dialog later. The link writer is told to stop, whereas a deploy runs
// to its end. When idle, QDialog's handler calls the overridden reject(), so closing asks the same
// question as Cancel.
void TExportForm::closeEvent(QCloseEvent* event) {
    if (Busy()) {
        // The run ends first; the wizard closes when it has.
        Closing_ = true;
        StopLinks_ = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace tessarine
