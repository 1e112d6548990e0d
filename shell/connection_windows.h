// The windows the options show while they act on the connection: the
// countdown before an automatic disconnect, exit or shut-down
// (TCountdownForm, Cancel stops it) and "Dialing..." while a dial-up
// session runs (TDialingForm, Cancel cancels the session).
// InstallConnectionWindows makes them the options' countdown and dialing
// questions.
//
// GUI thread only. The dialing window reads the session's thread-safe
// texts on a timer, so the session's worker never touches a widget.
#pragma once

#include <QDialog>

#include <functional>

#include "options/dialer.h"
#include "options/options.h"

class QLabel;
class QPushButton;
class QTimer;

namespace tessarine {

class THeaderBand;

class TCountdownForm final : public QDialog {
    Q_OBJECT
public:
    // `countdown` outlives the window; the window follows its changes and
    // ends it with OK or Cancel.
    TCountdownForm(const TCountdownRequest& request, TOvelCountdown& countdown, QWidget* parent = nullptr);
    ~TCountdownForm() override;

    QLabel* StatusLabel() const { return Status_; }
    QPushButton* CancelButton() const { return Cancel_; }

private:
    void Follow();

    TOvelCountdown& Countdown_;
    QLabel* Status_;
    QPushButton* Cancel_;
};

class TDialingForm final : public QDialog {
    Q_OBJECT
public:
    // Closes by itself once `session` has finished (Accepted when it connected).
    explicit TDialingForm(TOvelDialSession& session, QWidget* parent = nullptr);

    QLabel* GroupLabel() const { return Group_; }
    QLabel* StatusLabel() const { return Status_; }
    QPushButton* CancelButton() const { return Cancel_; }

private:
    void Refresh();

    TOvelDialSession& Session_;
    QLabel* Group_;
    QLabel* Status_;
    QPushButton* Cancel_;
    QTimer* Poll_;
};

// Runs a countdown while its window shows and answers its result. The
// default drives it with the options' main loop, one tick a second; tests
// give their own clock.
using TCountdownRunner = std::function<bool(TOvelCountdown& countdown)>;

// Sets the options' countdown and dialing questions to these windows.
void InstallConnectionWindows(TOvelOptions& options, TCountdownRunner runner = {});

}  // namespace tessarine
