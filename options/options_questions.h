// The questions the options put to the user, answered by the front end: the
// desktop program shows its dialogs, the command line answers from its own
// options. Every hook is optional; without one the options never wait for an
// answer: a confirmation counts as Yes, a countdown as OK at once, a
// trouble-shooter page as OK, and a dial runs without a window.
//
// Set before the options are used, on the main thread; called on the main thread.
#pragma once

#include <functional>
#include <string>

#include "options/countdown.h"

namespace tessarine {

class TOvelDialSession;

struct TConfirmQuestion {
    std::string Text;
    std::string Caption;
    // The text of the check box that switches the question off.
    std::string DontShowAgainText = "&Don't show me this again";
};

struct TConfirmAnswer {
    bool Yes = true;
    bool DontShowAgain = false;
};

struct TOptionsQuestions {
    // A Yes/No question with the "Don't show me this again" box.
    std::function<TConfirmAnswer(const TConfirmQuestion& question)> Confirm;
    // Shows the countdown window while `countdown` runs (TOvelCountdown::Run
    // drives it) and returns its result.
    std::function<bool(const TCountdownRequest& request, TOvelCountdown& countdown)> Countdown;
    // The trouble-shooter window ("Tessarine Troubleshooter") for `trouble`;
    // true when closed with OK; `dontShowAgain` is its check box.
    std::function<bool(const std::string& trouble, bool& dontShowAgain)> TroubleShooter;
    // Shows the "Dialing..." window while `session` runs; returns when the
    // session has finished (the window's Cancel calls session.Cancel()).
    std::function<void(TOvelDialSession& session)> Dialing;
    // The busy indicator around loading and saving the options.
    std::function<void(bool busy)> SetBusy;
};

}  // namespace tessarine
