/*
 * Counts logged errors for one run and optionally prints them. TCliLog notes the running error
 * total, installs a TSink and later reports the difference; the sink itself only prints. Close
 * shuts the sink before the closing line is written, so no entry lands inside or after it.
 */
#include "cli/cli_log.h"

#include <ostream>

#include "foundation/shown_text.h"

namespace tessarine::cli {

class TCliLog::TSink final : public ILogSink {
public:
    TSink(std::ostream& err, bool verbose) : Err_(err), Verbose_(verbose) {}

    void Write(const TLogEntry& entry) noexcept override {
        try {
            std::lock_guard<std::mutex> hold(Lock_);
            if (Verbose_ && Open_) {
                Err_ << "tessarine-cli: logged: " << entry.Where << ": " << ShownText(entry.What) << std::endl;
            }
        } catch (...) {
            // The stream failed; the entry is still counted.
        }
    }

    // Taking the lock waits for an entry being printed; a thread that still holds the sink
    // afterwards no longer touches Err_.
    void Close() {
        std::lock_guard<std::mutex> hold(Lock_);
        Open_ = false;
    }

private:
    std::mutex Lock_;
    std::ostream& Err_;
    const bool Verbose_;
    bool Open_ = true;
};

TCliLog::TCliLog(std::ostream& err, bool verbose)
    : Err_(err), Verbose_(verbose), Before_(LoggedErrorCount()), Sink_(std::make_shared<TSink>(err, verbose)) {
    Previous_ = InstallLogSink(Sink_);
}

TCliLog::~TCliLog() {
    Sink_->Close();
    InstallLogSink(Previous_);
}

uint64_t TCliLog::Count() const { return LoggedErrorCount() - Before_; }

void TCliLog::Close() {
    Sink_->Close();
    const uint64_t count = Count();
    if (count == 0) return;
    Err_ << "tessarine-cli: " << count << (count == 1 ? " error was" : " errors were") << " caught and logged"
         << (Verbose_ ? "" : " (--verbose shows them)") << '\n';
}

}  // namespace tessarine::cli
