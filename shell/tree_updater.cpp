/*
 * Turns queued add and delete jobs into nodes of a TSiteTreeModel. The public add and delete calls
 * end in Queue, which posts RunSlice when nothing is scheduled; RunSlice takes the jobs in order
 * and hands each to RunJob, which picks RunAdd or RunDelete. Those two and FindNode walk the tree
 * along the parts SplitSiteURL returns, so a URL is looked up by the same captions it was stored
 * under. Mutex_ guards the job queue and the changes to Idle_, and is released before a job
 * touches the tree.
 */
#include "shell/tree_updater.h"

#include "foundation/url_functions.h"
#include "shell/state_images.h"
#include "shell/tree_stream.h"
#include "foundation/log_sink.h"

namespace tessarine {

TSitePath SplitSiteURL(std::string_view url) {
    TSitePath path;
    const std::string bare = StripQueryAndFragment(url);
    path.Server = ServerOf(bare);
    const std::string folders = DirectoryOf(bare);
    size_t start = 0;
    // Each pass takes the text up to the next slash, or up to the end when no slash is left.
    // "a//b" gives "a" and "b": the second pass finds the slash right at `start` and adds nothing.
    while (start < folders.size()) {
        size_t slash = folders.find('/', start);
        if (slash == std::string::npos) slash = folders.size();
        // Empty names (a doubled "/") would give nodes without a caption.
        if (slash > start) path.Folders.push_back(folders.substr(start, slash - start));
        start = slash + 1;
    }
    // The query is read from the full URL because `bare` has lost it. Cutting at "#" lets URLs
    // that differ only in their fragment share one node.
    std::string query = QueryPart(url);
    const size_t fragment = query.find('#');
    if (fragment != std::string::npos) query.erase(fragment);
    path.File = FileNameOf(bare) + query;
    return path;
}

// The value in Alive_ is never read. Posted batches hold a weak pointer to it and test only
// whether it still exists.
TOvelTreeUpdater::TOvelTreeUpdater(IMainLoop& loop) : Loop_(loop), Alive_(std::make_shared<bool>(true)) {}

TOvelTreeUpdater::~TOvelTreeUpdater() {
    Enabled_ = false;
    std::lock_guard lock(Mutex_);
    Jobs_.clear();
}

void TOvelTreeUpdater::SetTree(TSiteTreeModel* tree) { Tree_ = tree; }

// Disabling only clears the flag; a batch already scheduled notices it before its next job and
// empties the queue.
void TOvelTreeUpdater::SetEnabled(bool value) {
    Enabled_ = value;
    if (!value) return;
    std::lock_guard lock(Mutex_);
    // When Idle_ is false a batch is already on its way and will find the jobs, so a second one is
    // not posted.
    if (Idle_ && !Jobs_.empty()) {
        Idle_ = false;
        std::weak_ptr<bool> alive = Alive_;
        Loop_.Post([this, alive]() {
            if (alive.lock()) RunSlice();
        });
    }
}

size_t TOvelTreeUpdater::PendingJobs() const {
    std::lock_guard lock(Mutex_);
    return Jobs_.size();
}

// The job is stored even while disabled. Adding it and testing Idle_ happen under the lock that
// RunSlice holds when it finds the queue empty and goes idle, so a job cannot slip in between and
// be left without a batch.
void TOvelTreeUpdater::Queue(TTreeJob job) {
    std::lock_guard lock(Mutex_);
    Jobs_.push_back(std::move(job));
    if (Enabled_ && Idle_) {
        Idle_ = false;
        std::weak_ptr<bool> alive = Alive_;
        Loop_.Post([this, alive]() {
            if (alive.lock()) RunSlice();
        });
    }
}

void TOvelTreeUpdater::AddLink(const TOvelLink& link, int image) { AddUrl(link.URL(), image); }
void TOvelTreeUpdater::DeleteLink(const TOvelLink& link) { DeleteUrl(link.URL()); }
void TOvelTreeUpdater::AddUrl(std::string url, int image) { Queue({0, image, std::move(url)}); }
void TOvelTreeUpdater::DeleteUrl(std::string url) { Queue({1, -1, std::move(url)}); }

void TOvelTreeUpdater::RunSlice() {
    const auto deadline = std::chrono::steady_clock::now() + kSlice;
    for (;;) {
        TTreeJob job;
        {
            std::lock_guard lock(Mutex_);
            if (!Enabled_ || Tree_ == nullptr || Jobs_.empty()) {
                // Jobs left behind by a disable or by a missing tree go.
                Jobs_.clear();
                Idle_ = true;
                return;
            }
            // The job is moved out so that the lock can be dropped before it runs; other threads
            // can go on queueing meanwhile.
            job = std::move(Jobs_.front());
            Jobs_.pop_front();
        }
        RunJob(job);
        // The time is tested after a job, so a slice that finds work finishes at least one job,
        // however long that takes.
        if (std::chrono::steady_clock::now() >= deadline) break;
    }
    std::weak_ptr<bool> alive = Alive_;
    // Idle_ stays false between slices, which keeps Queue from posting a second batch. If the
    // queue is already empty, the next slice finds that out and goes idle.
    Loop_.Post([this, alive]() {
        if (alive.lock()) RunSlice();
    });
}

void TOvelTreeUpdater::RunJob(const TTreeJob& job) {
    try {
        if (job.Kind == 0) {
            RunAdd(job);
        } else {
            RunDelete(job);
        }
    } catch (...) {
        LogCaught("desktop: site tree job");
        // A job that fails is dropped; the batch goes on.
    }
}

// Only the node the whole URL names receives the URL; nodes created on the way to it get an empty
// one. A URL that a node already has is kept.
void TOvelTreeUpdater::RunAdd(const TTreeJob& job) {
    TSiteTreeModel& tree = *Tree_;
    const TSitePath path = SplitSiteURL(job.URL);
    if (path.Server.empty()) return;
    const bool bare = path.Folders.empty() && path.File.empty();

    TSiteNode* node = tree.FindChild(nullptr, path.Server);
    if (node == nullptr) {
        node = tree.AddChild(nullptr, path.Server, tiServer, tiServer, tiServer, bare ? job.URL : std::string());
    } else if (bare && node->URL.empty()) {
        // A node that lost its URL (its link was removed while it had
        // children) stands for the URL again.
        tree.SetURL(*node, job.URL);
    }
    for (size_t i = 0; i < path.Folders.size(); ++i) {
        const bool last = i + 1 == path.Folders.size() && path.File.empty();
        TSiteNode* child = tree.FindChild(node, path.Folders[i]);
        if (child == nullptr) {
            child = tree.AddChild(node, path.Folders[i], tiFolder, tiFolderOpen, tiFolderOpen,
                                  last ? job.URL : std::string());
        } else if (last && child->URL.empty()) {
            tree.SetURL(*child, job.URL);
        }
        node = child;
    }
    if (path.File.empty()) return;
    TSiteNode* file = tree.FindChild(node, path.File);
    if (file == nullptr) {
        tree.AddChild(node, path.File, job.Image, job.Image, job.Image, job.URL);
        return;
    }
    // The normal and selected images follow the job; the state image keeps the value given when
    // the node was created.
    tree.SetImages(*file, job.Image, job.Image);
    if (file->URL.empty()) tree.SetURL(*file, job.URL);
}

void TOvelTreeUpdater::RunDelete(const TTreeJob& job) {
    TSiteTreeModel& tree = *Tree_;
    const TSitePath path = SplitSiteURL(job.URL);
    std::vector<TSiteNode*> walked;
    TSiteNode* node = tree.FindChild(nullptr, path.Server);
    if (node != nullptr) {
        walked.push_back(node);
        for (const std::string& folder : path.Folders) {
            node = tree.FindChild(node, folder);
            // FindChild takes a null parent as the top level, so the walk must stop at the first
            // miss.
            if (node == nullptr) break;
            walked.push_back(node);
        }
        if (node != nullptr && !path.File.empty()) {
            node = tree.FindChild(node, path.File);
            if (node != nullptr) walked.push_back(node);
        }
    }
    // The list runs from the server down, so this works upwards from its end. Removing a node may
    // leave its parent without children, and the parent is then the next to go.
    while (!walked.empty() && walked.back()->Children.empty()) {
        TSiteNode* leaf = walked.back();
        walked.pop_back();
        tree.RemoveNode(*leaf);
    }
    if (!walked.empty()) tree.SetURL(*walked.back(), std::string());
}

TSiteNode* TOvelTreeUpdater::FindNode(std::string_view url) const {
    if (Tree_ == nullptr) return nullptr;
    try {
        const TSitePath path = SplitSiteURL(url);
        TSiteNode* node = Tree_->FindChild(nullptr, path.Server);
        for (const std::string& folder : path.Folders) {
            // Without this test a missing server would make the next lookup search for the folder
            // among the servers.
            if (node == nullptr) return nullptr;
            node = Tree_->FindChild(node, folder);
        }
        if (node != nullptr && !path.File.empty()) node = Tree_->FindChild(node, path.File);
        return node;
    } catch (...) {
        return nullptr;
    }
}

std::string TOvelTreeUpdater::NodePath(const TSiteNode* node) const {
    try {
        std::vector<const TSiteNode*> chain;
        // The root is the node without a parent; it is left out, so the root itself gives an empty
        // path.
        for (const TSiteNode* at = node; at != nullptr && at->Parent != nullptr; at = at->Parent) chain.push_back(at);
        std::string path;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) path += (*it)->Caption + "/";
        return path;
    } catch (...) {
        return {};
    }
}

void TOvelTreeUpdater::SaveToArchive(IDownloadArchiveWriter& archive, std::string_view entry) {
    if (Tree_ == nullptr) return;
    archive.Remove(entry);
    archive.Put(entry, SaveTreeStream(Tree_->Root()));
}

void TOvelTreeUpdater::LoadFromArchive(IDownloadArchiveReader& archive, std::string_view entry) {
    if (Tree_ == nullptr) return;
    const std::optional<std::string> bytes = archive.Read(entry);
    if (!bytes) return;
    try {
        // The stream is read completely before Replace is called, so an error thrown while reading
        // leaves the model untouched.
        Tree_->Replace(LoadTreeStream(*bytes));
    } catch (const ETreeStreamError&) {
        // A damaged tree leaves the one shown; the links rebuild it.
    }
}

}  // namespace tessarine
