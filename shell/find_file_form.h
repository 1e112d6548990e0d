// TFindFileForm: "Find Files and Folders", the search for links of a project
// whose URL contains a text, across its ready, queued, failed and ignored
// lists (search/url_search.h does the work). The rows show the URL, the
// list, the level and the page; "Go to file" closes the dialog with OK and
// the main window shows the selected link in the project tree.
//
// Ownership: owns its search; the engine and the main loop outlive it.
// Threads: GUI thread only.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

#include "engine/download.h"
#include "foundation/main_loop.h"
#include "search/url_search.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace tessarine {

class TFindFileForm final : public QDialog {
    Q_OBJECT
public:
    TFindFileForm(IMainLoop& mainLoop, TOvelDownload& engine, const std::string& projectName,
                  QWidget* parent = nullptr);
    ~TFindFileForm() override;

    // The URL of the selected row; empty with none.
    std::string SelectedURL() const;
    bool Idle() const { return Search_.Idle(); }

    QLineEdit* SearchEdit() const { return Edit_; }
    QCheckBox* CaseSensitive() const { return Case_; }
    QPushButton* SearchButton() const { return SearchButton_; }
    QPushButton* GoButton() const { return Go_; }
    QPushButton* CloseButton() const { return Close_; }
    QTreeWidget* Rows() const { return Rows_; }
    QLabel* Status() const { return Status_; }

private:
    void SearchOrCancel();
    void RowsFound(size_t first);
    void SearchEnded();
    void UpdateGoButton();

    TUrlSearch Search_;
    QLineEdit* Edit_;
    QCheckBox* Case_;
    QPushButton* SearchButton_;
    QPushButton* Go_;
    QPushButton* Close_;
    QTreeWidget* Rows_;
    QProgressBar* Gauge_;
    QLabel* Status_;
};

}  // namespace tessarine
