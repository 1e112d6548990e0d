// TWelcomePanel: what the main window shows while no project is open. A
// "Quick start" bar and a task list (new blank, wizard and template
// projects, open a project), the list of recent projects, and, for the
// selected recent project, a "Project properties" bar with its summary (read
// without opening it) and a "Project tasks" bar; a "Customer care" bar.
//
// Threads: the GUI thread only.
#pragma once

#include <QWidget>

#include <array>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace tessarine {

// The quick-start tasks, in list order.
enum TWelcomeTask : int { wtNewBlank = 0, wtNewWizard = 1, wtNewTemplate = 2, wtOpen = 3 };
// The project tasks on the selected recent project.
enum TProjectTask : int { ptOpen = 0, ptResume = 1, ptRename = 2, ptCopy = 3, ptDelete = 4 };
// The customer-care links.
enum TCareLink : int { clQuickHelp = 0, clHelp = 1, clHomepage = 2, clSupport = 3 };

class TWelcomePanel final : public QWidget {
    Q_OBJECT
public:
    explicit TWelcomePanel(QWidget* parent = nullptr);

    // Shows these paths (newest first) in the recent list.
    void SetRecent(const std::vector<std::string>& files);
    QTreeWidget* RecentList() const { return Recent_; }
    QListWidget* TaskList() const { return Tasks_; }
    // The selected recent project's path, empty when none.
    std::string SelectedRecent() const;
    void SelectRecent(const std::string& path);
    // Re-reads the selected project's summary into the properties bar.
    void RefreshProperties();
    QString PropertiesText() const;
    bool QuickStartShown() const;
    bool ProjectTasksShown() const;
    // The summary's lines (the recent item's tool tip), read once per item.
    QString ToolTipOf(int row);

signals:
    void TaskRun(int task);
    void RecentOpened(const QString& path);
    void ProjectTaskRun(int task);
    void CareLinkRun(int link);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowProjectBars(bool project);

    QGroupBox* QuickStart_;
    QGroupBox* Properties_;
    QGroupBox* ProjectTasks_;
    QListWidget* Tasks_;
    QTreeWidget* Recent_;
    QLabel* Summary_;
    QLabel* LinksFound_;
    std::array<QProgressBar*, 4> Gauges_{};
};

}  // namespace tessarine
