// TUpdateOnDownloadForm: the modal dialog of the "&Update" command. It owns a
// TDocumentUpdater bound to one project, starts it when shown and follows it:
// the "&Progress" page lists the links still to check with their state, the
// "&File changes found" page the results, the bar and its label the
// completed checks. It closes by itself when the update ends: OK when every
// link was checked, Ignore when the update was stopped ("&Skip files
// checking", whose results still count), Cancel for "&Cancel Download".
// The caller applies the results (checker/update_results.h) before the
// dialog is destroyed; the result rows follow the list as it empties.
//
// Ownership: owns the updater; the project, the loop and the options outlive
// the dialog. Destroying it stops a running update and waits for its checks.
// Threads: GUI thread only (the updater raises every event there).
#pragma once

#include <QDialog>

#include <memory>

#include "checker/update_results.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessarine {

class IDownloadOptions;
class IMainLoop;
class TDocumentUpdater;
class TOvelDownload;
enum TThreadManagerState : uint8_t;

class TUpdateOnDownloadForm final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCollapsedHeight = 230;
    static constexpr int kExpandedHeight = 423;

    // Lists every downloaded link of `project` as pending; `options` (may be
    // null) gives the checks their proxy and user agent.
    TUpdateOnDownloadForm(IMainLoop& loop, TOvelDownload& project, IDownloadOptions* options,
                          QWidget* parent = nullptr);
    ~TUpdateOnDownloadForm() override;

    TDocumentUpdater& Updater() { return *Updater_; }
    // The dialog's result (a TModalResult) as the results' step takes it.
    static TUpdateModalResult UpdateResultOf(int modalResult);

    QTreeWidget* ProgressList() const { return ProgressList_; }
    QTreeWidget* ChangesList() const { return ChangesList_; }
    QProgressBar* Bar() const { return Bar_; }
    QLabel* CompletedLabel() const { return Completed_; }
    QPushButton* SkipButton() const { return Skip_; }
    QPushButton* CancelButton() const { return Cancel_; }
    QPushButton* DetailsButton() const { return Details_; }
    bool DetailsShown() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Escape and the close box act as "&Cancel Download" while it is enabled.
    void reject() override;

private:
    void WireUpdater();
    void SetDetailsShown(bool shown);
    void StateChanged(TThreadManagerState state);
    void ShowProgress();
    // Stops the update and closes with `result` (once).
    void StopAndClose(int result);
    void Finish(int result);

    std::unique_ptr<TDocumentUpdater> Updater_;
    QTabWidget* Pages_;
    QTreeWidget* ProgressList_;
    QTreeWidget* ChangesList_;
    QProgressBar* Bar_;
    QLabel* Completed_;
    QPushButton* Details_;
    QPushButton* Skip_;
    QPushButton* Cancel_;
    // What a stop that ends in TMSCancelled closes with.
    int StopResult_;
    bool Started_ = false;
    bool Finished_ = false;
};

}  // namespace tessarine
