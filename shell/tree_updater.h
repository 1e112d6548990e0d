// TOvelTreeUpdater: turns URLs into the nodes of a site tree (server,
// folders, file) through a queue of jobs that the GUI thread works off in
// slices, so the window stays responsive while tens of thousands of links
// arrive. The engine queues an add (with the link's state image) or a delete
// per list change; the project window finds a URL's node and builds a folder
// node's URL prefix; the project file saves and loads the tree through the
// engine's archive hooks ("AllTree.dat", "ReadyTree.dat").
//
// URL split: the server part is ServerOf(url); the folders are the path
// between the server and the file name, split at "/"; the file part is the
// file name followed by the query, without the fragment.
//
// Scheduling: queuing a job while enabled and idle marks the updater busy
// and posts a batch to the main loop. The batch runs jobs for a short slice
// of time, then yields to the event loop (input and painting go on) and
// continues with a new slice, until no job is left; then the updater is idle
// again. A batch that finds the updater disabled or without a tree discards
// the jobs left. Disabled updaters keep queueing jobs; enabling schedules them.
//
// Ownership: the model (`Tree`) is the window's and outlives its binding;
// the updater owns its jobs. Destroying it drops the jobs.
// Threads: AddLink, DeleteLink, DeleteUrl, Idle and PendingJobs from any
// thread; everything else on the GUI thread (the main loop's thread).
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/download_bindings.h"
#include "foundation/main_loop.h"
#include "shell/site_tree_model.h"

namespace tessarine {

// A URL split as the site trees lay it out.
struct TSitePath {
    std::string Server;
    std::vector<std::string> Folders;
    std::string File;  // file name and query; empty when the URL names a folder
};
TSitePath SplitSiteURL(std::string_view url);

class TOvelTreeUpdater final : public IDownloadTree {
public:
    // How long one slice of a batch runs before the event loop gets a turn.
    static constexpr std::chrono::milliseconds kSlice{12};

    explicit TOvelTreeUpdater(IMainLoop& loop);
    // Disables the updater and drops its jobs; a batch still posted finds it gone.
    ~TOvelTreeUpdater();
    TOvelTreeUpdater(const TOvelTreeUpdater&) = delete;
    TOvelTreeUpdater& operator=(const TOvelTreeUpdater&) = delete;

    TSiteTreeModel* Tree() const { return Tree_; }
    void SetTree(TSiteTreeModel* tree);
    bool Enabled() const { return Enabled_.load(); }
    void SetEnabled(bool value);
    // True from the moment a batch is scheduled until it has run.
    bool Idle() const { return Idle_.load(); }
    size_t PendingJobs() const;

    // IDownloadTree (any thread).
    void AddLink(const TOvelLink& link, int image) override;
    void DeleteLink(const TOvelLink& link) override;
    void DeleteUrl(std::string url);
    void AddUrl(std::string url, int image);

    // The node that stands for `url`, or null.
    TSiteNode* FindNode(std::string_view url) const;
    // The captions from the top-level node down to `node`, each followed by
    // "/"; empty for none.
    std::string NodePath(const TSiteNode* node) const;

    // IDownloadExtraData: the tree stream as the archive entry `entry`.
    void SaveToArchive(IDownloadArchiveWriter& archive, std::string_view entry) override;
    void LoadFromArchive(IDownloadArchiveReader& archive, std::string_view entry) override;

private:
    struct TTreeJob {
        uint8_t Kind;  // 0 add or update, 1 delete
        int32_t Image;
        std::string URL;
    };

    void Queue(TTreeJob job);
    // Main thread: one slice of the batch.
    void RunSlice();
    void RunJob(const TTreeJob& job);
    void RunAdd(const TTreeJob& job);
    void RunDelete(const TTreeJob& job);

    IMainLoop& Loop_;
    TSiteTreeModel* Tree_ = nullptr;
    std::atomic<bool> Enabled_{true};
    std::atomic<bool> Idle_{true};
    mutable std::mutex Mutex_;
    std::deque<TTreeJob> Jobs_;  // under Mutex_
    // Shared with the posted batches, which must not touch a destroyed updater.
    std::shared_ptr<bool> Alive_;
};

}  // namespace tessarine
