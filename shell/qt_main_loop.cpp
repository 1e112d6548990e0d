#include "shell/qt_main_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace tessarine {

TQtMainLoop::TQtMainLoop(QObject* parent) : QObject(parent) {}

TQtMainLoop::~TQtMainLoop() {
    std::deque<Task> dropped;
    {
        std::lock_guard lock(Mutex_);
        ShutDown_ = true;
        dropped.swap(Queue_);
    }
    for (auto& [id, timer] : Timers_) delete timer;
    Timers_.clear();
    // Dropping the queued tasks breaks the promises of waiting senders.
    dropped.clear();
}

void TQtMainLoop::RunQueued() {
    Task task;
    {
        std::lock_guard lock(Mutex_);
        if (Queue_.empty()) return;
        task = std::move(Queue_.front());
        Queue_.pop_front();
    }
    RunTask(task);
}

void TQtMainLoop::RunTask(const Task& task) {
    RunGuarded(task);
    ++TasksRun_;
    CheckWaits();
}

void TQtMainLoop::CheckWaits() {
    for (const TWait& wait : Waits_) {
        bool done = false;
        try {
            done = (*wait.Done)();
        } catch (...) {
            done = true;
        }
        if (done) wait.Loop->quit();
    }
}

void TQtMainLoop::Post(Task task) {
    std::lock_guard lock(Mutex_);
    if (ShutDown_) return;
    Queue_.push_back(std::move(task));
    QMetaObject::invokeMethod(this, "RunQueued", Qt::QueuedConnection);
}

IMainLoop::TimerId TQtMainLoop::StartTimer(std::chrono::milliseconds interval, Task tick) {
    auto* timer = new QTimer(this);
    timer->setInterval(static_cast<int>(std::max<int64_t>(1, interval.count())));
    const TimerId id = NextTimer_++;
    // The tick is copied per call: it may stop (and so release) its own timer.
    connect(timer, &QTimer::timeout, this, [this, tick = std::move(tick)]() {
        const Task copy = tick;
        RunTask(copy);
    });
    Timers_.emplace(id, timer);
    timer->start();
    return id;
}

void TQtMainLoop::StopTimer(TimerId id) {
    const auto found = Timers_.find(id);
    if (found == Timers_.end()) return;
    found->second->stop();
    // Later, not now: the timer may be stopping itself from its own tick.
    found->second->deleteLater();
    Timers_.erase(found);
}

bool TQtMainLoop::IsMainThread() const { return QThread::currentThread() == thread(); }

void TQtMainLoop::ProcessUntil(const std::function<bool()>& done, std::chrono::milliseconds poll) {
    if (done()) return;
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(static_cast<int>(std::max<int64_t>(1, poll.count())));
    connect(&timer, &QTimer::timeout, &loop, [&]() {
        bool finished = false;
        try {
            finished = done();
        } catch (...) {
            finished = true;
        }
        if (finished) loop.quit();
    });
    Waits_.push_back({&done, &loop});
    // Inner waits end before outer ones, so this one is the last.
    struct TPop {
        std::vector<TWait>& Waits;
        ~TPop() { Waits.pop_back(); }
    } pop{Waits_};
    timer.start();
    if (!done()) loop.exec();
    // A nested loop returns at once while the application is quitting; the
    // wait still has to end in its condition (a stop waits for its threads).
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace tessarine
