/*
 * Runs one low-priority thread that works through the spool's queue of uncompressed bodies. Wake
 * sets a flag and, the first time, starts the thread; Run sleeps on that flag, then calls PackOne
 * until it finds no work. Mutex_ guards the flags, while Lock_, shared with the spool's other
 * users, guards the spool.
 */
#include "document/content_packer.h"

#include <sys/resource.h>
#include <unistd.h>

#include "foundation/worker_pool.h"
#include "archive/lha_writer.h"
#include "foundation/log_sink.h"

namespace tessarine {
namespace {

// The nice value of the packer: it runs only when nothing else wants the
// processor (lowering a thread's priority needs no right).
constexpr int kPackerNice = 19;

}  // namespace

TContentPacker::TContentPacker(TContentSpool& spool, std::recursive_mutex& lock, lh5::TLh5Options options)
    : Spool_(spool), Lock_(lock), Options_(options) {}

TContentPacker::~TContentPacker() {
    {
        std::lock_guard lock(Mutex_);
        Stopping_ = true;
    }
    Wake_.notify_all();
    // Run tests Stopping_ between bodies, so this waits for the body in hand. The caller must not
    // hold Lock_, which PackOne may need to finish.
    if (Thread_.joinable()) Thread_.join();
}

void TContentPacker::Wake() {
    bool notify = false;
    {
        std::lock_guard lock(Mutex_);
        if (Stopping_) return;
        if (!Thread_.joinable()) {
            Pending_ = true;
            Thread_ = std::thread([this] { Run(); });
            return;
        }
        notify = !Pending_;
        Pending_ = true;
    }
    if (notify) Wake_.notify_one();
}

void TContentPacker::Run() {
    NameThisThread("content packer");
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kPackerNice);
    for (;;) {
        {
            std::unique_lock lock(Mutex_);
            Wake_.wait(lock, [this] { return Pending_ || Stopping_; });
            if (Stopping_) return;
            // Cleared before the queue is drained, so a Wake during the drain causes another
            // round.
            Pending_ = false;
        }
        for (;;) {
            {
                std::lock_guard lock(Mutex_);
                if (Stopping_) return;
            }
            if (!PackOne()) break;
        }
    }
}

bool TContentPacker::PackOne() {
    std::optional<TContentSpool::TPackWork> work;
    {
        std::lock_guard lock(Lock_);
        work = Spool_.NextToPack(kLargestPacked);
    }
    if (!work) return false;
    try {
        // Read without Lock_: if the body is replaced or cleared meanwhile, StorePacked refuses
        // the member.
        const std::string body = Spool_.ReadRange(work->Entry.Offset, work->Entry.Size);
        const TLhaPreparedMember member = TLhaWriter::PrepareSource(
            work->Entry.Name, TLhaMemorySource(std::string_view(body)), TLhaMethod::Lh5, work->Entry.DosTime, Options_);
        std::lock_guard lock(Lock_);
        Spool_.StorePacked(*work, member);
    } catch (...) {
        LogCaught("document: packing content");
        // The body stays as it is; the save compresses it.
    }
    // True after a failure too: NextToPack has already dequeued the body, so Run moves on.
    return true;
}

}  // namespace tessarine
