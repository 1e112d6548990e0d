/*
 * Runs one libcurl transfer on an easy handle driven through a multi handle, so that another
 * thread can cut its wait short. Perform attaches the easy handle, alternates between moving data
 * and polling, then detaches it; Interrupt sets a flag and wakes the poll. With a share, the multi
 * handle comes from a process-wide stock guarded by a mutex and returns there on destruction;
 * without one it is created and freed with the transfer.
 */
#include "engine/curl_transfer.h"

#include <mutex>
#include <stdexcept>
#include <vector>

#include "engine/transfer_share.h"

namespace tessarine {
namespace {

// Upper bound of one wait for network activity; libcurl's own timers
// (time-outs, retransmissions) usually wake it earlier.
constexpr int kPollMilliseconds = 1000;

// Spare multi handles of transfers on a share; at most as many are kept as
// transfers ran at once lately, up to a bound.
class TSpareMultis {
public:
    static constexpr size_t kMaxKept = 64;

    static TSpareMultis& Instance() {
        // Never freed: transfers may still end while static objects go.
        static auto* spares = new TSpareMultis;
        return *spares;
    }

    CURLM* Take() {
        {
            std::lock_guard lock(Mutex_);
            if (!Spare_.empty()) {
                CURLM* multi = Spare_.back();
                Spare_.pop_back();
                return multi;
            }
        }
        return curl_multi_init();
    }

    // Past kMaxKept the handle is freed instead, after the lock is released, so that the cleanup
    // holds up no other transfer.
    void Give(CURLM* multi) {
        {
            std::lock_guard lock(Mutex_);
            if (Spare_.size() < kMaxKept) {
                Spare_.push_back(multi);
                return;
            }
        }
        curl_multi_cleanup(multi);
    }

    size_t Count() {
        std::lock_guard lock(Mutex_);
        return Spare_.size();
    }

private:
    std::mutex Mutex_;
    std::vector<CURLM*> Spare_;
};

}  // namespace

TCurlTransfer::TCurlTransfer(CURLSH* share) : SpareMulti_(share != nullptr) {
    EnsureCurlInitialized();
    Easy_ = curl_easy_init();
    Multi_ = SpareMulti_ ? TSpareMultis::Instance().Take() : curl_multi_init();
    // The destructor does not run when the constructor throws, so whichever handle was made is
    // freed here.
    if (Easy_ == nullptr || Multi_ == nullptr) {
        if (Easy_ != nullptr) curl_easy_cleanup(Easy_);
        if (Multi_ != nullptr) curl_multi_cleanup(Multi_);
        throw std::runtime_error("libcurl cannot create a transfer handle");
    }
    if (share != nullptr) curl_easy_setopt(Easy_, CURLOPT_SHARE, share);
}

TCurlTransfer::~TCurlTransfer() {
    curl_easy_cleanup(Easy_);
    if (SpareMulti_) {
        TSpareMultis::Instance().Give(Multi_);
    } else {
        curl_multi_cleanup(Multi_);
    }
}

size_t TCurlTransfer::SpareMultiHandles() { return TSpareMultis::Instance().Count(); }

void TCurlTransfer::SetMaxConnections(long count) { curl_multi_setopt(Multi_, CURLMOPT_MAXCONNECTS, count); }

CURLcode TCurlTransfer::Perform() {
    if (Interrupted()) return CURLE_ABORTED_BY_CALLBACK;
    if (curl_multi_add_handle(Multi_, Easy_) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(Multi_, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            result = Outcome();
            break;
        }
        // An Interrupt that lands between the flag test and the poll is not lost: its wakeup makes
        // the next poll return at once.
        if (Interrupted() || curl_multi_poll(Multi_, nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
    }
    // Every way out of the loop passes here, so the easy handle can be added again and the multi
    // handle goes back to the stock empty.
    curl_multi_remove_handle(Multi_, Easy_);
    return result;
}

CURLcode TCurlTransfer::Outcome() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(Multi_, &left)) {
        if (message->msg == CURLMSG_DONE) return message->data.result;
    }
    return CURLE_OK;
}

void TCurlTransfer::Interrupt() {
    // Set before the wakeup, so that the woken loop finds the flag.
    Interrupted_.store(true, std::memory_order_release);
    curl_multi_wakeup(Multi_);
}

}  // namespace tessarine
