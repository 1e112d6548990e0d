// TSearchContentForm: the borderless progress box shown while a content
// search runs: the page being searched, the percentage done, and Cancel,
// which raises a flag the search reads once per page.
//
// Threads: GUI thread only.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tessarine {

class TSearchContentForm final : public QDialog {
    Q_OBJECT
public:
    explicit TSearchContentForm(QWidget* parent = nullptr);

    // `page` as the box shows it (search/content_search.h ProgressPageText).
    void SetProgress(uint8_t percent, const std::string& page);
    bool Cancelled() const { return Cancelled_; }
    QPushButton* CancelButton() const { return Cancel_; }
    QLabel* PageLabel() const { return Page_; }
    QProgressBar* Gauge() const { return Gauge_; }

    // Shows the box centred on the screen, modal to the application, and
    // returns at once (the search's events keep arriving meanwhile).
    void Open();

private:
    QLabel* Page_;
    QProgressBar* Gauge_;
    QPushButton* Cancel_;
    bool Cancelled_ = false;
};

}  // namespace tessarine
