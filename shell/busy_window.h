// The busy window (TBusyForm) shown around long operations on the GUI
// thread: a small borderless, always-on-top window "Tessarine is busy please
// stand by" with a picture and a row of dots that moves every second, and
// the hourglass cursor. SetBusy calls are not counted: the first
// SetBusy(false) hides it however many SetBusy(true) came before.
//
// Ownership: one window for the whole program, made on first use; it is
// freed when the application quits, or by DestroyBusyWindow (tests, and a
// program that never runs the event loop's quit).
//
// Threads: GUI thread only.
#pragma once

#include <QWidget>

class QLabel;
class QTimer;

namespace tessarine {

class TBusyForm final : public QWidget {
    Q_OBJECT
public:
    explicit TBusyForm(QWidget* parent = nullptr);

    // The dots label's text: "", "..", "...", "...." in turn.
    QString Dots() const;
    // One tick of the dots timer.
    void Tick();
    void Start();
    void Stop();

    static constexpr int kWidth = 250;
    static constexpr int kHeight = 62;

private:
    QLabel* Dots_;
    QTimer* Timer_;
    int Step_ = 0;
};

// The main window the busy window centres on (none: the screen).
void SetBusyAnchor(QWidget* window);
void SetBusy(bool on);
// The program's busy window, or null before the first SetBusy.
TBusyForm* BusyWindow();
void DestroyBusyWindow();

}  // namespace tessarine
