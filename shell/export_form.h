// TExportForm ("Export"): the wizard through which the user exports the
// active project: its link lists or e-mail addresses to a text file, its
// downloaded files of chosen kinds to a folder, the whole project or what
// its offline bookmarks reach to one of the four deploy targets (folder,
// ZIP, executable e-book, compiled HTML Help), or its settings as a
// template. The main window opens it with a mode (the command's number)
// that chooses the first page.
//
// The deploy runs on the deploy manager's worker (export/deploy_manager.h)
// and the link list on a worker of the wizard; both hand their progress to
// the GUI thread. Questions of the deploy go through the message dialog.
//
// Ownership: owns its deploy manager and the link writer's thread; the
// project, the options, the templates and the bookmarks outlive it.
// Closing the wizard during a run cancels the run and waits for it.
// Threads: GUI thread only.
#pragma once

#include <QDialog>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "export/bookmark_tree.h"
#include "export/deploy_manager.h"
#include "foundation/main_loop.h"
#include "options/options.h"
#include "options/templates.h"
#include "project/project.h"

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;

namespace tessarine {

class TSiteTreeModel;

// The opening modes: the numbers of the main window's export commands.
enum TExportMode : int {
    exmGeneral = 0,
    exmLinks = 1,
    exmEmails = 2,
    exmPages = 3,
    exmEbook = 4,
    exmFolder = 5,
    exmZip = 6,
    exmTemplate = 7,
    exmExe = 9,
};

// The wizard's pages, in notebook order.
enum TExportPage : int {
    epWelcome,
    epWhat,
    epObjects,
    epLinkLists,
    epLinkFile,
    epLinksWriting,
    epEmails,
    epEmailFile,
    epFileKinds,
    epPagesFolder,
    epPagesWriting,
    epTarget,
    epDestination,
    epDeploying,
    epTemplate,
    epFinish,
    kExportPageCount
};

// The first page of an opening mode.
TExportPage FirstExportPage(int mode);

struct TExportServices {
    IMainLoop* Loop = nullptr;
    TOvelProject* Project = nullptr;
    TOvelOptions* Options = nullptr;         // download folder, help compiler, confirmations; may be null
    TOvelTemplates* Templates = nullptr;     // the template page's library; may be null
    const TOvelBookmarkTree* Bookmarks = nullptr;  // null: the project has none
    // The project window's site tree of all links, from which the start page
    // is picked; null: the picker offers nothing.
    const TSiteTreeModel* SiteTree = nullptr;
    // Shows a balloon at the main window's tray icon; may be empty.
    std::function<void(const std::string& title, const std::string& text)> TrayBalloon;
};

class TExportForm final : public QDialog {
    Q_OBJECT
public:
    TExportForm(TExportServices services, int mode, QWidget* parent = nullptr);
    ~TExportForm() override;

    TExportPage Page() const;
    TOvelDeployManager& Manager() { return *Manager_; }
    // True while the deploy or the link writer runs.
    bool Busy() const;

    void Next();
    void Back();

    // ---- the controls, for the main window's tests and screenshots
    QPushButton* BackButton() const { return Back_; }
    QPushButton* NextButton() const { return Next_; }
    QPushButton* CancelButton() const { return Cancel_; }
    QPushButton* FinishButton() const { return Finish_; }
    QLabel* TitleLabel() const { return Title_; }
    // Page 1: entire project, selected objects, bookmarks, settings.
    QRadioButton* WhatChoice(int index) const { return What_[static_cast<size_t>(index)]; }
    // Page 2: links, e-mails, pages and media.
    QRadioButton* ObjectChoice(int index) const { return Objects_[static_cast<size_t>(index)]; }
    // Page 3: Ready, Queue, Failed, Ignored.
    QCheckBox* LinkList(int index) const { return LinkLists_[static_cast<size_t>(index)]; }
    QLineEdit* LinkFile() const { return LinkFile_; }
    QTreeWidget* EmailRows() const { return EmailRows_; }
    QLineEdit* EmailFile() const { return EmailFile_; }
    // Page 8: Video, Archive, Audio, Images, Text.
    QCheckBox* FileKind(int index) const { return FileKinds_[static_cast<size_t>(index)]; }
    QLineEdit* PagesFolder() const { return PagesFolder_; }
    // Page 11: HTML Help, folder, zip, executable.
    QRadioButton* Target(int index) const { return Targets_[static_cast<size_t>(index)]; }
    QCheckBox* TargetBookmarks(int index) const { return TargetBookmarks_[static_cast<size_t>(index)]; }
    QLineEdit* Destination() const { return Destination_; }
    QLabel* StartPage() const { return StartPage_; }
    QPushButton* StartPageButton() const { return StartPageButton_; }
    QGroupBox* Protection() const { return Protection_; }
    QCheckBox* ProtectBox() const { return Protect_; }
    QLineEdit* Password(int index) const { return Passwords_[static_cast<size_t>(index)]; }
    QLineEdit* TemplateName() const { return TemplateName_; }
    QLabel* FinishText() const { return FinishText_; }
    QCheckBox* OpenBox() const { return OpenBox_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // Page building.
    QWidget* BuildWelcome();
    QWidget* BuildWhat();
    QWidget* BuildObjects();
    QWidget* BuildLinkLists();
    QWidget* BuildFilePage(QLineEdit*& edit, const char* filter);
    QWidget* BuildProgressPage(QProgressBar*& bar, QLabel*& status, QLabel*& file);
    QWidget* BuildEmails();
    QWidget* BuildFileKinds();
    QWidget* BuildPagesFolder();
    QWidget* BuildTarget();
    QWidget* BuildDestination();
    QWidget* BuildTemplate();
    QWidget* BuildFinish();

    void Show(TExportPage page);
    void Enter(TExportPage page);
    // The checks and actions of Next; false stays on the page.
    bool LeaveForward(TExportPage page, TExportPage& next);
    TExportPage PreviousOf(TExportPage page) const;
    void BindManager();
    void EnterDestination();
    void StartDeploy();
    void DeployEnded();
    void StartLinkWriter();
    void LinkWriterEnded(const std::string& error);
    bool SaveEmails();
    bool SaveTemplate();
    void FillTemplates();
    void ChooseStartPage();
    void TargetChosen();
    TOvelStorageType ChosenTarget() const;
    void CancelPressed();
    std::string DownloadFolderFile(const char* name) const;

    TExportServices Services_;
    const int Mode_;
    std::unique_ptr<TOvelDeployManager> Manager_;
    std::thread LinkWriter_;
    std::atomic<bool> StopLinks_{false};
    std::atomic<bool> LinksWriting_{false};
    std::shared_ptr<int> Alive_ = std::make_shared<int>(0);
    bool DeployStarted_ = false;
    bool Closing_ = false;

    QStackedWidget* Pages_;
    QLabel* Title_;
    QWidget* TitlePanel_;
    QPushButton* Back_;
    QPushButton* Next_;
    QPushButton* Cancel_;
    QPushButton* Finish_;
    std::array<QRadioButton*, 4> What_{};
    std::array<QRadioButton*, 3> Objects_{};
    std::array<QCheckBox*, 4> LinkLists_{};
    QLineEdit* LinkFile_ = nullptr;
    QProgressBar* LinksBar_ = nullptr;
    QLabel* LinksStatus_ = nullptr;
    QLabel* LinksFile_ = nullptr;
    QTreeWidget* EmailRows_ = nullptr;
    QLineEdit* EmailFile_ = nullptr;
    std::array<QCheckBox*, 5> FileKinds_{};
    QLineEdit* PagesFolder_ = nullptr;
    std::array<QRadioButton*, 4> Targets_{};
    std::array<QCheckBox*, 4> TargetBookmarks_{};
    QLabel* ExeNote_ = nullptr;
    QLineEdit* Destination_ = nullptr;
    QLabel* StartPage_ = nullptr;
    QPushButton* StartPageButton_ = nullptr;
    QGroupBox* Protection_ = nullptr;
    QCheckBox* Protect_ = nullptr;
    std::array<QLineEdit*, 2> Passwords_{};
    QProgressBar* DeployBar_ = nullptr;
    QLabel* DeployStatus_ = nullptr;
    QLabel* DeployFile_ = nullptr;
    QLineEdit* TemplateName_ = nullptr;
    QListWidget* Templates_ = nullptr;
    QLabel* FinishText_ = nullptr;
    QCheckBox* OpenBox_ = nullptr;
};

}  // namespace tessarine
