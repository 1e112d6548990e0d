// The log sink of one command-line run: errors that the program caught and
// could not hand to anyone (foundation/log_sink.h). They are always counted
// and the count closes the run; with --verbose each is also printed on the
// error stream as it arrives.
//
// Threads: the sink may be written on any thread while installed; the
// stream is written under the sink's lock, and not at all after Close.
// Installing and closing happen on the main thread.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>

#include "foundation/log_sink.h"

namespace tessarine::cli {

class TCliLog {
public:
    // Installs the sink for the life of the object (the previous one comes back).
    TCliLog(std::ostream& err, bool verbose);
    ~TCliLog();
    TCliLog(const TCliLog&) = delete;
    TCliLog& operator=(const TCliLog&) = delete;

    // Errors logged since the object was made.
    uint64_t Count() const;
    // The closing line ("N errors were caught and logged ..."), when there
    // were any; stops printing entries.
    void Close();

private:
    class TSink;
    std::ostream& Err_;
    const bool Verbose_;
    const uint64_t Before_;
    std::shared_ptr<TSink> Sink_;
    std::shared_ptr<ILogSink> Previous_;
};

}  // namespace tessarine::cli
