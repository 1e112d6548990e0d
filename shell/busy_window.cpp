/*
 * Shows and hides one shared busy window together with the wait cursor. SetBusy makes the window
 * on first use, sets the cursor, restarts the dots and ends by running pending events. The window,
 * the anchor and the cursor flag are function-local statics, so calls from different places share
 * one state. SetBusyAnchor has to come before SetBusy(true) to affect the position, which is
 * worked out only in Start.
 */
#include "shell/busy_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/state_images.h"

namespace tessarine {
namespace {

// A QPointer turns null when the form is deleted, so a later SetBusy(true) makes a new form
// instead of using a dead one.
QPointer<TBusyForm>& Instance() {
    static QPointer<TBusyForm> instance;
    return instance;
}

QPointer<QWidget>& Anchor() {
    static QPointer<QWidget> anchor;
    return anchor;
}

// Qt stacks override cursors; this flag keeps at most one of ours on the stack, so repeated
// SetBusy(true) calls need a single restore.
bool& CursorSet() {
    static bool set = false;
    return set;
}

constexpr const char* kDotCycle[] = {"", "..", "...", "...."};

}  // namespace

TBusyForm::TBusyForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      Dots_(new QLabel(this)),
      Timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("TBusyForm"));
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    auto* picture = new QLabel(this);
    picture->setPixmap(BusyPicture(32));
    auto* text = new QLabel(QStringLiteral("Tessarine is busy please stand by"), this);
    QFont bold = text->font();
    bold.setBold(true);
    text->setFont(bold);
    Dots_->setObjectName(QStringLiteral("dots"));
    auto* right = new QVBoxLayout;
    right->addWidget(text);
    right->addWidget(Dots_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->addWidget(picture);
    row->addLayout(right, 1);
    Timer_->setInterval(1000);
    connect(Timer_, &QTimer::timeout, this, &TBusyForm::Tick);
}

QString TBusyForm::Dots() const { return Dots_->text(); }

void TBusyForm::Tick() {
    // Wraps from 3 to 0: after "...." the next tick shows the empty text again.
    Step_ = (Step_ + 1) % 4;
    Dots_->setText(QString::fromLatin1(kDotCycle[Step_]));
}

void TBusyForm::Start() {
    Step_ = 0;
    Dots_->clear();
    Timer_->start();
    QWidget* anchor = Anchor();
    QRect area;
    if (anchor != nullptr && anchor->isVisible()) {
        area = anchor->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    // Takes half the form's size off the centre, 125 and 31 pixels. Without a valid area the
    // window stays where it was.
    if (area.isValid()) move(area.center() - QPoint(kWidth / 2, kHeight / 2));
    show();
    raise();
}

void TBusyForm::Stop() {
    hide();
    Timer_->stop();
}

void SetBusyAnchor(QWidget* window) { Anchor() = window; }

void SetBusy(bool on) {
    QPointer<TBusyForm>& instance = Instance();
    if (on) {
        if (instance == nullptr) {
            instance = new TBusyForm;
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, instance.data(), &QObject::deleteLater);
        }
        if (!CursorSet()) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            CursorSet() = true;
        }
        instance->Start();
    } else {
        if (CursorSet()) {
            QApplication::restoreOverrideCursor();
            CursorSet() = false;
        }
        if (instance != nullptr) instance->Stop();
    }
    // Lets the window paint or vanish before the caller goes on blocking the thread. Other pending
    // events run here too, so slots can be entered from within SetBusy.
    QCoreApplication::processEvents();
}

TBusyForm* BusyWindow() { return Instance(); }

void DestroyBusyWindow() {
    if (CursorSet()) {
        QApplication::restoreOverrideCursor();
        CursorSet() = false;
    }
    delete Instance().data();
}

}  // namespace tessarine
