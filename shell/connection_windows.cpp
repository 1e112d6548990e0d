/*
 * Puts two dialogs in front of the connection code: a countdown the user may confirm or cancel,
 * and a progress window for a dial session. InstallConnectionWindows hooks both into the options'
 * Questions, and each question builds its window on the stack and blocks until it has an outcome.
 * The countdown form is pushed updates through OnChange while a separate runner supplies the
 * ticks. The dialing form instead polls its session with a timer. In both, the buttons only tell
 * the countdown or session what was chosen, and the window closes once that object reports being
 * finished.
 */
#include "shell/connection_windows.h"

#include <QApplication>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/header_band.h"

namespace tessarine {
namespace {

// Aligned to the top so that the icon stays beside the first line when the text next to it wraps.
QLabel* Picture(QStyle::StandardPixmap which, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(parent->style()->standardIcon(which).pixmap(32, 32));
    label->setAlignment(Qt::AlignTop);
    return label;
}

// A countdown driven by a one-second Qt timer, for options without a main loop.
bool RunOnQtTimer(TOvelCountdown& countdown) {
    // Blocks in a nested event loop, so the countdown form stays responsive while this function
    // waits for the result.
    QEventLoop loop;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&]() {
        countdown.Tick();
        if (countdown.Finished()) loop.quit();
    });
    timer.start(1000);
    // Copied before OnChange is replaced: it holds the form's own handler, which the wrapper must
    // still call or the status text would stop updating.
    const auto previous = countdown.OnChange;
    if (!countdown.Finished()) {
        // A button can finish the countdown between two ticks. Quitting from here ends the wait at
        // once instead of at the next timeout, up to a second later.
        countdown.OnChange = [&](const TOvelCountdown& sender) {
            if (previous) previous(sender);
            if (sender.Finished()) loop.quit();
        };
        loop.exec();
        // The wrapper refers to the local loop, so it must not stay installed after this function
        // returns.
        countdown.OnChange = previous;
    }
    return countdown.Result();
}

}  // namespace

TCountdownForm::TCountdownForm(const TCountdownRequest& request, TOvelCountdown& countdown, QWidget* parent)
    : QDialog(parent), Countdown_(countdown) {
    setObjectName(QStringLiteral("TCountdownForm"));
    setWindowTitle(QString::fromUtf8(kCountdownCaption));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // Set explicitly because the form is opened with show(), which would not make it modal the way
    // exec() does.
    setWindowModality(Qt::ApplicationModal);
    auto* text = new QLabel(QString::fromStdString(request.Text), this);
    text->setWordWrap(true);
    auto* group = new QGroupBox(QString::fromUtf8(kCountdownGroup), this);
    Status_ = new QLabel(QString::fromStdString(countdown.StatusText()), group);
    Status_->setObjectName(QStringLiteral("status"));
    QFont bold = Status_->font();
    bold.setBold(true);
    Status_->setFont(bold);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(new QLabel(QString::fromUtf8(kCountdownHint), group));
    groupLayout->addWidget(Status_);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("OK"));
    Cancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
    Cancel_->setObjectName(QStringLiteral("Cancel"));
    // Enter therefore declines unless the focus is on OK.
    Cancel_->setDefault(true);
    // Neither button closes the dialog itself; Follow does that when it sees the countdown
    // finished.
    connect(ok, &QPushButton::clicked, this, [this]() { Countdown_.Finish(true); });
    connect(Cancel_, &QPushButton::clicked, this, [this]() { Countdown_.Finish(false); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(Cancel_);
    auto* top = new QHBoxLayout;
    top->addWidget(Picture(request.Kind == ckDisconnect ? QStyle::SP_DriveNetIcon : QStyle::SP_BrowserStop, this));
    top->addWidget(text, 1);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 6, 12, 0);
    body->addLayout(top);
    body->addWidget(group);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(new THeaderBand(QString::fromStdString(request.Title), QString::fromUtf8(kCountdownHeader), this));
    layout->addLayout(body);
    setMinimumWidth(440);
    // Hooked up last, when Status_ exists, since Follow writes to it.
    countdown.OnBeep = []() { QApplication::beep(); };
    countdown.OnChange = [this](const TOvelCountdown&) { Follow(); };
}

// The OnChange handler captures this form, so a change reported after its destruction would reach
// a dead object.
TCountdownForm::~TCountdownForm() {
    Countdown_.OnChange = nullptr;
    Countdown_.OnBeep = nullptr;
}

void TCountdownForm::Follow() {
    Status_->setText(QString::fromStdString(Countdown_.StatusText()));
    if (Countdown_.Finished()) done(Countdown_.Result() ? QDialog::Accepted : QDialog::Rejected);
}

// The window's close box counts as Cancel.
TDialingForm::TDialingForm(TOvelDialSession& session, QWidget* parent) : QDialog(parent), Session_(session) {
    setObjectName(QStringLiteral("TDialingForm"));
    setWindowTitle(QString::fromUtf8(kDialingCaption));
    auto* group = new QGroupBox(this);
    Group_ = new QLabel(group);
    Group_->setObjectName(QStringLiteral("group"));
    Group_->setWordWrap(true);
    Status_ = new QLabel(this);
    Status_->setObjectName(QStringLiteral("status"));
    Status_->setWordWrap(true);
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(Picture(QStyle::SP_DriveNetIcon, group));
    groupLayout->addWidget(Group_, 1);
    Cancel_ = new QPushButton(QString::fromUtf8(kDialingCancel), this);
    // Cancelling only asks the session to stop. The window stays open, with the button disabled
    // against repeated clicks, until Refresh sees the session finished.
    connect(Cancel_, &QPushButton::clicked, this, [this]() {
        Cancel_->setEnabled(false);
        Session_.Cancel();
    });
    // Escape and the close box arrive here, but so does done(Rejected) from Refresh, so Cancel is
    // also called on a session that has already failed.
    connect(this, &QDialog::rejected, this, [this]() { Session_.Cancel(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Cancel_);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 6, 12, 0);
    body->addWidget(group);
    body->addWidget(Status_);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(
        new THeaderBand(QString::fromUtf8(kDialingHeader), QString::fromUtf8(kDialingDescription), this));
    layout->addLayout(body);
    setMinimumWidth(420);
    Poll_ = new QTimer(this);
    connect(Poll_, &QTimer::timeout, this, &TDialingForm::Refresh);
    // A state change shows up within about 100 ms: a session finishing 30 ms after one poll is
    // noticed some 70 ms later.
    Poll_->start(100);
    // Fills both labels before the window first appears rather than one interval later.
    Refresh();
}

void TDialingForm::Refresh() {
    Group_->setText(QString::fromStdString(Session_.GroupText()));
    Status_->setText(QString::fromStdString(Session_.StatusText()));
    if (Session_.Finished()) {
        // Stopped first, so that no further poll can queue a second done().
        Poll_->stop();
        // Deferred: a window finishing while it is built closes once shown.
        QTimer::singleShot(0, this, [this]() { done(Session_.Succeeded() ? QDialog::Accepted : QDialog::Rejected); });
    }
}

void InstallConnectionWindows(TOvelOptions& options, TCountdownRunner runner) {
    if (!runner) {
        // Looked up once, at installation, and captured as a plain pointer: the loop has to live
        // as long as the installed handler can be called.
        IMainLoop* loop = options.MainLoop();
        runner = [loop](TOvelCountdown& countdown) {
            return loop != nullptr ? countdown.Run(*loop) : RunOnQtTimer(countdown);
        };
    }
    options.Questions().Countdown = [runner](const TCountdownRequest& request, TOvelCountdown& countdown) {
        TCountdownForm form(request, countdown, QApplication::activeWindow());
        // show() returns immediately; the runner then has to keep events flowing, or the buttons
        // would not react.
        form.show();
        // The answer comes from the runner, not from the dialog's result code.
        const bool ok = runner(countdown);
        form.hide();
        return ok;
    };
    options.Questions().Dialing = [](TOvelDialSession& session) {
        TDialingForm form(session, QApplication::activeWindow());
        // Returns when the session has finished or was cancelled; the dialer
        // then waits for the session's worker.
        form.exec();
    };
}

}  // namespace tessarine
