// TFindCompilerForm ("Finding available compilers"): searches this machine
// for HTML Help compilers (options/compiler_lookup.h) on a worker thread,
// lists each one found, and lets the user pick one with OK.
//
// GUI thread only; the worker reports through queued calls and is stopped
// and joined when the dialog goes.
#pragma once

#include <QDialog>

#include <atomic>
#include <string>
#include <thread>

#include "options/compiler_lookup.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace tessarine {

class TFindCompilerForm final : public QDialog {
    Q_OBJECT
public:
    explicit TFindCompilerForm(TCompilerSearchPlaces places, QWidget* parent = nullptr);
    ~TFindCompilerForm() override;

    // "Start", or "Stop" while searching.
    void StartOrStop();
    bool Searching() const { return Worker_.joinable() && !Done_; }
    // The selected line; empty when none is selected.
    std::string SelectedPath() const;

    QListWidget* Results() const { return Results_; }
    QPushButton* StartButton() const { return Start_; }
    QPushButton* OkButton() const { return Ok_; }
    QLabel* FolderLabel() const { return Folder_; }

private:
    void Finished();
    void UpdateOk();
    void StopWorker();

    TCompilerSearchPlaces Places_;
    QListWidget* Results_;
    QStackedWidget* Pages_;
    QLabel* Folder_;
    QProgressBar* Animation_;
    QPushButton* Start_;
    QPushButton* Ok_;
    QPushButton* Cancel_;
    std::atomic<bool> Stop_{false};
    bool Done_ = true;
    std::thread Worker_;
};

}  // namespace tessarine
