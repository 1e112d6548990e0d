// Records a crawl into a web archive while it runs: every exchange the
// engine hands over becomes a request record and a response record
// (WARC-Concurrent-To names each from the other), written by a thread of the
// recorder's own so that a fetch never waits for the disk unless the queue
// is full (then it waits until the writer takes the queue: the crawl cannot
// outrun the disk by more than the queue and the batch being written). A new archive starts with a warcinfo record;
// an existing one is appended to, after a check that it reads to its end (a
// last record the file ends inside of, left by a crawl that was killed, is
// cut off first; any other fault refuses the file). Closing writes the CDXJ
// index beside the archive (CdxjPathFor), covering the records before too.
//
// Ownership: owns its writer thread and joins it on Close or destruction.
//
// Threads: Record from any thread (the connection threads); construction,
// Close and destruction on one thread (the front end's), after the engine
// no longer calls Record (unbind it first). A write failure ends the
// recording: later exchanges are dropped and Close reports it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/download_bindings.h"
#include "warc/warc_writer.h"

namespace tessarine {

class TWarcRecorder final : public IFetchRecorder {
public:
    static constexpr size_t kMaxQueuedExchanges = 64;
    static constexpr size_t kMaxQueuedBytes = size_t{64} << 20;

    // Opens or creates the archive and starts the writer thread; `software`
    // and `description` go into the warcinfo record of a new archive. Throws
    // std::system_error when the file cannot be opened, std::runtime_error
    // when an existing file is no web archive that can be appended to.
    TWarcRecorder(const std::filesystem::path& archive, const std::string& software, const std::string& description);
    ~TWarcRecorder();
    TWarcRecorder(const TWarcRecorder&) = delete;
    TWarcRecorder& operator=(const TWarcRecorder&) = delete;

    void Record(TFetchExchange exchange) override;

    // Writes what is queued, ends the writer thread and writes the index.
    // False when something could not be written (LastError says what).
    bool Close();

    // What opening the archive had to do (empty: nothing to say).
    const std::string& Notice() const { return Notice_; }
    std::string LastError() const;
    // Exchanges written so far.
    size_t Recorded() const;
    const std::filesystem::path& Path() const { return Writer_->Path(); }

private:
    void WriterLoop();
    // Moves the exchange's bytes into its records.
    void WriteExchange(TFetchExchange& exchange);
    void WriteRecord(TWarcRecord& record);
    void SetError(const std::string& error);

    std::unique_ptr<TWarcWriter> Writer_;
    std::string FileName_;
    std::string Notice_;
    std::vector<std::string> IndexLines_;  // the writer thread's, until Close

    mutable std::mutex Mutex_;
    std::condition_variable Changed_;
    std::deque<TFetchExchange> Queue_;
    size_t QueuedBytes_ = 0;
    bool Closing_ = false;
    std::string Error_;
    size_t Recorded_ = 0;
    bool Closed_ = false;
    std::thread Thread_;
};

// The warcinfo record that starts an archive.
TWarcRecord WarcinfoRecord(const std::string& fileName, const std::string& software, const std::string& description);

}  // namespace tessarine
