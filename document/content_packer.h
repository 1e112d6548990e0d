// Compresses the bodies of a content spool in the background, at the lowest
// priority, while a crawl stores them: a body's member is what a save would
// make of it, so a save that finds it compressed only copies it. Compressing
// every body at the save made the user wait for all of it at the end of a
// crawl (and at every auto-save); this way the work fills the time the
// processor has spare during the crawl, and the save compresses only what is
// left.
//
// Bodies above a size bound are left to the save, which streams them.
//
// Ownership: owned by the document's job queue; refers to its spool and its
// job lock, which outlive it. Owns its thread, started by the first Wake and
// joined on destruction.
//
// Threads: Wake from any thread. The spool is touched only under the job
// lock, which the packer holds only to pick a body and to keep its member,
// never while it compresses.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "document/content_spool.h"
#include "archive/lha_lh5_encoder.h"

namespace tessarine {

class TContentPacker {
public:
    // Bodies up to this size are compressed ahead.
    static constexpr uint64_t kLargestPacked = 4u << 20;

    TContentPacker(TContentSpool& spool, std::recursive_mutex& lock, lh5::TLh5Options options = {});
    ~TContentPacker();
    TContentPacker(const TContentPacker&) = delete;
    TContentPacker& operator=(const TContentPacker&) = delete;

    // New bodies are in the spool.
    void Wake();

private:
    void Run();
    // Compresses one body; false when none is left.
    bool PackOne();

    TContentSpool& Spool_;
    std::recursive_mutex& Lock_;
    const lh5::TLh5Options Options_;

    std::mutex Mutex_;
    std::condition_variable Wake_;
    bool Pending_ = false;   // under Mutex_
    bool Stopping_ = false;  // under Mutex_
    std::thread Thread_;     // under Mutex_ while it is started
};

}  // namespace tessarine
