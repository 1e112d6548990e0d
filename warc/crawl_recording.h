// A project's crawl recorded into the web archive its settings name
// (General().WebArchive(); a relative name is taken from the current
// folder): the front end that runs the crawl (the command line, the desktop
// program) makes one before it starts the engine and finishes it once the
// engine is ready again. With no archive named it does nothing.
//
// Ownership: refers to the engine, which outlives it; owns the recorder.
// Threads: the engine's main thread, while the engine is ready (binding and
// unbinding the recorder follow the engine's rule for its collaborators).
#pragma once

#include <memory>
#include <string>

#include "engine/download.h"
#include "warc/warc_recorder.h"

namespace tessarine {

class TWarcCrawlRecording {
public:
    // Opens the archive and binds the recorder. Throws std::system_error or
    // std::runtime_error when the archive cannot be opened or appended to.
    explicit TWarcCrawlRecording(TOvelDownload& engine);
    // Finishes when Finish was not called.
    ~TWarcCrawlRecording();
    TWarcCrawlRecording(const TWarcCrawlRecording&) = delete;
    TWarcCrawlRecording& operator=(const TWarcCrawlRecording&) = delete;

    bool Active() const { return Recorder_ != nullptr; }
    // Unbinds the recorder and closes the archive, writing its index. False
    // when something could not be written (Error says what).
    bool Finish();

    // What opening the archive had to say, and the write error (empty: none).
    std::string Notice() const { return Recorder_ ? Recorder_->Notice() : std::string(); }
    std::string Error() const { return Recorder_ ? Recorder_->LastError() : std::string(); }
    size_t Recorded() const { return Recorder_ ? Recorder_->Recorded() : 0; }
    std::string ArchivePath() const { return Recorder_ ? Recorder_->Path().string() : std::string(); }

private:
    TOvelDownload& Engine_;
    std::unique_ptr<TWarcRecorder> Recorder_;
    bool Finished_ = false;
};

// The software field of the archives this program writes: "Tessarine/VERSION".
std::string WarcSoftwareName();

}  // namespace tessarine
