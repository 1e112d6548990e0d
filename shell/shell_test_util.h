// Helpers of the widget tests: waiting on the Qt event loop with a time-out,
// and answering the modal dialogs a test runs into.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

namespace tessarine::testing {

// Processes events until `condition` holds or `timeout` passes.
inline bool WaitOnLoop(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    return QTest::qWaitFor(condition, static_cast<int>(timeout.count()));
}

// While alive, hands every modal dialog that shows to `answer` (which
// presses a button or closes it).
class TDialogAnswerer {
public:
    explicit TDialogAnswerer(std::function<void(QWidget& dialog)> answer) : Answer_(std::move(answer)) {
        QObject::connect(&Timer_, &QTimer::timeout, [this]() {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr && modal->isVisible()) {
                ++Answered_;
                Answer_(*modal);
            }
        });
        Timer_.start(20);
    }
    int Answered() const { return Answered_; }

private:
    std::function<void(QWidget&)> Answer_;
    QTimer Timer_;
    int Answered_ = 0;
};

}  // namespace tessarine::testing
