/*
 * Builds the pages of a project's settings and moves values between a TProjectSettings and the
 * widgets: Load fills the widgets from the settings, and Store writes them back. Nothing reaches
 * the settings while the user edits; the signal handlers here only adjust which widgets are
 * enabled and what the edit beside a check list shows. The security page needs one more step,
 * since its Prepare must run between Load and Store for a password change to take effect. Several
 * combo boxes, arrays and lists are matched to enums or tables purely by position, so their order
 * is part of the contract. The check list editor is a reusable widget with the same Load and Store
 * pair, embedded in the file category page.
 */
#include "shell/configure_pages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolTip>
#include <QVBoxLayout>

#include "foundation/password_verifier.h"
#include "shell/url_list_editor.h"

namespace tessarine {
namespace {

// The step only drives the arrows and the wheel. A typed value between steps is accepted, so a
// spin of 30 to 300 with step 10 can still hold 45.
QSpinBox* MakeSpin(int low, int high, QWidget* parent, int step = 1) {
    auto* spin = new QSpinBox(parent);
    spin->setRange(low, high);
    spin->setSingleStep(step);
    return spin;
}

// Shows a stored value, widening the spin's range when the value lies
// outside it (a project made by the command line or a template, or a value
// with a meaning of its own such as 0), so that OK writes back unchanged a
// value nobody touched.
void ShowStored(QSpinBox* spin, int value) {
    // Both limits are widened before setValue, because QSpinBox silently clamps to its range. A
    // stored 0 in a spin of 30 to 300 makes the range 0 to 300; without this it would show as 30
    // and be stored as 30. The range is not narrowed again afterwards.
    if (value < spin->minimum()) spin->setMinimum(value);
    if (value > spin->maximum()) spin->setMaximum(value);
    spin->setValue(value);
}

// Passing the list to the item's constructor appends the item and gives the list ownership, so
// callers may ignore the returned pointer.
QListWidgetItem* CheckItem(const QString& text, bool checked, QListWidget* list) {
    auto* item = new QListWidgetItem(text, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// A row of a label, a spin and an optional unit text.
QHBoxLayout* SpinRow(QSpinBox* spin, const char* unit) {
    // The row and the unit label are created without a parent; Qt assigns one once the row is
    // placed in a layout that belongs to a widget. The closing stretch takes the spare width, so
    // the spin keeps its natural size at the left.
    auto* row = new QHBoxLayout;
    row->addWidget(spin);
    if (unit != nullptr) row->addWidget(new QLabel(QString::fromLatin1(unit)));
    row->addStretch(1);
    return row;
}

}  // namespace

// Shows a tip just below the edit for five seconds and returns at once. It neither blocks nor
// moves the focus, so the caller itself has to abandon the action that needed the field. The empty
// rectangle means that mouse movement inside the edit does not dismiss the tip.
void ShowMissingField(QWidget* edit, const QString& text) {
    QToolTip::showText(edit->mapToGlobal(QPoint(8, edit->height())), QStringLiteral("Missing field\n") + text, edit,
                       QRect(), 5000);
}

// ---------------------------------------------------------------- check lists

TCheckListEditor::TCheckListEditor(const TTexts& texts, QWidget* parent)
    : QWidget(parent),
      Blank_(QString::fromLatin1(texts.Blank)),
      List_(new QListWidget(this)),
      Edit_(new QLineEdit(this)),
      Add_(new QPushButton(QString::fromLatin1(texts.Add), this)),
      Change_(new QPushButton(QString::fromLatin1(texts.Change), this)),
      Remove_(new QPushButton(QString::fromLatin1(texts.Remove), this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(List_, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(Edit_);
    for (QPushButton* button : {Add_, Change_, Remove_}) {
        // Push buttons in a QDialog are auto-default, so Enter pressed in the edit could otherwise
        // click one of these.
        button->setAutoDefault(false);
        side->addWidget(button);
    }
    side->addStretch(1);
    layout->addLayout(side);
    connect(Add_, &QPushButton::clicked, this, &TCheckListEditor::Add);
    connect(Change_, &QPushButton::clicked, this, &TCheckListEditor::Change);
    connect(Remove_, &QPushButton::clicked, this, &TCheckListEditor::Remove);
    // Selecting a row copies its text into the edit, ready for Change. When the selection
    // disappears the row is -1: the edit then keeps its text, and only the buttons are refreshed.
    connect(List_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) Edit_->setText(List_->item(row)->text());
        UpdateButtons();
    });
    UpdateButtons();
}

// Replaces the whole content, keeping the order of the values. The buttons are refreshed at the
// end because clearing the list also drops the current item that Change and Remove act on.
void TCheckListEditor::Load(const TCheckStrings& values) {
    List_->clear();
    for (int i = 0; i < values.Count(); ++i) {
        CheckItem(QString::fromStdString(values.Get(i).Value()), values.Get(i).Checked(), List_);
    }
    UpdateButtons();
}

// Empties the target first and rebuilds it in the displayed order, so removed entries vanish and
// the check marks travel with their texts.
void TCheckListEditor::Store(TCheckStrings& values) const {
    values.Clear();
    for (int i = 0; i < List_->count(); ++i) {
        values.Add(List_->item(i)->text().toStdString()).SetChecked(List_->item(i)->checkState() == Qt::Checked);
    }
}

// Guards both Add and Change. Text made only of spaces counts as blank, matching the trimming
// those two apply before they use it; on failure the tip is already shown and the caller just
// returns.
bool TCheckListEditor::EditFilled() {
    if (!Edit_->text().trimmed().isEmpty()) return true;
    ShowMissingField(Edit_, Blank_);
    return false;
}

void TCheckListEditor::Add() {
    if (!EditFilled()) return;
    // The new entry starts checked and becomes the current one. That fires currentRowChanged,
    // which puts the trimmed text back into the edit and enables Change and Remove, so no explicit
    // refresh is needed here. Existing rows are not compared, so adding the same text twice gives
    // two rows.
    List_->setCurrentItem(CheckItem(Edit_->text().trimmed(), true, List_));
}

// Only the text is replaced; the row keeps its position and its check mark.
void TCheckListEditor::Change() {
    QListWidgetItem* item = List_->currentItem();
    if (item == nullptr || !EditFilled()) return;
    item->setText(Edit_->text().trimmed());
}

void TCheckListEditor::Remove() {
    // Deleting a QListWidgetItem also takes it out of its list, and with no current item this
    // deletes a null pointer, which does nothing.
    delete List_->currentItem();
    UpdateButtons();
}

// Change and Remove need a current row in an enabled editor. Add is left out because it needs no
// row and checks the edit when clicked.
void TCheckListEditor::UpdateButtons() {
    const bool selected = List_->currentItem() != nullptr && isEnabled();
    Change_->setEnabled(selected);
    Remove_->setEnabled(selected);
}

void TCheckListEditor::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange) return;
    // A list that cannot be edited is drawn in the button-shadow colour.
    QPalette palette = List_->palette();
    // The colours come from a fresh QPalette, which is the application's, and not from the list's
    // own palette. The list's Base may already have been replaced by the grey, so it could not
    // supply the normal colour when the editor is enabled again.
    palette.setColor(QPalette::Base, isEnabled() ? QPalette().color(QPalette::Base) : QPalette().color(QPalette::Button));
    List_->setPalette(palette);
    UpdateButtons();
}

// ---------------------------------------------------------------- general

TGeneralPage::TGeneralPage(QWidget* parent)
    : TSettingsPage(parent),
      Name_(new QLineEdit(this)),
      Editor_(new TUrlListEditor(this)),
      Level_(MakeSpin(0, 100, this)),
      Description_(new QPlainTextEdit(this)) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Project name"), Name_);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Start URL(s) :"), this));
    // The stretch factors share spare height two to one between the URL list and the description,
    // while the level row keeps its own height.
    layout->addWidget(Editor_, 2);
    auto* level = new QHBoxLayout;
    level->addWidget(new QLabel(QStringLiteral("Level"), this));
    level->addWidget(Level_);
    level->addStretch(1);
    layout->addLayout(level);
    auto* label = new QLabel(QStringLiteral("&Description"), this);
    label->setBuddy(Description_);
    layout->addWidget(label);
    layout->addWidget(Description_, 1);
}

void TGeneralPage::Load(const TProjectSettings& settings) {
    Name_->setText(QString::fromStdString(settings.General().ProjectName()));
    Editor_->SetURLs(settings.General().BaseURL());
    ShowStored(Level_, settings.General().LevelLimit());
    // The settings hold the description as separate lines and the edit holds one text, so the
    // lines are joined here and split again in Store.
    QStringList lines;
    for (const std::string& line : settings.General().Description()) lines << QString::fromStdString(line);
    Description_->setPlainText(lines.join(QLatin1Char('\n')));
}

void TGeneralPage::Store(TProjectSettings& settings) const {
    settings.General().SetProjectName(Name_->text().toStdString());
    settings.General().SetBaseURL(Editor_->URLs());
    settings.General().SetLevelLimit(Level_->value());
    std::vector<std::string> lines;
    const QString text = Description_->toPlainText();
    // Splitting an empty text would yield one empty line, so an empty edit is stored as no lines
    // at all. Blank lines inside a text survive: "a", an empty line and "b" come back as three
    // entries.
    if (!text.isEmpty()) {
        for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
    }
    settings.General().SetDescription(std::move(lines));
}

// ---------------------------------------------------------------- threading and resources

TSystemPage::TSystemPage(QWidget* parent) : TSettingsPage(parent), Priority_(new QComboBox(this)) {
    auto* layout = new QVBoxLayout(this);
    auto* priority = new QGroupBox(QStringLiteral("Process Priority"), this);
    auto* priorityLayout = new QVBoxLayout(priority);
    // The position of each text is the numeric value of the thread priority it stands for: Load
    // selects by that number and Store casts the index back. Reordering the texts would change the
    // meaning of stored priorities.
    for (const char* text :
         {"The thread executes only when the system is idle. ", "The thread's priority is two points below normal.",
          "The thread's priority is one point below normal.", "The thread has normal priority.",
          "The thread's priority is one point above normal.", "The thread's priority is two points above normal.",
          "The thread gets highest priority."}) {
        Priority_->addItem(QString::fromLatin1(text));
    }
    priorityLayout->addWidget(Priority_);
    layout->addWidget(priority);

    auto* resources = new QGroupBox(QStringLiteral("Threads and connections"), this);
    auto* form = new QFormLayout(resources);
    Spins_[spThreads] = MakeSpin(1, 100, this);
    // This minimum is 30, so a stored time-out of 0 fits only after ShowStored has widened the
    // range. Load sets the "automatic" text only in that case, since Qt shows the special text at
    // whatever the minimum is, and a real 30 would otherwise read as automatic.
    Spins_[spTimeout] = MakeSpin(30, 300, this, 10);
    Spins_[spRetries] = MakeSpin(0, 10, this);
    Spins_[spDeadline] = MakeSpin(0, 3600, this, 30);
    // The special text replaces the number at the spin's minimum, here 0. The value itself stays
    // 0, and that is what Store writes; the two spins below with special texts work the same way.
    Spins_[spDeadline]->setSpecialValueText(QStringLiteral("automatic"));
    Spins_[spPerServer] = MakeSpin(0, 100, this);
    Spins_[spPerServer]->setSpecialValueText(QStringLiteral("no limit"));
    Spins_[spPause] = MakeSpin(0, 60000, this, 100);
    Spins_[spPerTick] = MakeSpin(0, 100, this);
    Spins_[spPerTick]->setSpecialValueText(QStringLiteral("every free thread"));
    form->addRow(QStringLiteral("Threads Number"), SpinRow(Spins_[spThreads], nullptr));
    form->addRow(QStringLiteral("Connection Timeout"), SpinRow(Spins_[spTimeout], "sec"));
    form->addRow(QStringLiteral("Retries on Failed"), SpinRow(Spins_[spRetries], nullptr));
    form->addRow(QStringLiteral("Longest request"), SpinRow(Spins_[spDeadline], "sec"));
    form->addRow(QStringLiteral("Connections per server"), SpinRow(Spins_[spPerServer], nullptr));
    form->addRow(QStringLiteral("Pause between requests to a server"), SpinRow(Spins_[spPause], "ms"));
    form->addRow(QStringLiteral("New downloads per 100 ms"), SpinRow(Spins_[spPerTick], nullptr));
    layout->addWidget(resources);

    auto* lists = new QGroupBox(QStringLiteral("Lists"), this);
    auto* listsLayout = new QVBoxLayout(lists);
    // Indexed by the bd constants that Load and Store use, so the captions must stay in the order
    // of those constants.
    const char* const names[kBuildCount] = {"Build Ready Links Tree", "Build Ignored Links List", "Build Emails List"};
    for (int i = 0; i < kBuildCount; ++i) {
        Build_[i] = new QCheckBox(QString::fromLatin1(names[i]), lists);
        listsLayout->addWidget(Build_[i]);
    }
    layout->addWidget(lists);
    layout->addStretch(1);
}

void TSystemPage::Load(const TProjectSettings& settings) {
    const TSystem& system = settings.System();
    Priority_->setCurrentIndex(system.ThreadsPriority());
    // Matched to Spins_ by position, so the order must follow the sp constants. Swapping two
    // entries would still compile but show each value in the other's spin.
    const int values[kSpinCount] = {system.ThreadsCount(),     system.ConnectionTimeout(),
                                    system.RetriesOnFailed(),  system.RequestDeadline(),
                                    system.MaxConnectionsPerServer(), system.RequestPause(),
                                    system.FetchesPerTick()};
    for (int i = 0; i < kSpinCount; ++i) ShowStored(Spins_[i], values[i]);
    // A time-out of 0 leaves it to the engine's own default.
    if (system.ConnectionTimeout() <= 0) Spins_[spTimeout]->setSpecialValueText(QStringLiteral("automatic"));
    Build_[bdReadyTree]->setChecked(system.BuildAllTree());
    Build_[bdIgnored]->setChecked(system.BuildIgnored());
    Build_[bdEmails]->setChecked(system.BuildEmails());
}

void TSystemPage::Store(TProjectSettings& settings) const {
    TSystem& system = settings.System();
    system.SetThreadsPriority(static_cast<TThreadPriority>(Priority_->currentIndex()));
    // The 8-bit casts for threads and retries suit the ranges set in the constructor, at most 100
    // and 10. Raising either limit above 255 would make the cast drop the high bits.
    system.SetThreadsCount(static_cast<uint8_t>(Spins_[spThreads]->value()));
    system.SetConnectionTimeout(Spins_[spTimeout]->value());
    system.SetRetriesOnFailed(static_cast<uint8_t>(Spins_[spRetries]->value()));
    system.SetRequestDeadline(Spins_[spDeadline]->value());
    system.SetMaxConnectionsPerServer(Spins_[spPerServer]->value());
    system.SetRequestPause(Spins_[spPause]->value());
    system.SetFetchesPerTick(Spins_[spPerTick]->value());
    // Through the setters, so that the project window adds or drops its lists.
    system.SetBuildAllTree(Build_[bdReadyTree]->isChecked());
    system.SetBuildIgnored(Build_[bdIgnored]->isChecked());
    system.SetBuildEmails(Build_[bdEmails]->isChecked());
}

// ---------------------------------------------------------------- save and security

TSecurityPage::TSecurityPage(QWidget* parent)
    : TSettingsPage(parent),
      AutoSave_(new QCheckBox(QStringLiteral("Enable Autosave"), this)),
      Interval_(MakeSpin(1, 20, this)),
      Confirmation_(new QCheckBox(QStringLiteral("&Show confirmation dialog before save"), this)),
      Protect_(new QCheckBox(QStringLiteral("Password protect web archive"), this)),
      Password_(new QLineEdit(this)) {
    auto* layout = new QVBoxLayout(this);
    auto* autosave = new QGroupBox(QStringLiteral("Autosave"), this);
    auto* autosaveLayout = new QVBoxLayout(autosave);
    autosaveLayout->addWidget(AutoSave_);
    auto* interval = new QHBoxLayout;
    interval->addWidget(new QLabel(QStringLiteral("Interval "), autosave));
    interval->addLayout(SpinRow(Interval_, "(minutes)"));
    autosaveLayout->addLayout(interval);
    autosaveLayout->addWidget(Confirmation_);
    layout->addWidget(autosave);

    auto* security = new QGroupBox(QStringLiteral("Security"), this);
    auto* securityLayout = new QVBoxLayout(security);
    securityLayout->addWidget(Protect_);
    Password_->setEchoMode(QLineEdit::Password);
    securityLayout->addWidget(Password_);
    auto* note = new QLabel(
        QStringLiteral("(Please save the document in order to apply the password protection setting.)"), security);
    note->setWordWrap(true);
    securityLayout->addWidget(note);
    layout->addWidget(security);
    layout->addStretch(1);

    // The interval and the confirmation only matter while autosave is on. They are disabled rather
    // than cleared, so Store still writes their values when autosave is off.
    connect(AutoSave_, &QCheckBox::toggled, this, [this](bool on) {
        Interval_->setEnabled(on);
        Confirmation_->setEnabled(on);
    });
    connect(Protect_, &QCheckBox::toggled, Password_, &QLineEdit::setEnabled);
}

void TSecurityPage::Load(const TProjectSettings& settings) {
    AutoSave_->setChecked(settings.AutoSave().Enabled());
    ShowStored(Interval_, settings.AutoSave().Interval());
    Confirmation_->setChecked(settings.AutoSave().Confirmation());
    // Set explicitly because toggled fires only on a change. A new page's box is already
    // unchecked, so loading a project without autosave emits nothing and would leave both widgets
    // enabled.
    Interval_->setEnabled(AutoSave_->isChecked());
    Confirmation_->setEnabled(AutoSave_->isChecked());
    // The project keeps only a verifier of its password: an empty edit of a
    // protected project keeps the password it has.
    HadPassword_ = settings.General().HasPassword();
    // Starting from the stored verifier lets Store write back the same one when the password is
    // left alone.
    Verifier_ = settings.General().PasswordVerifier();
    Protect_->setChecked(HadPassword_);
    // Any text in this edit counts as a new password in Prepare, so text left from before the load
    // must go. The placeholder tells the user that a password exists without showing it.
    Password_->clear();
    Password_->setPlaceholderText(HadPassword_ ? QStringLiteral("(unchanged)") : QString());
    Password_->setEnabled(HadPassword_);
}

// Settles Verifier_ for Store, which merely copies it. Protection switched off clears it, and a
// typed password replaces it. With an empty edit, a project that had a password keeps the verifier
// taken in Load, while one that had none stays unprotected even though the box is checked.
void TSecurityPage::Prepare() {
    if (!Protect_->isChecked()) {
        Verifier_.clear();
    } else if (!Password_->text().isEmpty()) {
        Verifier_ = MakePasswordVerifier(Password_->text().toStdString());
    } else if (!HadPassword_) {
        Verifier_.clear();
    }
}

void TSecurityPage::Store(TProjectSettings& settings) const {
    settings.AutoSave().SetEnabled(AutoSave_->isChecked());
    settings.AutoSave().SetInterval(Interval_->value());
    settings.AutoSave().SetConfirmation(Confirmation_->isChecked());
    settings.General().SetPasswordVerifier(Verifier_);
}

// ---------------------------------------------------------------- file categories

TFileCategoryPage::TFileCategoryPage(TFileCategory category, QWidget* parent)
    : TSettingsPage(parent),
      Category_(category),
      Panel_(new QWidget(this)),
      Location_(new QComboBox(Panel_)),
      AllSizes_(new QRadioButton(QStringLiteral("Load all sizes"), Panel_)),
      SelectedSizes_(new QRadioButton(QStringLiteral("Load only selected files sizes"), Panel_)),
      MinBox_(new QCheckBox(QStringLiteral("Minimun Size"), Panel_)),
      MinSpin_(MakeSpin(0, 100, Panel_)),
      MaxBox_(new QCheckBox(QStringLiteral("Maximum Size"), Panel_)),
      MaxSpin_(MakeSpin(0, 100, Panel_)),
      AllTypes_(new QRadioButton(QStringLiteral("Load all files listed below"), Panel_)),
      SelectedTypes_(new QRadioButton(QStringLiteral("Load only selected files types"), Panel_)),
      Extensions_(new TCheckListEditor({"<< &Add", "&Change", "&Remove >>", "The file extension can't be blank !"},
                                       Panel_)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Every control sits inside Panel_ because the panel's enabled flag doubles as the category's
    // download switch; see Switch and SetSwitch.
    outer->addWidget(Panel_);
    auto* layout = new QVBoxLayout(Panel_);
    auto* locations = new QGroupBox(QStringLiteral("Locations"), Panel_);
    auto* locationLayout = new QVBoxLayout(locations);
    // The index of a text is cast to TFileFiltersLocation in Store and set from it in Load, so
    // these lines must stay in the order of that enum.
    for (const char* text : {"Load only from starting server (using Folder and File filters)",
                             "Load only from starting directory (using File filters)",
                             "Load from any site (using Servers and File filters)"}) {
        Location_->addItem(QString::fromLatin1(text));
    }
    locationLayout->addWidget(Location_);
    layout->addWidget(locations);

    auto* sizes = new QGroupBox(QStringLiteral("Sizes"), Panel_);
    auto* sizesLayout = new QGridLayout(sizes);
    sizesLayout->addWidget(AllSizes_, 0, 0);
    sizesLayout->addWidget(SelectedSizes_, 1, 0);
    sizesLayout->addWidget(MinBox_, 0, 1);
    sizesLayout->addLayout(SpinRow(MinSpin_, "Kb"), 0, 2);
    sizesLayout->addWidget(MaxBox_, 1, 1);
    sizesLayout->addLayout(SpinRow(MaxSpin_, "Kb"), 1, 2);
    // All four radio buttons are created as children of Panel_. A button group for each pair makes
    // the size choice exclusive on its own, independent of the type choice below.
    auto* sizeChoice = new QButtonGroup(sizes);
    sizeChoice->addButton(AllSizes_);
    sizeChoice->addButton(SelectedSizes_);
    layout->addWidget(sizes);

    auto* extensions = new QGroupBox(QStringLiteral("Extensions"), Panel_);
    auto* extensionsLayout = new QVBoxLayout(extensions);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(AllTypes_);
    typeRow->addWidget(SelectedTypes_);
    typeRow->addStretch(1);
    auto* typeChoice = new QButtonGroup(extensions);
    typeChoice->addButton(AllTypes_);
    typeChoice->addButton(SelectedTypes_);
    extensionsLayout->addLayout(typeRow);
    extensionsLayout->addWidget(Extensions_, 1);
    layout->addWidget(extensions, 1);

    // AllSizes_ needs no connection: choosing it unchecks SelectedSizes_, whose toggled signal
    // then fires. The casts give the three buttons the common type that the braced list requires.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(SelectedSizes_), static_cast<QAbstractButton*>(MinBox_),
                                    static_cast<QAbstractButton*>(MaxBox_)}) {
        connect(button, &QAbstractButton::toggled, this, &TFileCategoryPage::UpdateSizes);
    }
}

// A limit's spin is editable only when sizes are selected and its own box is checked. With
// selected sizes, the minimum checked and the maximum not, only MinSpin_ is enabled. Values behind
// disabled widgets are kept, and Store still writes them.
void TFileCategoryPage::UpdateSizes() {
    const bool selected = SelectedSizes_->isChecked();
    MinBox_->setEnabled(selected);
    MaxBox_->setEnabled(selected);
    MinSpin_->setEnabled(selected && MinBox_->isChecked());
    MaxSpin_->setEnabled(selected && MaxBox_->isChecked());
}

void TFileCategoryPage::Load(const TProjectSettings& settings) {
    // One page class serves the different categories; Category_ decides which filter is read here
    // and written in Store.
    const TOvelFileFilters& filter = CategoryFilter(settings, Category_);
    Location_->setCurrentIndex(filter.FileLocation());
    (filter.FileSizeUsage() == ffsSelected ? SelectedSizes_ : AllSizes_)->setChecked(true);
    MinBox_->setChecked(filter.FileMinSize().Enabled());
    // The size spins start at 0 to 100, and a larger stored size raises the upper limit: 500 makes
    // it 0 to 500 instead of being cut to 100.
    ShowStored(MinSpin_, filter.FileMinSize().Size());
    MaxBox_->setChecked(filter.FileMaxSize().Enabled());
    ShowStored(MaxSpin_, filter.FileMaxSize().Size());
    (filter.FileExtensionsUsage() == ffeSelected ? SelectedTypes_ : AllTypes_)->setChecked(true);
    Extensions_->Load(filter.FileExtensions());
    // Disabling the panel also disables the extension editor, which then greys its list through
    // changeEvent. UpdateSizes may follow even with the panel off, since Qt remembers each child's
    // own flag and applies it when the panel is enabled again. It is called directly because
    // buttons already in the loaded state emit no toggled signal.
    SetSwitch(filter.Download());
    UpdateSizes();
}

void TFileCategoryPage::Store(TProjectSettings& settings) const {
    TOvelFileFilters& filter = CategoryFilter(settings, Category_);
    filter.SetDownload(Switch());
    filter.SetFileLocation(static_cast<TFileFiltersLocation>(Location_->currentIndex()));
    filter.SetFileSizeUsage(SelectedSizes_->isChecked() ? ffsSelected : ffsAll);
    filter.FileMinSize().SetEnabled(MinBox_->isChecked());
    filter.FileMinSize().SetSize(MinSpin_->value());
    filter.FileMaxSize().SetEnabled(MaxBox_->isChecked());
    filter.FileMaxSize().SetSize(MaxSpin_->value());
    filter.SetFileExtensionsUsage(SelectedTypes_->isChecked() ? ffeSelected : ffeAll);
    Extensions_->Store(filter.FileExtensions());
}

// Asks whether the panel is enabled relative to this page, ignoring the state of the page and its
// ancestors. A plain isEnabled would return false while the surrounding window is disabled, and
// Store would then record the download as off.
bool TFileCategoryPage::Switch() const { return Panel_->isEnabledTo(this); }

void TFileCategoryPage::SetSwitch(bool on) { Panel_->setEnabled(on); }

// ---------------------------------------------------------------- tags

namespace {

struct TTagEntry {
    const char* Caption;
    TOvelPublishedTagsKind Kind;
};

// Row i of the tag list stands for entry i of this table, for the caption as well as the kind. A
// new tag needs only a new entry here, since the constructor, Load and Store all follow the table.
constexpr TTagEntry kTags[] = {
    {"Anchor", eptAnchor}, {"Applet", eptApplet}, {"Area", eptArea},     {"Base", eptBase},
    {"BgSound", eptBgSound}, {"Body", eptBody},   {"Comment", eptComment}, {"Embedded", eptEmbed},
    {"Form", eptForm},     {"Frame", eptFrame},   {"IFrame", eptIFrame}, {"Image", eptImage},
    {"Input", eptInput},   {"Layer", eptLayer},   {"Link", eptLink},     {"Meta", eptMeta},
    {"Object", eptObject}, {"Redirect", eptRedirect}, {"Script", eptScript}, {"Sound", eptSound},
    {"Table", eptTable},   {"TD", eptTD},         {"TH", eptTH},         {"TR", eptTR},
};

}  // namespace

TTagsPage::TTagsPage(QWidget* parent)
    : TSettingsPage(parent),
      Basic_(new QRadioButton(QStringLiteral("Basic mode"), this)),
      Aggressive_(new QRadioButton(QStringLiteral("Aggresive Mode"), this)),
      Java_(new QCheckBox(QStringLiteral("JAVA"), this)),
      CSS_(new QCheckBox(QStringLiteral("CSS"), this)),
      Tags_(new QListWidget(this)) {
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* mode = new QGroupBox(QStringLiteral("Tags recognition mode"), this);
    auto* modeLayout = new QVBoxLayout(mode);
    modeLayout->addWidget(Basic_);
    modeLayout->addWidget(Aggressive_);
    left->addWidget(mode);
    auto* extra = new QGroupBox(QStringLiteral("Extra HTML Tags"), this);
    auto* extraLayout = new QVBoxLayout(extra);
    // A fixed reminder that HTML is always recognised. Nothing reads this box, hence no member for
    // it; Store includes ertHTML regardless.
    auto* html = new QCheckBox(QStringLiteral("HTML/DHTML"), extra);
    html->setChecked(true);
    html->setEnabled(false);
    extraLayout->addWidget(html);
    extraLayout->addWidget(Java_);
    extraLayout->addWidget(CSS_);
    left->addWidget(extra);
    left->addStretch(1);
    layout->addLayout(left, 1);
    auto* tags = new QGroupBox(QStringLiteral("Html Tags"), this);
    auto* tagsLayout = new QVBoxLayout(tags);
    tagsLayout->addWidget(Tags_);
    layout->addWidget(tags, 1);
    // Tags_ must be filled from this table alone and never sorted, as Load and Store use the row
    // number as an index into kTags. The rows start unchecked until Load sets them.
    for (const TTagEntry& tag : kTags) CheckItem(QString::fromLatin1(tag.Caption), false, Tags_);
}

void TTagsPage::Load(const TProjectSettings& settings) {
    const TOvelTagsRecognition& tags = settings.TagsRecognition();
    (tags.RecognitionMode() == erBasic ? Basic_ : Aggressive_)->setChecked(true);
    Java_->setChecked(tags.Recognition().Contains(ertJava));
    CSS_->setChecked(tags.Recognition().Contains(ertCSS));
    for (int i = 0; i < Tags_->count(); ++i) {
        Tags_->item(i)->setCheckState(tags.TagsSensibility().Contains(kTags[i].Kind) ? Qt::Checked : Qt::Unchecked);
    }
}

void TTagsPage::Store(TProjectSettings& settings) const {
    TOvelTagsRecognition& tags = settings.TagsRecognition();
    tags.SetRecognitionMode(Basic_->isChecked() ? erBasic : erAggresive);
    // The set is built anew, beginning with HTML and adding the two optional kinds, so unchecking
    // JAVA or CSS removes it from the settings.
    TOvelRecognition recognition{ertHTML};
    if (Java_->isChecked()) recognition.Include(ertJava);
    if (CSS_->isChecked()) recognition.Include(ertCSS);
    tags.SetRecognition(recognition);
    // Likewise rebuilt from the checked rows rather than merged with the stored set, which is how
    // an unchecked tag gets dropped.
    TOvelTagSensibility set;
    for (int i = 0; i < Tags_->count(); ++i) {
        if (Tags_->item(i)->checkState() == Qt::Checked) set.Include(kTags[i].Kind);
    }
    tags.SetTagsSensibility(set);
}

}  // namespace tessarine
