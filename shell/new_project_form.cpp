/*
 * Builds the dialog that collects the settings of a new project, and a second, small one that asks
 * what to do with the project next. In the first, a tree on the left selects a page of the stack,
 * while start URLs, project name and file name are shared by both pages. Each change of the URL
 * list runs AutoName, which proposes both names until the user supplies their own. OK goes through
 * accept, which closes the dialog only when Errors finds nothing; the caller then reads the result
 * through Values. Qt's parent-child ownership frees the widgets.
 */
#include "shell/new_project_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

#include "foundation/url_functions.h"
#include "options/options.h"
#include "options/templates.h"
#include "shell/core_dialogs.h"
#include "shell/header_band.h"
#include "shell/help.h"
#include "shell/message_dialog.h"
#include "shell/url_list_editor.h"

namespace tessarine {
namespace {

// Serves both as the initial project name and as the mark by which accept recognises a name that
// was never chosen.
constexpr const char* kUntitledName = "Untitled";
// Used for the fixed height of the row and for the amount ShowMore resizes the window by, so the
// two stay equal.
constexpr int kBuildRowHeight = 30;

// QString::fromStdString reads the bytes as UTF-8, and toStdString in the getters writes UTF-8
// back.
QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The three check boxes take BuildRow_ as their parent. Members are initialised in the order of
// their declaration in the class, so BuildRow_ has to be declared before them there.
TNewProjectForm::TNewProjectForm(TOvelOptions* options, TOvelTemplates* templates, QWidget* parent)
    : QDialog(parent),
      Options_(options),
      TemplateSource_(templates),
      Header_(new THeaderBand(QStringLiteral("New Project"),
                              QStringLiteral("Select the type of project you want to create"), this)),
      Pages_(new QTreeWidget(this)),
      Stack_(new QStackedWidget(this)),
      Editor_(new TUrlListEditor(this)),
      Name_(new QLineEdit(QString::fromLatin1(kUntitledName), this)),
      File_(new QLineEdit(this)),
      More_(new QPushButton(QStringLiteral("&More"), this)),
      BuildRow_(new QWidget(this)),
      BuildReady_(new QCheckBox(QStringLiteral("Build Links Ready Tree"), BuildRow_)),
      BuildIgnored_(new QCheckBox(QStringLiteral("Build Ignored Links List"), BuildRow_)),
      BuildEmails_(new QCheckBox(QStringLiteral("Build Emails List"), BuildRow_)) {
    setObjectName(QStringLiteral("TNewProjectForm"));
    setWindowTitle(QStringLiteral("New Project"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(Header_);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(10, 4, 10, 0);
    Pages_->setObjectName(QStringLiteral("pageTree"));
    Pages_->setHeaderHidden(true);
    Pages_->setRootIsDecorated(false);
    Pages_->setFixedWidth(170);
    new QTreeWidgetItem(Pages_, {QStringLiteral("Standard Project")});
    new QTreeWidgetItem(Pages_, {QStringLiteral("Template Based Project")});
    body->addWidget(Pages_);

    auto* right = new QVBoxLayout;
    // The pages must be added in the order of the tree items above, since the tree row is used
    // directly as the stack index and Page() takes index 1 for the template page.
    Stack_->addWidget(BuildStandardPage());
    Stack_->addWidget(BuildTemplatePage());
    right->addWidget(Stack_);
    right->addWidget(new QLabel(QStringLiteral("Start URL(s) :"), this));
    right->addWidget(Editor_, 1);
    auto* form = new QFormLayout;
    Name_->setObjectName(QStringLiteral("projectName"));
    form->addRow(QStringLiteral("Project name :"), Name_);
    auto* fileRow = new QHBoxLayout;
    File_->setObjectName(QStringLiteral("fileName"));
    fileRow->addWidget(File_);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("fileButton"));
    browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    fileRow->addWidget(browse);
    form->addRow(QStringLiteral("File name :"), fileRow);
    right->addLayout(form);
    body->addLayout(right, 1);
    layout->addLayout(body, 1);

    auto* build = new QHBoxLayout(BuildRow_);
    build->setContentsMargins(10, 0, 10, 0);
    build->addWidget(BuildReady_);
    build->addWidget(BuildIgnored_);
    build->addWidget(BuildEmails_);
    build->addStretch(1);
    BuildRow_->setFixedHeight(kBuildRowHeight);
    // Ticked even while the row is hidden, so a user who never presses More still gets the ignored
    // links list in Values.
    BuildIgnored_->setChecked(true);
    layout->addWidget(BuildRow_);
    // Hidden explicitly, because ShowMore and the More button read isHidden() as the current
    // state, and that is true only for a widget hidden by such a call, not for one whose window is
    // merely not shown yet.
    BuildRow_->hide();

    auto* buttons = new QDialogButtonBox(this);
    buttons->setContentsMargins(10, 0, 10, 0);
    More_->setObjectName(QStringLiteral("moreButton"));
    buttons->addButton(More_, QDialogButtonBox::ActionRole);
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    RegisterHelpPage(*this, htNewProject, help);
    layout->addWidget(buttons);

    // Connected to this class's accept rather than QDialog's, so that OK validates the input
    // first.
    connect(buttons, &QDialogButtonBox::accepted, this, &TNewProjectForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(More_, &QPushButton::clicked, this, [this]() { ShowMore(BuildRow_->isHidden()); });
    connect(browse, &QPushButton::clicked, this, &TNewProjectForm::ChooseFile);
    // Qt passes a null item when the tree loses its current item; the stack then keeps its page.
    connect(Pages_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr) Stack_->setCurrentIndex(Pages_->indexOfTopLevelItem(item));
    });
    connect(Editor_, &TUrlListEditor::Changed, this, &TNewProjectForm::AutoName);
    // textEdited is emitted for typing but not for setText, so the names that AutoName writes do
    // not switch off its own flags. With textChanged the first proposal would also be the last.
    connect(Name_, &QLineEdit::textEdited, this, [this]() { AutoProjectName_ = false; });
    connect(File_, &QLineEdit::textEdited, this, [this]() { AutoFileName_ = false; });

    // Only the folder, with its trailing slash; AutoName replaces it with a full path once there
    // is a start URL.
    File_->setText(Q(DownloadFolder()));
    Pages_->setCurrentItem(Pages_->topLevelItem(0));
    resize(640, 500);
}

QWidget* TNewProjectForm::BuildStandardPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    Types_ = new QListWidget(page);
    Types_->setObjectName(QStringLiteral("projectTypes"));
    Types_->setViewMode(QListView::IconMode);
    Types_->setFlow(QListView::LeftToRight);
    Types_->setMovement(QListView::Static);
    Types_->setFixedHeight(72);
    Types_->setSpacing(8);
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    // The order matters: ProjectType takes row 0 for the blank project and any other row for the
    // wizard.
    new QListWidgetItem(icon, QStringLiteral("Blank Project"), Types_);
    new QListWidgetItem(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("Wizard"), Types_);
    TypeLabel_ = new QLabel(page);
    TypeLabel_->setObjectName(QStringLiteral("typeLabel"));
    layout->addWidget(Types_);
    layout->addWidget(TypeLabel_);
    connect(Types_, &QListWidget::itemSelectionChanged, this, &TNewProjectForm::TypeChanged);
    // Selecting the row emits itemSelectionChanged, which runs TypeChanged at once, so TypeLabel_
    // has to exist by now.
    Types_->setCurrentRow(0);
    TypeChanged();
    return page;
}

QWidget* TNewProjectForm::BuildTemplatePage() {
    auto* page = new QWidget(this);
    auto* layout = new QGridLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    TemplateList_ = new QListWidget(page);
    TemplateList_->setObjectName(QStringLiteral("templateList"));
    TemplateList_->setFixedHeight(96);
    UsingTemplate_ = new QLineEdit(QStringLiteral("none"), page);
    UsingTemplate_->setObjectName(QStringLiteral("usingTemplate"));
    UsingTemplate_->setReadOnly(true);
    auto* remove = new QPushButton(QStringLiteral("&Delete"), page);
    remove->setObjectName(QStringLiteral("deleteTemplate"));
    layout->addWidget(TemplateList_, 0, 0, 1, 3);
    layout->addWidget(new QLabel(QStringLiteral("Using template :"), page), 1, 0);
    layout->addWidget(UsingTemplate_, 1, 1);
    layout->addWidget(remove, 1, 2);
    connect(TemplateList_, &QListWidget::itemSelectionChanged, this, &TNewProjectForm::TemplateChanged);
    connect(remove, &QPushButton::clicked, this, &TNewProjectForm::DeleteTemplate);
    // Comes after UsingTemplate_ is created, because filling the list ends in TemplateChanged,
    // which writes to that field.
    FillTemplates();
    return page;
}

// Rebuilds the list from the template source. Without a source the list stays empty and the field
// keeps its initial "none".
void TNewProjectForm::FillTemplates() {
    TemplateList_->clear();
    if (TemplateSource_ == nullptr) return;
    for (int i = 0; i < TemplateSource_->Count(); ++i) {
        // Created outside the try block, so a template whose description fails to load is still
        // listed and can be selected or deleted.
        auto* item = new QListWidgetItem(Q(TemplateSource_->Get(i).Name()), TemplateList_);
        try {
            item->setToolTip(Q(TemplateSource_->Description(i)).replace(QLatin1String("\r\n"), QLatin1String("\n")));
        } catch (const std::exception&) {
            // A template that cannot be read shows no description.
        }
    }
    // Reads the selection again after the refill, so that the name of a deleted template does not
    // linger in the "Using template" field.
    TemplateChanged();
}

// Does nothing without a selected template. The list is refilled after a confirmed deletion even
// when the name was no longer found, which brings it back in step with the source.
void TNewProjectForm::DeleteTemplate() {
    const std::string name = TemplateName();
    if (name.empty() || TemplateSource_ == nullptr) return;
    if (ShowMessageBox("Do you want to delete " + name + " ?", mtConfirmation, {mbYes, mbNo}, "Delete cofirmation") !=
        mrYes) {
        return;
    }
    // Looked up by name after the question has been answered, not taken from the list row, so the
    // index fits the source as it is now. A negative index means the name is not there.
    const int index = TemplateSource_->IndexOf(name);
    if (index >= 0) TemplateSource_->Delete(index, true);
    FillTemplates();
}

void TNewProjectForm::TemplateChanged() {
    const std::string name = TemplateName();
    UsingTemplate_->setText(name.empty() ? QStringLiteral("none") : Q(name));
}

void TNewProjectForm::TypeChanged() {
    const QListWidgetItem* item = Types_->currentItem();
    // In Qt the current item and the selected item are separate states: an item can be deselected
    // and remain current. Both are tested here, in ProjectType and in TemplateName, so a
    // deselected item counts as no choice.
    const bool selected = item != nullptr && item->isSelected();
    TypeLabel_->setText(QStringLiteral("Project type : ") + (selected ? item->text() : QStringLiteral("none")));
}

// Fixes the dialog to the template page: the page is switched first, then the tree is hidden,
// which leaves the user no way back to the standard page. The header is exchanged for one with a
// matching text.
void TNewProjectForm::ShowTemplatePageOnly() {
    SetPage(npTemplate);
    Pages_->hide();
    auto* band = new THeaderBand(QStringLiteral("New Project"),
                                 QStringLiteral("Select a template to load default project settings from"), this);
    // replaceWidget hands the old layout item to the caller, who must delete it. That does not
    // delete the widget it held, so the old band is deleted separately before the pointer moves to
    // the new one.
    delete layout()->replaceWidget(Header_, band);
    delete Header_;
    Header_ = band;
}

// Goes through the tree instead of the stack, so the highlighted item and the visible page change
// together. The values of TPage therefore have to equal the tree rows.
void TNewProjectForm::SetPage(TPage page) { Pages_->setCurrentItem(Pages_->topLevelItem(page)); }

TNewProjectForm::TPage TNewProjectForm::Page() const { return Stack_->currentIndex() == 1 ? npTemplate : npStandard; }

TNewProjectForm::TProjectType TNewProjectForm::ProjectType() const {
    const QListWidgetItem* item = Types_->currentItem();
    if (item == nullptr || !item->isSelected()) return ptNone;
    return Types_->row(item) == 0 ? ptBlank : ptWizard;
}

std::string TNewProjectForm::TemplateName() const {
    const QListWidgetItem* item = TemplateList_->currentItem();
    return item != nullptr && item->isSelected() ? item->text().toStdString() : std::string();
}

std::string TNewProjectForm::ProjectName() const { return Name_->text().trimmed().toStdString(); }
std::vector<std::string> TNewProjectForm::URLs() const { return Editor_->URLs(); }
// Trimmed, so a field holding nothing but spaces counts as empty in Errors.
std::string TNewProjectForm::FileName() const { return File_->text().trimmed().toStdString(); }
bool TNewProjectForm::BuildReadyTree() const { return BuildReady_->isChecked(); }
bool TNewProjectForm::BuildIgnored() const { return BuildIgnored_->isChecked(); }
bool TNewProjectForm::BuildEmails() const { return BuildEmails_->isChecked(); }

TNewProjectValues TNewProjectForm::Values() const {
    TNewProjectValues values;
    values.ProjectName = ProjectName();
    values.URLs = URLs();
    values.FileName = FileName();
    // A template can still be selected on the page that is not visible; its name is passed on only
    // when the template page is the chosen one.
    if (Page() == npTemplate) values.TemplateName = TemplateName();
    values.BuildReadyTree = BuildReadyTree();
    values.BuildIgnored = BuildIgnored();
    values.BuildEmails = BuildEmails();
    return values;
}

// The result is never empty and ends in exactly the slash ProposedFileName needs for joining:
// "/data" becomes "/data/", while missing options or an empty setting give "/". The empty case
// must be handled first, as back() is undefined on an empty string.
std::string TNewProjectForm::DownloadFolder() const {
    std::string folder = Options_ != nullptr ? Options_->Directories().DownDirectory() : std::string();
    if (folder.empty()) folder = "/";
    if (folder.back() != '/') folder += '/';
    return folder;
}

// Tries the plain name first, then appends 0, 1, 2 and so on until no such file exists. If
// ServerOf gives "example.com" and the folder is "/data/", the candidates are
// "/data/example.com.tsw", "/data/example.com0.tsw", "/data/example.com1.tsw". The file is not
// created, so the name is not reserved.
std::string TNewProjectForm::ProposedFileName(const std::string& folder, const std::string& firstURL) {
    const std::string base = ServerOf(firstURL, true);
    std::error_code error;
    std::string candidate = folder + base + ".tsw";
    // The overload with an error code returns false on failure instead of throwing, so a folder
    // that cannot be examined ends the search with the current candidate.
    for (int n = 0; std::filesystem::exists(candidate, error); ++n) {
        candidate = folder + base + std::to_string(n) + ".tsw";
    }
    return candidate;
}

// The two flags are independent: after typing a project name the user still gets file name
// proposals. With no first URL, the names already shown are left as they are.
void TNewProjectForm::AutoName() {
    const std::vector<std::string> urls = URLs();
    if (urls.empty() || urls.front().empty()) return;
    if (AutoFileName_) File_->setText(Q(ProposedFileName(DownloadFolder(), urls.front())));
    if (AutoProjectName_) Name_->setText(Q(ServerOf(urls.front(), true)));
}

void TNewProjectForm::ChooseFile() {
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save project as"), File_->text(),
                                                      DialogFilter("Tessarine Solution|*.tsw"));
    if (file.isEmpty()) return;
    // The comparison ignores case, so "site.TSW" is kept and "site" becomes "site.tsw".
    File_->setText(file.endsWith(QLatin1String(".tsw"), Qt::CaseInsensitive) ? file : file + QStringLiteral(".tsw"));
    // setText does not emit textEdited, so the flag has to be cleared by hand; otherwise the next
    // URL change would overwrite the chosen file.
    AutoFileName_ = false;
}

void TNewProjectForm::ShowMore(bool more) {
    // Returns when the row is already in the wanted state. Otherwise a repeated call would change
    // the window height again without showing or hiding anything.
    if (BuildRow_->isHidden() != more) return;
    BuildRow_->setVisible(more);
    More_->setText(more ? QStringLiteral("&Less") : QStringLiteral("&More"));
    resize(width(), height() + (more ? kBuildRowHeight : -kBuildRowHeight));
}

// Returns one numbered line per problem, or an empty string when the input is complete. The
// counter runs on across the page checks and the file check: on the template page with valid URLs,
// no template and no file name, the lines start with "1." and "2.".
std::string TNewProjectForm::Errors() const {
    std::string errors;
    int number = 0;
    const auto add = [&](const char* text) { errors += std::to_string(++number) + text + "\n"; };
    if (Page() == npStandard) {
        if (ProjectType() == ptNone) {
            add(". You must select the project type. Possible values: \"Blank Project\" or \"Project Wizard\".");
        }
        if (!Editor_->Validate()) {
            add(". No Start URL defined or one of the Start URL's is not valid. Please delete or correct invalid URL's "
                "(marked in red).");
        }
    } else {
        if (TemplateName().empty()) add(". Please select the template you want to use for this project.");
        if (!Editor_->Validate()) {
            add(". No Start URL defined / one or more Start URL's not valid. Please delete or correct the invalid "
                "URL's (marked in red).");
        }
    }
    if (FileName().empty()) add(". You must select a file name for this download project.");
    return errors;
}

void TNewProjectForm::accept() {
    // Must come before URLs() and Errors(), so that text still pending in the editor is part of
    // the list they examine.
    Editor_->AddPendingText();
    const std::vector<std::string> urls = URLs();
    // Does not ask AutoProjectName_, so even an "Untitled" typed by the user is replaced by the
    // name taken from the first URL.
    if (!urls.empty() && ProjectName() == kUntitledName) Name_->setText(Q(ServerOf(urls.front(), true)));
    const std::string errors = Errors();
    if (!errors.empty()) {
        ShowMessageBox(errors, mtError, {mbOK},
                       Page() == npStandard ? "Please correct the following errors"
                                            : "Please correct the following errors ");
        // Leaves without calling QDialog::accept, which keeps the dialog open with its input for
        // correction.
        return;
    }
    QDialog::accept();
}

void TNewProjectForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Proposes names for URLs that were already in the editor before the dialog appeared, and
    // checks afresh which file names are taken.
    AutoName();
}

// ---------------------------------------------------------------- TNewProjectActForm

TNewProjectActForm::TNewProjectActForm(QWidget* parent)
    : QDialog(parent),
      Customize_(new QRadioButton(QStringLiteral("Customize project filter settings first "), this)),
      Download_(new QRadioButton(QStringLiteral("Download the project now"), this)) {
    setObjectName(QStringLiteral("TNewProjectActForm"));
    setWindowTitle(QStringLiteral("New Project"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(new THeaderBand(QStringLiteral("What do you want to do next ?"),
                                      QStringLiteral("Pick the action you want to follow"), this));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 10, 20, 10);
    // Adds one option: the radio button with an explanation below it. The label is disabled only
    // to draw it in grey, and its indent sets it in under the button.
    const auto choice = [&](QRadioButton* button, const char* name, const char* text) {
        button->setObjectName(QString::fromLatin1(name));
        body->addWidget(button);
        auto* label = new QLabel(QString::fromLatin1(text), this);
        label->setIndent(24);
        label->setEnabled(false);
        body->addWidget(label);
        body->addSpacing(8);
    };
    choice(Customize_, "customize", "Set up more properties before starting this download project");
    choice(Download_, "downloadNow", "Start downloading using default/template filters and settings");
    layout->addLayout(body);
    // Radio buttons with the same parent exclude each other in Qt, so with this preselection one
    // of the two is checked at any time and DownloadNow needs to look at just one.
    Customize_->setChecked(true);
    auto* buttons = new QDialogButtonBox(this);
    buttons->setContentsMargins(10, 0, 10, 0);
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool TNewProjectActForm::DownloadNow() const { return Download_->isChecked(); }

}  // namespace tessarine
