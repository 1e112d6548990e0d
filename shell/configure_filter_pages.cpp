// The URL filter, link translation and password pages of the project
// properties dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "shell/configure_pages.h"

namespace tessarine {
namespace {

constexpr TCheckListEditor::TTexts kKeywordTexts{"&Add >>", "&Change", "&Remove <<", "Please enter the filter!"};

// Makes one radio button per text and stores it at the same position in `buttons`, the position
// CheckedIndex later reports. The buttons share the group box as parent, which makes Qt treat them
// as exclusive: checking one unchecks the others, so the Load methods set only the chosen one.
template <size_t N>
QGroupBox* RadioGroup(const char* title, std::array<QRadioButton*, N>& buttons, const std::array<const char*, N>& texts,
                      QWidget* parent) {
    auto* group = new QGroupBox(QString::fromLatin1(title), parent);
    auto* layout = new QVBoxLayout(group);
    for (size_t i = 0; i < N; ++i) {
        buttons[i] = new QRadioButton(QString::fromLatin1(texts[i]), group);
        layout->addWidget(buttons[i]);
    }
    return group;
}

// Gives the position of the checked button, or 0 when none is checked, so a group that was never
// loaded is stored as its first choice.
template <size_t N>
int CheckedIndex(const std::array<QRadioButton*, N>& buttons) {
    for (size_t i = 0; i < N; ++i) {
        if (buttons[i]->isChecked()) return static_cast<int>(i);
    }
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- keywords

TKeywordsBox::TKeywordsBox(QWidget* parent)
    : QWidget(parent),
      Enabled_(new QCheckBox(QStringLiteral("Keywords : "), this)),
      Show_(new QComboBox(this)),
      Lists_(new QStackedWidget(this)),
      Included_(new TCheckListEditor(kKeywordTexts, Lists_)),
      Excluded_(new TCheckListEditor(kKeywordTexts, Lists_)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->addWidget(Enabled_);
    Show_->addItems({QStringLiteral("Show included Keywords"), QStringLiteral("Show excluded Keywords")});
    row->addWidget(Show_, 1);
    layout->addLayout(row);
    // The order of these two calls must match the combo's items, because the combo's index is
    // passed straight on as the stack's page: 0 is the included list, 1 the excluded one.
    Lists_->addWidget(Included_);
    Lists_->addWidget(Excluded_);
    layout->addWidget(Lists_, 1);
    connect(Show_, &QComboBox::currentIndexChanged, Lists_, &QStackedWidget::setCurrentIndex);
    connect(Enabled_, &QCheckBox::toggled, this, &TKeywordsBox::UpdateEnabled);
}

// Always opens on the included list. The last call is needed because `toggled` is sent only when
// the tick really changes: loading unticked rules into an unticked box would otherwise leave the
// lists as they were.
void TKeywordsBox::Load(const TOvelRules& rules) {
    Enabled_->setChecked(rules.Enabled());
    Show_->setCurrentIndex(0);
    Included_->Load(rules.IncludedKeywords());
    Excluded_->Load(rules.ExcludedKeywords());
    UpdateEnabled();
}

// Both lists are written whichever one is showing and even while the box is unticked, so switching
// keywords off does not drop the words entered.
void TKeywordsBox::Store(TOvelRules& rules) const {
    rules.SetEnabled(Enabled_->isChecked());
    Included_->Store(rules.IncludedKeywords());
    Excluded_->Store(rules.ExcludedKeywords());
}

// Greys the check box without changing its tick. When the page allows keywords again,
// UpdateEnabled finds the old tick and brings the lists back by itself.
void TKeywordsBox::SetAllowed(bool allowed) {
    Enabled_->setEnabled(allowed);
    UpdateEnabled();
}

void TKeywordsBox::UpdateEnabled() {
    // Two conditions must hold: the user ticked the box, and the page allows keywords. A ticked
    // but greyed box therefore still leaves the combo and lists disabled.
    const bool on = Enabled_->isChecked() && Enabled_->isEnabled();
    Show_->setEnabled(on);
    Lists_->setEnabled(on);
}

// ---------------------------------------------------------------- server, folder and file filters

TServerFiltersPage::TServerFiltersPage(QWidget* parent)
    : TSettingsPage(parent),
      FollowDomains_(new QCheckBox(QStringLiteral("Follow appropiate domains only"), this)),
      Keywords_(new TKeywordsBox(this)) {
    auto* layout = new QVBoxLayout(this);
    // The radio buttons in the order of the enumeration.
    std::array<QRadioButton*, 3> inPageOrder{};
    QGroupBox* protocols = RadioGroup<3>(
        "Servers Protocols", inPageOrder,
        {"Load only starting protocol", "Load all protocols", "Load the starting protocol and "}, this);
    // Rules_ is indexed by enumeration value while the local array follows the order on the page.
    // This mapping lets Load pick a button directly by the stored value and lets Store cast the
    // checked index back, even if the two orders differ.
    Rules_[esrStartingProtocol] = inPageOrder[0];
    Rules_[esrAll] = inPageOrder[1];
    Rules_[esrStartingProtocolAnd] = inPageOrder[2];
    auto* boxes = new QHBoxLayout;
    // The indent sets the protocol boxes under the last radio button, whose text "Load the
    // starting protocol and " they complete.
    boxes->setContentsMargins(24, 0, 0, 0);
    const char* const names[] = {"HTTP", "HTTPS", "FTP"};
    for (int i = 0; i < 3; ++i) {
        // Positions 0, 1 and 2 stand for HTTP, HTTPS and FTP; Load and Store use the same numbers,
        // so a change of order here must be made there too.
        Protocols_[i] = new QCheckBox(QString::fromLatin1(names[i]), protocols);
        boxes->addWidget(Protocols_[i]);
    }
    boxes->addStretch(1);
    static_cast<QVBoxLayout*>(protocols->layout())->addLayout(boxes);
    layout->addWidget(protocols);
    auto* keywords = new QGroupBox(QStringLiteral("Servers Keywords"), this);
    auto* keywordsLayout = new QVBoxLayout(keywords);
    keywordsLayout->addWidget(FollowDomains_);
    keywordsLayout->addWidget(Keywords_, 1);
    layout->addWidget(keywords, 1);
    // Choosing another rule unchecks this button, which sends `toggled` with false and greys the
    // three boxes; their ticks are kept.
    connect(Rules_[esrStartingProtocolAnd], &QRadioButton::toggled, this, [this](bool on) {
        for (QCheckBox* box : Protocols_) box->setEnabled(on);
    });
}

void TServerFiltersPage::Load(const TProjectSettings& settings) {
    const TOvelServerRules& rules = settings.ServerRules();
    Rules_[rules.ServerRules()]->setChecked(true);
    Protocols_[0]->setChecked(rules.HTTP());
    Protocols_[1]->setChecked(rules.HTTPS());
    Protocols_[2]->setChecked(rules.FTP());
    // Set directly as well as through the signal, since `toggled` is not sent when the button
    // already had the state being loaded. With the first rule loaded into a new page, for example,
    // the third button stays unchecked and no signal would grey the boxes.
    for (QCheckBox* box : Protocols_) box->setEnabled(rules.ServerRules() == esrStartingProtocolAnd);
    FollowDomains_->setChecked(rules.FollowApropiateDomains());
    Keywords_->Load(rules);
}

// The protocol ticks are saved under every rule, not just the one that enables them, so they are
// there again when the user returns to that rule. The keywords go into the same rules object.
void TServerFiltersPage::Store(TProjectSettings& settings) const {
    TOvelServerRules& rules = settings.ServerRules();
    rules.SetServerRules(static_cast<TOvelServersRules>(CheckedIndex(Rules_)));
    rules.SetHTTP(Protocols_[0]->isChecked());
    rules.SetHTTPS(Protocols_[1]->isChecked());
    rules.SetFTP(Protocols_[2]->isChecked());
    rules.SetFollowApropiateDomains(FollowDomains_->isChecked());
    Keywords_->Store(rules);
}

// Builds a page of radio buttons above a keyword box. The last choice is the one that uses
// keywords, so a new choice belongs before it, and `choices` must not be empty because the last
// button is taken with back().
TKeywordRulesPage::TKeywordRulesPage(const char* title, const std::vector<const char*>& choices, QWidget* parent)
    : TSettingsPage(parent), Keywords_(new TKeywordsBox(this)) {
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QString::fromLatin1(title), this);
    auto* groupLayout = new QVBoxLayout(group);
    for (const char* text : choices) {
        Rules_.push_back(new QRadioButton(QString::fromLatin1(text), group));
        groupLayout->addWidget(Rules_.back());
    }
    groupLayout->addWidget(Keywords_, 1);
    layout->addWidget(group, 1);
    // Selecting any earlier choice unchecks the last button, and its `toggled(false)` disables the
    // keyword box.
    connect(Rules_.back(), &QRadioButton::toggled, Keywords_, &TKeywordsBox::SetAllowed);
}

// SetAllowed is called explicitly because checking a button that is already checked sends no
// signal. It uses the last button's state after `choice` was applied, so it has to follow the
// setChecked call.
void TKeywordRulesPage::LoadRules(int choice, const TOvelRules& rules) {
    RuleButton(choice)->setChecked(true);
    Keywords_->Load(rules);
    Keywords_->SetAllowed(Rules_.back()->isChecked());
}

// Writes the keywords into `rules` and returns the position of the checked button, 0 if there is
// none. The callers cast that number to their own enumeration, so the order of the texts given to
// the constructor has to follow the enumeration's values.
int TKeywordRulesPage::StoreRules(TOvelRules& rules) const {
    Keywords_->Store(rules);
    for (size_t i = 0; i < Rules_.size(); ++i) {
        if (Rules_[i]->isChecked()) return static_cast<int>(i);
    }
    return 0;
}

// Of the three choices the last, at position 2, is the one that opens the keyword box.
TFolderFiltersPage::TFolderFiltersPage(QWidget* parent)
    : TKeywordRulesPage("Folder filters",
                        {"Load files only from starting directory and below", "Load files from all directories",
                         "Load using custom configuration (keywords)"},
                        parent) {}

void TFolderFiltersPage::Load(const TProjectSettings& settings) {
    // The same rules object is passed for both parts: its directory rule selects the button and
    // its keywords fill the box.
    LoadRules(settings.DirectoryRules().DirectoryRules(), settings.DirectoryRules());
}

void TFolderFiltersPage::Store(TProjectSettings& settings) const {
    TOvelDirectoryRules& rules = settings.DirectoryRules();
    // StoreRules runs first, as the argument: it saves the keywords into `rules`, then its result
    // is set as the directory rule of that same object. With "Load files from all directories"
    // checked it returns 1.
    rules.SetDirectoryRules(static_cast<TOvelDirRules>(StoreRules(rules)));
}

// With only two choices, position 1 is the last and so the one that enables the keywords.
TFileFiltersPage::TFileFiltersPage(QWidget* parent)
    : TKeywordRulesPage("File filters", {"Load all files", "Load files using custom configuration (keywords)"},
                        parent) {}

void TFileFiltersPage::Load(const TProjectSettings& settings) {
    LoadRules(settings.FileRules().FileRules(), settings.FileRules());
}

void TFileFiltersPage::Store(TProjectSettings& settings) const {
    TOvelFileRules& rules = settings.FileRules();
    // Works as on the folder page: the keywords are saved while the argument is evaluated, then
    // the index becomes the file rule.
    rules.SetFileRules(static_cast<TOvelFilesRules>(StoreRules(rules)));
}

// ---------------------------------------------------------------- link translation

TLinkTranslationPage::TLinkTranslationPage(QWidget* parent) : TSettingsPage(parent) {
    auto* layout = new QVBoxLayout(this);
    // Both groups list their choices in the same order, no conversion, online, offline, and Store
    // casts positions 0 to 2 to TLinkTranslation. Reordering the texts would change the meaning of
    // what is saved.
    Groups_[0] = RadioGroup<3>("Followed Links", Followed_,
                               {"Do NOT convert followed links ", "Convert ALL followed links to ONLINE paths",
                                "Convert ALL followed links to OFFLINE paths"},
                               this);
    Groups_[1] = RadioGroup<3>("Unfollowed Links", Unfollowed_,
                               {"Do NOT convert unfollowed links ", "Convert ALL unfollowed links to ONLINE paths",
                                "Convert ALL unfollowed links to OFFLINE paths"},
                               this);
    layout->addWidget(Groups_[0]);
    layout->addWidget(Groups_[1]);
    layout->addStretch(1);
}

// The stored values serve directly as button positions. SetSwitch comes along so that the groups
// are greyed to match the loaded switch.
void TLinkTranslationPage::Load(const TProjectSettings& settings) {
    const TOvelLinkTranslation& translation = settings.LinksTranslation();
    Followed_[translation.Followed()]->setChecked(true);
    Unfollowed_[translation.UnFollowed()]->setChecked(true);
    SetSwitch(translation.Enabled());
}

// The two modes are saved even when the switch is off, so turning translation on again finds the
// earlier choices.
void TLinkTranslationPage::Store(TProjectSettings& settings) const {
    TOvelLinkTranslation& translation = settings.LinksTranslation();
    translation.SetEnabled(Switch_);
    // Through the setters, so that the project window shows the new mode.
    translation.SetFollowed(static_cast<TLinkTranslation>(CheckedIndex(Followed_)));
    translation.SetUnFollowed(static_cast<TLinkTranslation>(CheckedIndex(Unfollowed_)));
}

// Keeps the switch for Store, as the page itself has no check box for it. Disabling the groups
// leaves their checked buttons alone.
void TLinkTranslationPage::SetSwitch(bool on) {
    Switch_ = on;
    for (QGroupBox* group : Groups_) group->setEnabled(on);
}

// ---------------------------------------------------------------- logins

TLoginListEditor::TLoginListEditor(TAuthorizations& logins, const char* example, QWidget* parent)
    : QWidget(parent),
      Logins_(logins),
      List_(new QListWidget(this)),
      Server_(new QLineEdit(this)),
      User_(new QLineEdit(this)),
      Password_(new QLineEdit(this)),
      Change_(new QPushButton(QStringLiteral("&Change"), this)),
      Remove_(new QPushButton(QStringLiteral("&Remove >>"), this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(List_, 1);
    auto* side = new QVBoxLayout;
    auto* form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    // Hides the characters on screen only; text() still returns the real password to Add and
    // Change.
    Password_->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Server : (%1)").arg(QString::fromLatin1(example)), Server_);
    form->addRow(QStringLiteral("User :"), User_);
    form->addRow(QStringLiteral("Password :"), Password_);
    side->addLayout(form);
    auto* add = new QPushButton(QStringLiteral("<< &Add"), this);
    for (QPushButton* button : {add, Change_, Remove_}) {
        // Push buttons in a QDialog are auto-default, so Enter in one of the fields could
        // otherwise press one of these.
        button->setAutoDefault(false);
        side->addWidget(button);
    }
    side->addStretch(1);
    layout->addLayout(side, 1);
    connect(add, &QPushButton::clicked, this, &TLoginListEditor::Add);
    connect(Change_, &QPushButton::clicked, this, &TLoginListEditor::Change);
    connect(Remove_, &QPushButton::clicked, this, &TLoginListEditor::Remove);
    connect(List_, &QListWidget::currentRowChanged, this, &TLoginListEditor::ShowSelected);
    connect(List_, &QListWidget::itemChanged, this, &TLoginListEditor::TicksChanged);
}

// Rebuilds the rows so that row i is login i, which the other methods rely on. Loading_ has to be
// set meanwhile: setFlags on an item already in the list sends itemChanged while it still has no
// tick, and TicksChanged would then store login i as disabled before its real state is read on the
// next line.
void TLoginListEditor::Reload() {
    Loading_ = true;
    List_->clear();
    for (int i = 0; i < Logins_.Count(); ++i) {
        auto* item = new QListWidgetItem(QString::fromStdString(Logins_.Get(i).Address()), List_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Logins_.Get(i).Enabled() ? Qt::Checked : Qt::Unchecked);
    }
    Loading_ = false;
    // Rebuilding leaves no row current, so this empties the fields and disables Change and Remove.
    // Callers that want a row selected do it after Reload.
    ShowSelected();
}

// Checks server, user and password in that order and stops at the first blank one, so one message
// is shown at a time. Trimming applies only to the test here: a password of spaces alone is
// refused, while one with spaces around it passes and is stored with them.
bool TLoginListEditor::FieldsFilled() {
    const std::pair<QLineEdit*, const char*> fields[] = {{Server_, "URL Address is required !"},
                                                         {User_, "Username is required!"},
                                                         {Password_, "Password is required !"}};
    for (const auto& [edit, message] : fields) {
        if (edit->text().trimmed().isEmpty()) {
            ShowMissingField(edit, QString::fromLatin1(message));
            return false;
        }
    }
    return true;
}

// The field texts must be copied into the login before Reload, which clears them. The server
// address is trimmed; user and password are kept exactly as typed.
void TLoginListEditor::Add() {
    if (!FieldsFilled()) return;
    TAuthorization& login = Logins_.Add();
    login.SetAddress(Server_->text().trimmed().toStdString());
    login.SetUser(User_->text().toStdString());
    login.SetPassword(Password_->text().toStdString());
    login.SetEnabled(true);
    Reload();
    // Selects the new login, taken to be the last: with three logins after adding, row 2. The
    // selection fills the fields again through ShowSelected.
    List_->setCurrentRow(Logins_.Count() - 1);
}

void TLoginListEditor::Change() {
    const int row = List_->currentRow();
    // The row is tested first, so without a selection nothing happens and no message about empty
    // fields appears.
    if (row < 0 || !FieldsFilled()) return;
    TAuthorization& login = Logins_.Get(row);
    login.SetAddress(Server_->text().trimmed().toStdString());
    login.SetUser(User_->text().toStdString());
    login.SetPassword(Password_->text().toStdString());
    // The tick is not touched by a change, so a disabled login stays disabled. Reload drops the
    // selection, which is why the row number was taken beforehand and is set again afterwards.
    Reload();
    List_->setCurrentRow(row);
}

// Deletes from the list behind the editor first, then rebuilds the rows from it. No row is
// selected afterwards, so removing another login takes a new selection.
void TLoginListEditor::Remove() {
    const int row = List_->currentRow();
    if (row < 0) return;
    Logins_.Delete(row);
    Reload();
}

void TLoginListEditor::ShowSelected() {
    const int row = List_->currentRow();
    // The upper bound matters between Delete and the end of Reload, when the widget can still have
    // more rows than there are logins: with row 2 of three current, only logins 0 and 1 remain.
    const bool selected = row >= 0 && row < Logins_.Count();
    Server_->setText(selected ? QString::fromStdString(Logins_.Get(row).Address()) : QString());
    User_->setText(selected ? QString::fromStdString(Logins_.Get(row).User()) : QString());
    Password_->setText(selected ? QString::fromStdString(Logins_.Get(row).Password()) : QString());
    Change_->setEnabled(selected);
    Remove_->setEnabled(selected);
}

// Copies the ticks of all rows, since the slot does not ask which item changed. Stopping at the
// shorter of the two lists keeps both indexes valid.
void TLoginListEditor::TicksChanged() {
    if (Loading_) return;
    for (int i = 0; i < List_->count() && i < Logins_.Count(); ++i) {
        Logins_.Get(i).SetEnabled(List_->item(i)->checkState() == Qt::Checked);
    }
}

// The editors work on the page's own copies of the login lists, so adding, changing or removing a
// login reaches the project settings only through Store.
TPasswordsPage::TPasswordsPage(QWidget* parent)
    : TSettingsPage(parent),
      Group_(new QGroupBox(QStringLiteral("Logins"), this)),
      Kind_(new QComboBox(Group_)),
      AutoAdd_(new QCheckBox(QStringLiteral("Automatically add the new login"), Group_)),
      Prompt_(new QRadioButton(QStringLiteral("Prompt for password if not listed below"), Group_)),
      UseDefault_(new QRadioButton(QStringLiteral("Use default login"), Group_)),
      DefaultUser_(new QLineEdit(Group_)),
      DefaultPassword_(new QLineEdit(Group_)) {
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(Group_);
    auto* layout = new QVBoxLayout(Group_);
    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(new QLabel(QStringLiteral("Select type of login to view"), Group_));
    Kind_->addItems({QStringLiteral("HTTP 1.1 login"), QStringLiteral("HTTPS login"), QStringLiteral("FTP")});
    kindRow->addWidget(Kind_, 1);
    layout->addLayout(kindRow);
    auto* pages = new QStackedWidget(Group_);
    const char* const examples[kKindCount] = {"http://www.example.com", "https://www.example.com",
                                              "ftp://ftp.example.com"};
    for (int i = 0; i < kKindCount; ++i) {
        // The editor keeps a reference to Copies_[i], so Load must fill that object in place. The
        // index also ties together the combo row, the example and the stack page; lkHTTP, lkHTTPS
        // and lkFTP have to match rows 0, 1 and 2.
        Editors_[i] = new TLoginListEditor(Copies_[i], examples[i], pages);
        pages->addWidget(Editors_[i]);
    }
    layout->addWidget(pages, 1);
    connect(Kind_, &QComboBox::currentIndexChanged, pages, &QStackedWidget::setCurrentIndex);
    layout->addWidget(AutoAdd_);
    auto* unknown = new QHBoxLayout;
    unknown->addWidget(Prompt_);
    unknown->addWidget(UseDefault_);
    unknown->addStretch(1);
    layout->addLayout(unknown);
    auto* defaults = new QGroupBox(QStringLiteral("Default login"), Group_);
    auto* form = new QFormLayout(defaults);
    DefaultPassword_->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Username : "), DefaultUser_);
    form->addRow(QStringLiteral("Password :"), DefaultPassword_);
    layout->addWidget(defaults);
}

void TPasswordsPage::Load(const TProjectSettings& settings) {
    const TOvelPasswords& passwords = settings.Passwords();
    // This list has no editor on the page. It is held from Load to Store and written back as it
    // was read.
    HTML_.Assign(passwords.HTMLAuth());
    Copies_[lkHTTP].Assign(passwords.HTTPAuth());
    Copies_[lkHTTPS].Assign(passwords.HTTPSAuth());
    Copies_[lkFTP].Assign(passwords.FTPAuth());
    // Has to follow the assignments above: the editors see the copies by reference but do not
    // notice that their contents were replaced.
    for (TLoginListEditor* editor : Editors_) editor->Reload();
    Kind_->setCurrentIndex(0);
    AutoAdd_->setChecked(passwords.AutoAdd());
    (passwords.NewPassAction() == eaPrompt ? Prompt_ : UseDefault_)->setChecked(true);
    DefaultUser_->setText(QString::fromStdString(passwords.DefaultLogin().User()));
    DefaultPassword_->setText(QString::fromStdString(passwords.DefaultLogin().Password()));
    SetSwitch(passwords.Enabled());
}

// Everything is written even when the switch is off, so disabling logins does not lose them. Load
// must have run first, since the lists in the settings are replaced by the page's copies.
void TPasswordsPage::Store(TProjectSettings& settings) const {
    TOvelPasswords& passwords = settings.Passwords();
    passwords.SetEnabled(Switch_);
    passwords.HTMLAuth().Assign(HTML_);
    passwords.HTTPAuth().Assign(Copies_[lkHTTP]);
    passwords.HTTPSAuth().Assign(Copies_[lkHTTPS]);
    passwords.FTPAuth().Assign(Copies_[lkFTP]);
    passwords.SetAutoAdd(AutoAdd_->isChecked());
    // The two buttons share Group_ as parent and exclude each other, so testing one is enough:
    // anything but Prompt_ checked is saved as eaUseDefault.
    passwords.SetNewPassAction(Prompt_->isChecked() ? eaPrompt : eaUseDefault);
    passwords.DefaultLogin().SetUser(DefaultUser_->text().toStdString());
    passwords.DefaultLogin().SetPassword(DefaultPassword_->text().toStdString());
}

// Greys the whole group, including the list editors and the default login, while their contents
// stay. Switch_ holds the value until Store saves it.
void TPasswordsPage::SetSwitch(bool on) {
    Switch_ = on;
    Group_->setEnabled(on);
}

}  // namespace tessarine
