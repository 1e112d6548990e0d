// TWizardForm ("Project properties wizard"): the basic settings of one
// project in six pages (start URLs and title, depth level, file types, file
// location, what to do next). It reads the engine's settings when created
// and writes them back through the engine's ChangeSettings on Finish.
//
// Ownership: the engine and the options outlive the dialog.
// Threads: the GUI thread only.
#pragma once

#include <QDialog>

#include <array>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

namespace tessarine {

class TOvelDownload;
class TOvelOptions;
class TUrlListEditor;

class TWizardForm final : public QDialog {
    Q_OBJECT
public:
    enum TNextStep { wnDownloadNow, wnDownloadLater, wnAdvanced };
    enum TLocation { wlStartingURL, wlStartingServer, wlAnyLocation };
    // The skip boxes, in the order of the page.
    enum TSkipBox { skGraphics, skAudio, skVideo, skArchive, kSkipBoxCount };
    static constexpr int kPageCount = 6;

    // `options` (the quit-wizard confirmation) may be null.
    TWizardForm(TOvelDownload& engine, TOvelOptions* options, QWidget* parent = nullptr);

    int CurrentPage() const;
    // Next and Back as their buttons do; Next refuses to leave an invalid URL page.
    void Next();
    void Back();
    TNextStep NextStep() const;
    void SetNextStep(TNextStep step);

    TUrlListEditor& Editor() const { return *Editor_; }
    QLineEdit* TitleEdit() const { return Title_; }
    QSpinBox* LevelSpin() const { return Level_; }
    QRadioButton* AllTypesButton() const { return AllTypes_; }
    QRadioButton* SkipTypesButton() const { return SkipTypes_; }
    QCheckBox* SkipBox(TSkipBox box) const { return Skip_[box]; }
    QRadioButton* LocationButton(TLocation location) const { return Location_[location]; }
    QPushButton* NextButton() const { return Next_; }
    QPushButton* BackButton() const { return Back_; }
    QPushButton* FinishButton() const { return Finish_; }
    QPushButton* CancelButton() const { return Cancel_; }

    // Finish: writes the pages to the engine, then closes with OK.
    void accept() override;
    // Cancel and Esc: closes unless the quit-wizard confirmation is refused.
    void reject() override;

private:
    QWidget* WelcomePage();
    QWidget* URLPage();
    QWidget* LevelPage();
    QWidget* TypesPage();
    QWidget* LocationPage();
    QWidget* FinishPage();
    void LoadFromEngine();
    void WriteToEngine();
    void ShowPage(int page);
    bool LeaveURLPage();

    TOvelDownload& Engine_;
    TOvelOptions* Options_;
    QWidget* Header_;
    QLabel* HeaderTitle_;
    QStackedWidget* Pages_;
    TUrlListEditor* Editor_ = nullptr;
    QLineEdit* Title_ = nullptr;
    QSpinBox* Level_ = nullptr;
    QRadioButton* AllTypes_ = nullptr;
    QRadioButton* SkipTypes_ = nullptr;
    std::array<QCheckBox*, kSkipBoxCount> Skip_{};
    std::array<QRadioButton*, 3> Location_{};
    std::array<QRadioButton*, 3> Step_{};
    QPushButton* Back_;
    QPushButton* Next_;
    QPushButton* Cancel_;
    QPushButton* Finish_;
};

}  // namespace tessarine
