#include "search/search_thread.h"
#include "foundation/log_sink.h"

namespace tessarine {

TSearchThread::TSearchThread(IMainLoop& mainLoop) : MainLoop_(mainLoop), Shared_(std::make_shared<TShared>()) {}

TSearchThread::~TSearchThread() {
    Shared_->Alive = false;
    Terminate();
    if (Thread_.joinable()) Thread_.join();
}

bool TSearchThread::Start(std::function<void()> run, std::function<void()> ended) {
    if (Running_) return false;
    // The previous run's thread has ended (its end task joined it).
    if (Thread_.joinable()) Thread_.join();
    Shared_->Terminate = false;
    Running_ = true;
    Thread_ = std::thread([this, run = std::move(run), ended = std::move(ended)]() mutable {
        try {
            run();
        } catch (...) {
            LogCaught("search: run");
            // A failed run ends like a finished one.
        }
        Post([this, ended = std::move(ended)] {
            if (Thread_.joinable()) Thread_.join();
            Running_ = false;
            // Last: the handler may free the owner, and with it this object.
            if (ended) ended();
        });
    });
    return true;
}

void TSearchThread::Terminate() {
    {
        std::lock_guard lock(Shared_->Mutex);
        Shared_->Terminate = true;
    }
    Shared_->Wake.notify_all();
}

void TSearchThread::Post(std::function<void()> task) {
    MainLoop_.Post([shared = Shared_, task = std::move(task)] {
        if (shared->Alive) task();
    });
}

bool TSearchThread::Send(std::function<void()> task) {
    auto done = std::make_shared<bool>(false);  // guarded by the shared mutex
    MainLoop_.Post([shared = Shared_, task = std::move(task), done] {
        if (shared->Alive) {
            try {
                task();
            } catch (...) {
                LogCaught("search: task");
                // The caller only waits for the task; its failure is its own.
            }
        }
        {
            std::lock_guard lock(shared->Mutex);
            *done = true;
        }
        shared->Wake.notify_all();
    });
    std::unique_lock lock(Shared_->Mutex);
    Shared_->Wake.wait(lock, [&] { return *done || Shared_->Terminate.load(); });
    return *done;
}

}  // namespace tessarine
