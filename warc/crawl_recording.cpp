/*
 * Binds a recorder to the engine when the settings name an archive, and unbinds it again before
 * the archive is closed. Finish does this work once; later calls only report the recorder's last
 * error.
 */
#include "warc/crawl_recording.h"

namespace tessarine {

std::string WarcSoftwareName() { return std::string("Tessarine/") + TESSARINE_VERSION; }

TWarcCrawlRecording::TWarcCrawlRecording(TOvelDownload& engine) : Engine_(engine) {
    const std::string archive =
        engine.ReadSettings([](const TProjectSettings& settings) { return settings.General().WebArchive(); });
    if (archive.empty()) return;
    std::string description = "crawl of " + engine.ProjectName();
    for (const std::string& start : engine.StartURLs()) description += " " + start;
    Recorder_ = std::make_unique<TWarcRecorder>(archive, WarcSoftwareName(), description);
    Engine_.SetRecorder(Recorder_.get());
}

TWarcCrawlRecording::~TWarcCrawlRecording() {
    try {
        Finish();
    } catch (...) {
        // Destruction goes on.
    }
}

bool TWarcCrawlRecording::Finish() {
    if (!Recorder_) return true;
    if (!Finished_) {
        // Set before the work, so a Close that throws is not tried again by the destructor.
        Finished_ = true;
        Engine_.SetRecorder(nullptr);
        Recorder_->Close();
    }
    return Recorder_->LastError().empty();
}

}  // namespace tessarine
