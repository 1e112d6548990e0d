/*
 * Leads the user through six pages of basic project settings. The constructor builds every page,
 * copies the engine's settings into the widgets and shows page 0; Next and Back then only switch
 * pages, with a check on leaving the address page. The widgets hold all edits until accept()
 * writes them to the engine in one call, so cancelling leaves the settings as they were. Page
 * numbers follow the order in which the constructor adds the pages, and the titles and the check
 * in Next() rely on that order. NextStep() tells the caller which follow-up was picked.
 */
#include "shell/wizard_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "engine/download.h"
#include "foundation/url_functions.h"
#include "options/options.h"
#include "shell/configure_pages.h"
#include "shell/help.h"
#include "shell/message_dialog.h"
#include "shell/url_list_editor.h"

namespace tessarine {
namespace {

// Indexed by page number. The welcome page has no title because ShowPage hides the header there.
constexpr const char* kPageTitles[TWizardForm::kPageCount] = {
    "",
    "Project URL and name",
    "Limit pages to download by depth level",
    "File Type Filter",
    "File Location Filter",
    "You have just set up the basic project properties",
};

// The filter behind a skip box (`Settings` is const or not).
template <class Settings>
auto& SkipFilter(Settings& settings, int box) {
    // The order ties each skip box to its filter and must match names[] in TypesPage: box 0 is
    // images, box 3 archives. Returning auto& passes the filter on as it is, so LoadFromEngine can
    // read through const settings and WriteToEngine can change the same filter.
    constexpr TFileCategory kCategories[TWizardForm::kSkipBoxCount] = {fcImages, fcAudio, fcVideo, fcArchive};
    return CategoryFilter(settings, kCategories[box]);
}

// Indexed like the radio buttons in Location_ and like TLocation; LoadFromEngine and WriteToEngine
// translate through this table in opposite directions.
constexpr TFileFiltersLocation kLocations[] = {fflStartingDirectory, fflStartingServer, fflAySite};

QLabel* WrappedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

TWizardForm::TWizardForm(TOvelDownload& engine, TOvelOptions* options, QWidget* parent)
    : QDialog(parent),
      Engine_(engine),
      Options_(options),
      Header_(new QWidget(this)),
      HeaderTitle_(new QLabel(Header_)),
      Pages_(new QStackedWidget(this)),
      Back_(new QPushButton(QStringLiteral("< &Back"), this)),
      Next_(new QPushButton(QStringLiteral("&Next >"), this)),
      Cancel_(new QPushButton(QStringLiteral("&Cancel"), this)),
      Finish_(new QPushButton(QStringLiteral("&Finish"), this)) {
    setObjectName(QStringLiteral("TWizardForm"));
    setWindowTitle(QStringLiteral("Project properties wizard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    Header_->setAutoFillBackground(true);
    Header_->setBackgroundRole(QPalette::Base);
    auto* headerLayout = new QHBoxLayout(Header_);
    headerLayout->setContentsMargins(14, 12, 14, 12);
    QFont bold = HeaderTitle_->font();
    bold.setBold(true);
    HeaderTitle_->setFont(bold);
    HeaderTitle_->setObjectName(QStringLiteral("pageTitle"));
    headerLayout->addWidget(HeaderTitle_);
    layout->addWidget(Header_);
    // This order defines the page numbers. A page inserted here also needs a title in kPageTitles,
    // a new kPageCount and a look at the test for page 1 in Next(). The braces evaluate from left
    // to right, and each call creates the widgets of its page.
    for (QWidget* page : {WelcomePage(), URLPage(), LevelPage(), TypesPage(), LocationPage(), FinishPage()}) {
        // Relies on every page function giving its page a layout; without one this would
        // dereference null.
        page->layout()->setContentsMargins(20, 14, 20, 8);
        Pages_->addWidget(page);
    }
    layout->addWidget(Pages_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 0, 10, 0);
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    RegisterHelpPage(*this, htNewProjectWizard, help);
    buttons->addWidget(help);
    buttons->addStretch(1);
    for (QPushButton* button : {Back_, Next_, Finish_, Cancel_}) {
        // In a dialog an auto-default button takes over Enter when it gets the focus. Turning that
        // off for these four leaves the choice to ShowPage, so Enter does not trigger Back or
        // Cancel just because they were used last.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    Back_->setObjectName(QStringLiteral("backButton"));
    Next_->setObjectName(QStringLiteral("nextButton"));
    Finish_->setObjectName(QStringLiteral("finishButton"));
    Cancel_->setObjectName(QStringLiteral("cancelButton"));
    layout->addLayout(buttons);
    connect(Back_, &QPushButton::clicked, this, &TWizardForm::Back);
    connect(Next_, &QPushButton::clicked, this, &TWizardForm::Next);
    connect(Finish_, &QPushButton::clicked, this, &TWizardForm::accept);
    connect(Cancel_, &QPushButton::clicked, this, &TWizardForm::reject);

    // Needs the widgets of all pages, so it comes after the loop that builds them.
    LoadFromEngine();
    ShowPage(0);
    setFixedSize(560, 440);
}

QWidget* TWizardForm::WelcomePage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* title = new QLabel(QStringLiteral("Welcome to Configuration Wizard"), page);
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.4);
    title->setFont(font);
    layout->addWidget(title);
    layout->addSpacing(10);
    layout->addWidget(WrappedLabel(
        QStringLiteral("This wizard sets up the basic properties of your download project: the addresses where the "
                       "download starts, the project title, how many levels of links are followed, which kinds of "
                       "files are loaded and from where.\n\nEvery setting can be refined later in the project "
                       "properties."),
        page));
    layout->addStretch(1);
    layout->addWidget(new QLabel(QStringLiteral("To continue press next"), page));
    return page;
}

QWidget* TWizardForm::URLPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Start URL(s) :"), page));
    Editor_ = new TUrlListEditor(page);
    layout->addWidget(Editor_, 1);
    auto* form = new QFormLayout;
    Title_ = new QLineEdit(page);
    Title_->setObjectName(QStringLiteral("projectTitle"));
    form->addRow(QStringLiteral("Project Title :"), Title_);
    layout->addLayout(form);
    return page;
}

QWidget* TWizardForm::LevelPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(WrappedLabel(
        QStringLiteral("The start URLs are level 0, the pages they link to level 1, and so on. Links beyond the "
                       "limit are not followed."),
        page));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Levels limit :"), page));
    Level_ = new QSpinBox(page);
    Level_->setObjectName(QStringLiteral("levelLimit"));
    // The page counts the start URLs as level 0, so a limit of 0 follows no links at all. QSpinBox
    // holds values set from code to this range as well.
    Level_->setRange(0, 100);
    row->addWidget(Level_);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    return page;
}

QWidget* TWizardForm::TypesPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    AllTypes_ = new QRadioButton(QStringLiteral("Download all file types :"), page);
    AllTypes_->setObjectName(QStringLiteral("allTypes"));
    SkipTypes_ = new QRadioButton(QStringLiteral("Skip loading the following file types :"), page);
    SkipTypes_->setObjectName(QStringLiteral("skipTypes"));
    layout->addWidget(AllTypes_);
    layout->addWidget(SkipTypes_);
    // For display only: the box is always ticked, cannot be changed and is not kept in a member.
    // WriteToEngine turns text files on regardless of it.
    auto* text = new QCheckBox(QStringLiteral("Text  - REQUIRED"), page);
    text->setChecked(true);
    text->setEnabled(false);
    auto* boxes = new QVBoxLayout;
    boxes->setContentsMargins(24, 0, 0, 0);
    boxes->addWidget(text);
    const char* const names[kSkipBoxCount] = {"Graphics (images)", "Audio (sounds, music)", "Video",
                                              "Archive (ZIP, RAR, etc)"};
    for (int i = 0; i < kSkipBoxCount; ++i) {
        Skip_[i] = new QCheckBox(QString::fromLatin1(names[i]), page);
        boxes->addWidget(Skip_[i]);
    }
    layout->addLayout(boxes);
    layout->addStretch(1);
    // The two radio buttons share a parent and so exclude each other; picking "all" switches this
    // one off and greys the boxes. Their ticks remain and come back into force if the user returns
    // to skipping.
    connect(SkipTypes_, &QRadioButton::toggled, this, [this](bool on) {
        for (QCheckBox* box : Skip_) box->setEnabled(on);
    });
    return page;
}

QWidget* TWizardForm::LocationPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    const char* const names[] = {"Load only within the starting URL(s)  - images from any location",
                                 "Load only from the starting server(s)  - images from any location",
                                 "Load from any location"};
    // The three buttons exclude each other because they share the page as parent. Their index is
    // the TLocation value and the index into kLocations.
    for (int i = 0; i < 3; ++i) {
        Location_[i] = new QRadioButton(QString::fromLatin1(names[i]), page);
        layout->addWidget(Location_[i]);
    }
    layout->addSpacing(10);
    layout->addWidget(WrappedLabel(
        QStringLiteral("Example: with the start URL http://www.example.com/docs/ the first choice loads "
                       "http://www.example.com/docs/guide/page.html but not http://www.example.com/news.html; the "
                       "second loads both but not http://files.example.net/setup.zip; the third loads all three. "
                       "Images are loaded from any location with every choice."),
        page));
    layout->addStretch(1);
    return page;
}

QWidget* TWizardForm::FinishPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("What would you like to do next : "), page));
    const char* const names[] = {"Download the Project now", "Download the Project later",
                                 "Set up advanced properties"};
    for (int i = 0; i < 3; ++i) {
        Step_[i] = new QRadioButton(QString::fromLatin1(names[i]), page);
        layout->addWidget(Step_[i]);
    }
    // Done while building the page, so a SetNextStep() call after construction can still replace
    // this default. Step_ is indexed by TNextStep, whose order names[] has to follow.
    Step_[wnDownloadLater]->setChecked(true);
    layout->addStretch(1);
    return page;
}

// Fills the widgets from the engine. The values are first copied into a local struct inside the
// ReadSettings callback, so no widget is touched there and no reference to the settings is held
// afterwards.
void TWizardForm::LoadFromEngine() {
    struct TValues {
        std::vector<std::string> URLs;
        std::string Title;
        int Level = 0;
        bool Text = true;
        std::array<bool, kSkipBoxCount> Download{};
        std::array<TFileFiltersLocation, 4> Locations{};
    };
    const TValues values = Engine_.ReadSettings([](const TProjectSettings& settings) {
        TValues v;
        v.URLs = settings.General().BaseURL();
        v.Title = settings.General().ProjectName();
        v.Level = settings.General().LevelLimit();
        v.Text = settings.FilterTextFiles().Download();
        for (int i = 0; i < kSkipBoxCount; ++i) v.Download[i] = SkipFilter(settings, i).Download();
        // The images filter is left out, because WriteToEngine gives it any location whatever the
        // choice; including it would spoil the comparison below.
        v.Locations = {settings.FilterArchiveFiles().FileLocation(), settings.FilterAudioFiles().FileLocation(),
                       settings.FilterTextFiles().FileLocation(), settings.FilterVideoFiles().FileLocation()};
        return v;
    });
    Editor_->SetURLs(values.URLs);
    Title_->setText(QString::fromStdString(values.Title));
    Level_->setValue(values.Level);
    // "All types" holds only if text and the four categories are all downloaded. With images alone
    // switched off, the skip button is chosen and box 0 ticked, since a tick means the opposite of
    // Download().
    bool all = values.Text;
    for (bool download : values.Download) all = all && download;
    (all ? AllTypes_ : SkipTypes_)->setChecked(true);
    for (int i = 0; i < kSkipBoxCount; ++i) {
        Skip_[i]->setChecked(!all && !values.Download[i]);
        // Set explicitly, because toggled() fires only on a change: if the skip button was off and
        // stays off, its handler does not run and the boxes would remain enabled.
        Skip_[i]->setEnabled(!all);
    }
    // A button stands for one location shared by the four filters. If they differ, say archives
    // from any site and the rest from the starting server, no entry of kLocations matches and the
    // starting server stays selected.
    TLocation location = wlStartingServer;
    for (int i = 0; i < 3; ++i) {
        bool same = true;
        for (TFileFiltersLocation value : values.Locations) same = same && value == kLocations[i];
        if (same) location = static_cast<TLocation>(i);
    }
    Location_[location]->setChecked(true);
}

// Turns the widgets' state back into settings, the reverse of LoadFromEngine. Everything is
// collected first and then applied in a single ChangeSettings call.
void TWizardForm::WriteToEngine() {
    const std::vector<std::string> urls = Editor_->URLs();
    const std::string title = Title_->text().trimmed().toStdString();
    const int level = Level_->value();
    const bool all = AllTypes_->isChecked();
    std::array<bool, kSkipBoxCount> download{};
    // A tick means skip, so the flag is inverted. `all` overrides it, because greyed boxes may
    // still carry ticks from an earlier choice.
    for (int i = 0; i < kSkipBoxCount; ++i) download[i] = all || !Skip_[i]->isChecked();
    TFileFiltersLocation location = fflStartingServer;
    for (int i = 0; i < 3; ++i) {
        if (Location_[i]->isChecked()) location = kLocations[i];
    }
    Engine_.ChangeSettings([&](TProjectSettings& settings) {
        settings.General().SetProjectName(title);
        settings.General().SetBaseURL(urls);
        settings.General().SetLevelLimit(level);
        settings.FilterTextFiles().SetDownload(true);
        for (int i = 0; i < kSkipBoxCount; ++i) SkipFilter(settings, i).SetDownload(download[i]);
        for (TOvelFileFilters* filter : {&settings.FilterArchiveFiles(), &settings.FilterAudioFiles(),
                                         &settings.FilterTextFiles(), &settings.FilterVideoFiles()}) {
            filter->SetFileLocation(location);
        }
        // Keeps the promise in the location page's text that images are loaded from any location
        // with every choice.
        settings.FilterImagesFiles().SetFileLocation(fflAySite);
    });
}

int TWizardForm::CurrentPage() const { return Pages_->currentIndex(); }

// Shows a page and sets the buttons to suit it. `page` must lie between 0 and kPageCount - 1, as
// it indexes kPageTitles unchecked; Next() and Back() see to that. The last page offers Finish in
// place of Next and Cancel, though Escape still reaches reject() there.
void TWizardForm::ShowPage(int page) {
    Pages_->setCurrentIndex(page);
    Header_->setVisible(page != 0);
    HeaderTitle_->setText(QString::fromLatin1(kPageTitles[page]));
    Back_->setEnabled(page > 0);
    const bool last = page == kPageCount - 1;
    Next_->setVisible(!last);
    Cancel_->setVisible(!last);
    Finish_->setVisible(last);
    (last ? Finish_ : Next_)->setDefault(true);
}

bool TWizardForm::LeaveURLPage() {
    // Must run first: an address still in the input field would otherwise be missing from URLs()
    // and from the validation.
    Editor_->AddPendingText();
    const std::vector<std::string> urls = Editor_->URLs();
    // Only the placeholder title is replaced, by a name taken from the first address, so a title
    // the user typed is kept.
    if (!urls.empty() && Title_->text().trimmed() == QLatin1String("Untitled")) {
        Title_->setText(QString::fromStdString(ServerOf(urls.front(), true)));
    }
    if (Editor_->Validate()) return true;
    ShowMessageBox("1. No Start URL defined / one or more Start URL's not valid. Please delete or correct the invalid "
                   "URL's (marked in red).\n",
                   mtError, {mbOK}, "Please correct the following errors");
    return false;
}

void TWizardForm::Next() {
    const int page = CurrentPage();
    if (page >= kPageCount - 1) return;
    // Page 1 is the address page. A failed check has already shown its message, and the wizard
    // stays where it is. Finish appears only on the last page, so a user clicking through has
    // passed this check on the way.
    if (page == 1 && !LeaveURLPage()) return;
    ShowPage(page + 1);
}

// Goes back without any check, so incomplete input does not hold the user on a page; the addresses
// are checked again on the next way forward.
void TWizardForm::Back() {
    if (CurrentPage() > 0) ShowPage(CurrentPage() - 1);
}

TWizardForm::TNextStep TWizardForm::NextStep() const {
    for (int i = 0; i < 3; ++i) {
        if (Step_[i]->isChecked()) return static_cast<TNextStep>(i);
    }
    // Reached only if no button is checked; it gives the same answer as the default set in
    // FinishPage.
    return wnDownloadLater;
}

void TWizardForm::SetNextStep(TNextStep step) { Step_[step]->setChecked(true); }

// Writes before the base call, which closes the dialog and emits accepted(), so that whoever
// reacts to it finds the new settings in the engine.
void TWizardForm::accept() {
    WriteToEngine();
    QDialog::accept();
}

// Cancel, Escape and the window's close button all end up here. A false from CloseWizard() keeps
// the wizard open with its input intact; without options it closes at once.
void TWizardForm::reject() {
    if (Options_ != nullptr && !Options_->CloseWizard()) return;
    QDialog::reject();
}

}  // namespace tessarine
