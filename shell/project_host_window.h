// TProjectHostWindow: a top-level window that hosts one project window with
// the main-window commands it needs (File: Save, Save As, Close; Edit:
// Delete, Cut, Copy, Paste; View: the two panes; Download: Resume, Pause),
// a status bar with the status text and the progress item, and a tray icon
// for the project's balloons. It stands in for the main window until that
// exists, so that `tessarine PROJECT.tsw` and `tessarine --new URL` work.
//
// Ownership: owns the project window; the services outlive it.
// Threads: GUI thread only.
#pragma once

#include <QMainWindow>

#include <array>
#include <string>

#include "shell/project_form.h"
#include "shell/www_options.h"

class QAction;
class QLabel;
class QProgressBar;
class QSystemTrayIcon;

namespace tessarine {

class TProjectHostWindow final : public QMainWindow, public IProjectCommandTarget {
    Q_OBJECT
public:
    explicit TProjectHostWindow(TProjectServices services, QWidget* parent = nullptr);
    ~TProjectHostWindow() override;

    TWWWDocForm& Form() { return *Form_; }
    // Opens a project file (the busy window shows meanwhile); false when it failed.
    bool OpenProject(const std::string& fileName);
    // A new project with one start URL, downloaded at once when `start`.
    void NewProject(const std::string& url, bool start);
    QAction* Command(TProjectCommand command) const { return Commands_[command]; }
    QAction* EditAction(TEditCommand command) const { return EditActions_[command]; }
    QString StatusText() const;
    QString ProgressText() const;

    // IProjectCommandTarget
    void SetCommandEnabled(TProjectCommand command, bool enabled) override;
    void SetEditHandler(TEditHandler handler) override;
    void SetFindContentHandler(std::function<void()> handler) override;
    void SetStatusText(const std::string& text) override;
    void SetProgressText(const std::string& text) override;
    void SetProgressVisible(bool visible) override;
    void SetProgressPosition(int position) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void UpdateTitle();
    // The close-document rule: false when the user keeps the window.
    bool MayClose();

    TProjectServices Services_;
    TWWWDocForm* Form_;
    std::array<QAction*, kProjectCommandCount> Commands_{};
    std::array<QAction*, 4> EditActions_{};
    QAction* Update_ = nullptr;
    QAction* FindContent_ = nullptr;
    TEditHandler EditHandler_;
    std::function<void()> FindContentHandler_;
    QLabel* Status_;
    QLabel* ProgressCaption_;
    QProgressBar* Progress_;
    QSystemTrayIcon* Tray_ = nullptr;
};

}  // namespace tessarine
