// TQtMainLoop: the program's main thread as IMainLoop, over the Qt event
// loop. Posted tasks wait in a queue of this object, and each wakes the GUI
// thread with a queued call of RunQueued (IMainLoop::Send waits for one); timers are QTimers; ProcessUntil runs a
// nested QEventLoop that ends as soon as its condition holds, tested after
// every task that ran through this loop and on a poll timer.
//
// Ownership: create it on the GUI thread after the application object and
// destroy it before; tasks still queued when it goes are dropped, and
// threads waiting in Send then get false.
//
// Threads: Post, Send and IsMainThread from any thread; the rest on the GUI
// thread. Exceptions escaping tasks and timer ticks are caught and dropped
// (reported on stderr), so that one failing handler does not stop the loop.
#pragma once

#include <QObject>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/main_loop.h"

class QTimer;
class QEventLoop;

namespace tessarine {

class TQtMainLoop final : public QObject, public IMainLoop {
    Q_OBJECT
public:
    explicit TQtMainLoop(QObject* parent = nullptr);
    ~TQtMainLoop() override;
    TQtMainLoop(const TQtMainLoop&) = delete;
    TQtMainLoop& operator=(const TQtMainLoop&) = delete;

    void Post(Task task) override;
    TimerId StartTimer(std::chrono::milliseconds interval, Task tick) override;
    void StopTimer(TimerId id) override;
    bool IsMainThread() const override;
    void ProcessUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds poll = std::chrono::milliseconds(10)) override;

    // Tasks run so far (for tests that wait for the loop to settle).
    uint64_t TasksRun() const { return TasksRun_.load(); }

private slots:
    // GUI thread: runs the oldest queued task.
    void RunQueued();

private:
    struct TWait {
        const std::function<bool()>* Done;
        QEventLoop* Loop;
    };

    // GUI thread: runs a queued task and wakes the waits it satisfied.
    void RunTask(const Task& task);
    void CheckWaits();

    // Guards ShutDown_ and Queue_ against Post and Send from other threads.
    // The tasks cross threads through this queue rather than inside Qt's
    // events, so that the hand-over is ordered by a lock every checker sees.
    std::mutex Mutex_;
    bool ShutDown_ = false;
    std::deque<Task> Queue_;
    std::map<TimerId, QTimer*> Timers_;
    TimerId NextTimer_ = 1;
    std::vector<TWait> Waits_;
    std::atomic<uint64_t> TasksRun_{0};
};

}  // namespace tessarine
