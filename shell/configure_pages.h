// The pages of the project properties dialog (TConfigureForm). Each page
// fills its controls from a copy of the project settings (Load) and writes
// them into the engine's settings (Store, which the dialog runs inside the
// engine's ChangeSettings, so it must not call back into the engine).
// Prepare runs before that, outside the engine's lock, for slow work.
//
// Ownership: the pages are children of the dialog. Threads: the GUI thread only.
#pragma once

#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/authorizations.h"
#include "settings/project_settings.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

namespace tessarine {

class TUrlListEditor;

// The five file categories of a project, in the order of the page tree.
enum TFileCategory { fcArchive, fcAudio, fcImages, fcText, fcVideo, kFileCategoryCount };

// The filter of one category (`Settings` is const or not).
template <class Settings>
auto& CategoryFilter(Settings& settings, TFileCategory category) {
    switch (category) {
        case fcArchive: return settings.FilterArchiveFiles();
        case fcAudio: return settings.FilterAudioFiles();
        case fcImages: return settings.FilterImagesFiles();
        case fcText: return settings.FilterTextFiles();
        default: return settings.FilterVideoFiles();
    }
}

// Shows the "Missing field" balloon at `edit` for five seconds.
void ShowMissingField(QWidget* edit, const QString& text);

class TSettingsPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void Load(const TProjectSettings& settings) = 0;
    virtual void Prepare() {}
    virtual void Store(TProjectSettings& settings) const = 0;
    // The page tree's check mark of a switchable page (file category, link
    // translation, passwords): it enables or disables the page's content.
    virtual bool Switchable() const { return false; }
    virtual bool Switch() const { return true; }
    virtual void SetSwitch(bool) {}
};

// A check list edited through one edit and Add, Change and Remove: the
// extensions of a file category and the keywords of a URL filter.
class TCheckListEditor final : public QWidget {
    Q_OBJECT
public:
    struct TTexts {
        const char* Add;
        const char* Change;
        const char* Remove;
        const char* Blank;  // the balloon of an empty edit
    };
    TCheckListEditor(const TTexts& texts, QWidget* parent = nullptr);

    void Load(const TCheckStrings& values);
    void Store(TCheckStrings& values) const;
    void Add();
    void Change();
    void Remove();

    QListWidget* List() const { return List_; }
    QLineEdit* Edit() const { return Edit_; }
    QPushButton* AddButton() const { return Add_; }
    QPushButton* ChangeButton() const { return Change_; }
    QPushButton* RemoveButton() const { return Remove_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void UpdateButtons();
    bool EditFilled();

    QString Blank_;
    QListWidget* List_;
    QLineEdit* Edit_;
    QPushButton* Add_;
    QPushButton* Change_;
    QPushButton* Remove_;
};

class TGeneralPage final : public TSettingsPage {
    Q_OBJECT
public:
    explicit TGeneralPage(QWidget* parent = nullptr);
    void Load(const TProjectSettings& settings) override;
    void Store(TProjectSettings& settings) const override;

    TUrlListEditor& Editor() const { return *Editor_; }
    QLineEdit* NameEdit() const { return Name_; }
    QSpinBox* LevelSpin() const { return Level_; }
    QPlainTextEdit* DescriptionEdit() const { return Description_; }

private:
    QLineEdit* Name_;
    TUrlListEditor* Editor_;
    QSpinBox* Level_;
    QPlainTextEdit* Description_;
};

class TSystemPage final : public TSettingsPage {
    Q_OBJECT
public:
    enum TSpin { spThreads, spTimeout, spRetries, spDeadline, spPerServer, spPause, spPerTick, kSpinCount };
    enum TBuild { bdReadyTree, bdIgnored, bdEmails, kBuildCount };
    explicit TSystemPage(QWidget* parent = nullptr);
    void Load(const TProjectSettings& settings) override;
    void Store(TProjectSettings& settings) const override;

    QComboBox* PriorityCombo() const { return Priority_; }
    QSpinBox* Spin(TSpin spin) const { return Spins_[spin]; }
    QCheckBox* BuildBox(TBuild box) const { return Build_[box]; }

private:
    QComboBox* Priority_;
    std::array<QSpinBox*, kSpinCount> Spins_{};
    std::array<QCheckBox*, kBuildCount> Build_{};
};

class TSecurityPage final : public TSettingsPage {
    Q_OBJECT
public:
    explicit TSecurityPage(QWidget* parent = nullptr);
    void Load(const TProjectSettings& settings) override;
    // Makes the password's verifier (slow on purpose) before the engine's lock.
    void Prepare() override;
    void Store(TProjectSettings& settings) const override;

    QCheckBox* AutoSaveBox() const { return AutoSave_; }
    QSpinBox* IntervalSpin() const { return Interval_; }
    QCheckBox* ConfirmationBox() const { return Confirmation_; }
    QCheckBox* ProtectBox() const { return Protect_; }
    QLineEdit* PasswordEdit() const { return Password_; }

private:
    QCheckBox* AutoSave_;
    QSpinBox* Interval_;
    QCheckBox* Confirmation_;
    QCheckBox* Protect_;
    QLineEdit* Password_;
    bool HadPassword_ = false;
    std::string Verifier_;  // Prepare's result; empty: no protection
};

class TFileCategoryPage final : public TSettingsPage {
    Q_OBJECT
public:
    TFileCategoryPage(TFileCategory category, QWidget* parent = nullptr);
    void Load(const TProjectSettings& settings) override;
    void Store(TProjectSettings& settings) const override;
    bool Switchable() const override { return true; }
    bool Switch() const override;
    void SetSwitch(bool on) override;

    QWidget* Panel() const { return Panel_; }
    QComboBox* LocationCombo() const { return Location_; }
    QRadioButton* SelectedSizesButton() const { return SelectedSizes_; }
    QRadioButton* AllSizesButton() const { return AllSizes_; }
    QCheckBox* MinBox() const { return MinBox_; }
    QSpinBox* MinSpin() const { return MinSpin_; }
    QCheckBox* MaxBox() const { return MaxBox_; }
    QSpinBox* MaxSpin() const { return MaxSpin_; }
    QRadioButton* SelectedTypesButton() const { return SelectedTypes_; }
    QRadioButton* AllTypesButton() const { return AllTypes_; }
    TCheckListEditor& Extensions() const { return *Extensions_; }

private:
    void UpdateSizes();

    TFileCategory Category_;
    QWidget* Panel_;
    QComboBox* Location_;
    QRadioButton* AllSizes_;
    QRadioButton* SelectedSizes_;
    QCheckBox* MinBox_;
    QSpinBox* MinSpin_;
    QCheckBox* MaxBox_;
    QSpinBox* MaxSpin_;
    QRadioButton* AllTypes_;
    QRadioButton* SelectedTypes_;
    TCheckListEditor* Extensions_;
};

class TTagsPage final : public TSettingsPage {
    Q_OBJECT
public:
    explicit TTagsPage(QWidget* parent = nullptr);
    void Load(const TProjectSettings& settings) override;
    void Store(TProjectSettings& settings) const override;

    QRadioButton* BasicButton() const { return Basic_; }
    QRadioButton* AggressiveButton() const { return Aggressive_; }
    QCheckBox* JavaBox() const { return Java_; }
    QCheckBox* CSSBox() const { return CSS_; }
    QListWidget* TagList() const { return Tags_; }

private:
    QRadioButton* Basic_;
    QRadioButton* Aggressive_;
    QCheckBox* Java_;
    QCheckBox* CSS_;
    QListWidget* Tags_;
};

// The "Keywords : " switch, the included/excluded combo and the two
// keyword lists of one URL filter.
class TKeywordsBox final : public QWidget {
    Q_OBJECT
public:
    explicit TKeywordsBox(QWidget* parent = nullptr);
    void Load(const TOvelRules& rules);
    void Store(TOvelRules& rules) const;
    // Whether the page's choice lets the keywords be switched on.
    void SetAllowed(bool allowed);

    QCheckBox* EnabledBox() const { return Enabled_; }
    QComboBox* ShowCombo() const { return Show_; }
    TCheckListEditor& Included() const { return *Included_; }
    TCheckListEditor& Excluded() const { return *Excluded_; }

private:
    void UpdateEnabled();

    QCheckBox* Enabled_;
    QComboBox* Show_;
    QStackedWidget* Lists_;
    TCheckListEditor* Included_;
    TCheckListEditor* Excluded_;
};

class TServerFiltersPage final : public TSettingsPage {
    Q_OBJECT
public:
    explicit TServerFiltersPage(QWidget* parent = nullptr);
    void Load(const TProjectSettings& settings) override;
    void Store(TProjectSettings& settings) const override;

    QRadioButton* RuleButton(TOvelServersRules rule) const { return Rules_[rule]; }
    QCheckBox* ProtocolBox(int index) const { return Protocols_[index]; }  // HTTP, HTTPS, FTP
    QCheckBox* FollowDomainsBox() const { return FollowDomains_; }
    TKeywordsBox& Keywords() const { return *Keywords_; }

private:
    std::array<QRadioButton*, 3> Rules_{};
    std::array<QCheckBox*, 3> Protocols_{};
    QCheckBox* FollowDomains_;
    TKeywordsBox* Keywords_;
};

// A URL-filter page whose last choice uses the keywords: the folder and the
// file filters.
class TKeywordRulesPage : public TSettingsPage {
    Q_OBJECT
public:
    QRadioButton* RuleButton(int choice) const { return Rules_[static_cast<size_t>(choice)]; }
    TKeywordsBox& Keywords() const { return *Keywords_; }

protected:
    TKeywordRulesPage(const char* title, const std::vector<const char*>& choices, QWidget* parent);
    void LoadRules(int choice, const TOvelRules& rules);
    // Writes the keywords; returns the chosen rule.
    int StoreRules(TOvelRules& rules) const;

private:
    std::vector<QRadioButton*> Rules_;
    TKeywordsBox* Keywords_;
};

class TFolderFiltersPage final : public TKeywordRulesPage {
    Q_OBJECT
public:
    explicit TFolderFiltersPage(QWidget* parent = nullptr);
    void Load(const TProjectSettings& settings) override;
    void Store(TProjectSettings& settings) const override;
};

class TFileFiltersPage final : public TKeywordRulesPage {
    Q_OBJECT
public:
    explicit TFileFiltersPage(QWidget* parent = nullptr);
    void Load(const TProjectSettings& settings) override;
    void Store(TProjectSettings& settings) const override;
};

class TLinkTranslationPage final : public TSettingsPage {
    Q_OBJECT
public:
    explicit TLinkTranslationPage(QWidget* parent = nullptr);
    void Load(const TProjectSettings& settings) override;
    void Store(TProjectSettings& settings) const override;
    bool Switchable() const override { return true; }
    bool Switch() const override { return Switch_; }
    void SetSwitch(bool on) override;

    QRadioButton* FollowedButton(TLinkTranslation value) const { return Followed_[value]; }
    QRadioButton* UnfollowedButton(TLinkTranslation value) const { return Unfollowed_[value]; }

private:
    bool Switch_ = true;
    std::array<QGroupBox*, 2> Groups_{};
    std::array<QRadioButton*, 3> Followed_{};
    std::array<QRadioButton*, 3> Unfollowed_{};
};

// One login list (HTTP, HTTPS or FTP) over a working copy of the dialog.
class TLoginListEditor final : public QWidget {
    Q_OBJECT
public:
    TLoginListEditor(TAuthorizations& logins, const char* example, QWidget* parent = nullptr);
    // Refills the list from the working copy, without touching it.
    void Reload();
    void Add();
    void Change();
    void Remove();

    QListWidget* List() const { return List_; }
    QLineEdit* ServerEdit() const { return Server_; }
    QLineEdit* UserEdit() const { return User_; }
    QLineEdit* PasswordEdit() const { return Password_; }

private:
    void ShowSelected();
    void TicksChanged();
    bool FieldsFilled();

    TAuthorizations& Logins_;
    bool Loading_ = false;
    QListWidget* List_;
    QLineEdit* Server_;
    QLineEdit* User_;
    QLineEdit* Password_;
    QPushButton* Change_;
    QPushButton* Remove_;
};

class TPasswordsPage final : public TSettingsPage {
    Q_OBJECT
public:
    enum TKind { lkHTTP, lkHTTPS, lkFTP, kKindCount };
    explicit TPasswordsPage(QWidget* parent = nullptr);
    void Load(const TProjectSettings& settings) override;
    void Store(TProjectSettings& settings) const override;
    bool Switchable() const override { return true; }
    bool Switch() const override { return Switch_; }
    void SetSwitch(bool on) override;

    QComboBox* KindCombo() const { return Kind_; }
    TLoginListEditor& Logins(TKind kind) const { return *Editors_[kind]; }
    QCheckBox* AutoAddBox() const { return AutoAdd_; }
    QRadioButton* PromptButton() const { return Prompt_; }
    QRadioButton* DefaultButton() const { return UseDefault_; }
    QLineEdit* DefaultUserEdit() const { return DefaultUser_; }
    QLineEdit* DefaultPasswordEdit() const { return DefaultPassword_; }

private:
    bool Switch_ = true;
    // The working copies, written back only by Store.
    TAuthorizations HTML_;
    std::array<TAuthorizations, kKindCount> Copies_;
    QGroupBox* Group_;
    QComboBox* Kind_;
    std::array<TLoginListEditor*, kKindCount> Editors_{};
    QCheckBox* AutoAdd_;
    QRadioButton* Prompt_;
    QRadioButton* UseDefault_;
    QLineEdit* DefaultUser_;
    QLineEdit* DefaultPassword_;
};

}  // namespace tessarine
