// TOvelImageThread: builds the thumbnails of one folder of the project on
// a worker thread, straight from the project document, and hands each
// finished row, the progress and the end to the main thread through the
// main loop. A new folder or filter means a new run: the old one is
// stopped and its undelivered rows are dropped.
//
// Ownership: the list owns the thread; the document and the cache outlive it.
// Threads: Start, Stop and destruction on the main thread; the handlers run
// there. The worker reads the document (safe from any thread) and the
// cache (locked) and paints only on QImages.
#pragma once

#include <QColor>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/document.h"
#include "foundation/main_loop.h"
#include "options/image_viewer_options.h"
#include "search/search_thread.h"
#include "shell/thumbnail_cache.h"

namespace tessarine {

// One run: the folder, the downloaded links to walk (in list order) and
// the settings as they were when it started.
struct TThumbnailJob {
    std::string Folder;
    std::vector<std::string> Links;
    TOvelViewerThumnails Thumbnails;
    std::optional<TImageFilter> Filter;
    QColor Background = Qt::white;
};

// Whether `url` lies directly in `folder` (a folder URL ending in "/"),
// compared without regard to case.
bool LinkInFolder(const std::string& url, const std::string& folder);

// The thumbnail row of one link, or nothing when it is not a picture of the
// folder, cannot be decoded, or fails the filter. Uses and fills the cache.
std::optional<TOvelThumbImage> LoadThumbnail(IOvelDocument& document, TThumbnailCache& cache, const std::string& url,
                                             const TThumbnailJob& job);

class TOvelImageThread {
public:
    TOvelImageThread(IMainLoop& loop, IOvelDocument& document, TThumbnailCache& cache);
    ~TOvelImageThread();
    TOvelImageThread(const TOvelImageThread&) = delete;
    TOvelImageThread& operator=(const TOvelImageThread&) = delete;

    // Stops a run under way (its rows not yet delivered are dropped) and
    // starts `job`.
    void Start(TThumbnailJob job);
    // Stops the run under way and waits for its thread.
    void Stop();
    bool Running() const { return Thread_ != nullptr && Thread_->Running(); }

    // Main thread: progress in percent (when it changes), a finished row,
    // the end of a run that was not stopped.
    std::function<void(int percent)> OnProgress;
    std::function<void(TOvelThumbImage row)> OnImage;
    std::function<void()> OnEnd;

private:
    void Run(TSearchThread& thread, const TThumbnailJob& job);

    IMainLoop& Loop_;
    IOvelDocument& Document_;
    TThumbnailCache& Cache_;
    std::unique_ptr<TSearchThread> Thread_;
};

}  // namespace tessarine
