// The job queue of a project document: the link index, the stored content
// of every downloaded resource, and the one background runner that applies
// queued changes in order, so that the engine's workers never wait for the
// disk.
//
// Threads and locks. Two locks are shared by all documents of the process:
// - the job lock, held while any job executes, while a read runs, and while
//   a save writes the working archive or an open binds a new one: index,
//   archive and content files are only ever touched under it, and jobs of
//   different documents never run at the same time;
// - the queue lock (many readers, one writer), held only around queue
//   accesses, never while a job runs.
// Neither is ever taken while holding the other in the order queue -> job,
// so readers, writers, the runner and a save cannot deadlock. The runner
// takes everything queued at once and runs it as one batch, yielding the
// processor once per batch. Add, Execute,
// Pending, RunnerIdle and WaitForQueued may be called from any thread. The
// runner is a thread owned by the queue: started by the first Add, idle
// while the queue is empty, ended and joined when the queue is freed
// (pending jobs are then dropped without running).
//
// Content. A link's body lives in the member named by the "Content" key of
// its index section: "tmp" + number + ".~tmp". New content goes into the
// content spool of the working folder (document/content_spool.h) under that
// name, is compressed in the background (document/content_packer.h) and
// becomes a member of the working archive at the next save.
// Content that replaces a member is stored in the spool under the member's
// name, which shadows the member until the save replaces it; deleting such
// content drops the member at the next save. So between saves the working
// archive is never rewritten: every save is exactly one rewrite.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "foundation/body_buffer.h"
#include "foundation/ini_files.h"
#include "foundation/interfaced.h"
#include "document/content_packer.h"
#include "document/content_spool.h"
#include "archive/lha_archive.h"

namespace tessarine {

// Kinds 0-9 of a job; the reads (1, 2, 3, 7, 9) run at once on the caller's
// thread, the others are queued.
enum TDocJobKind : uint8_t {
    djkDeleteLink = 0,
    djkLoadContent = 1,
    djkReadInteger = 2,
    djkReadString = 3,
    djkSaveContent = 4,
    djkWriteInteger = 5,
    djkWriteString = 6,
    djkReadFloat = 7,
    djkWriteFloat = 8,
    djkLinkExists = 9,
};

// True for the kinds that go through the queue.
constexpr bool IsQueuedJob(TDocJobKind kind) {
    return kind == djkDeleteLink || kind == djkSaveContent || kind == djkWriteInteger || kind == djkWriteString ||
           kind == djkWriteFloat;
}

class TOvelDocJobs;

// One job: its input, and its output for the reads. Owned by the queue while
// queued, by the caller of Execute otherwise.
class TOvelDocJob final : public TObjectInterfaced {
public:
    static constexpr TGUID IID = TGUID::Parse("{E8657E9D-768B-5E4D-A503-8BBCE000450F}");

    TOvelDocJob(TOvelDocJobs* owner, TDocJobKind kind, std::string section, std::string key = {})
        : Kind(kind), Section(std::move(section)), Key(std::move(key)), Owner(owner) {}
    void* QueryInterface(const TGUID& iid) override;

    TDocJobKind Kind;
    std::string Section;  // the link's URL
    std::string Key;
    int32_t IntValue = 0;
    double FloatValue = 0;
    std::string StringValue;
    std::string Stream;   // content loaded
    std::shared_ptr<const std::string> ContentToStore;  // may be shared with the caller
    std::shared_ptr<const TBodyBuffer> BodyToStore;     // instead of ContentToStore
    bool Result = false;  // the job ran without error (kind 9: the section exists)
    TOvelDocJobs* Owner;
};

// Progress of the content files of a save: `index` (0-based) of the file just
// added among `count` files.
using TDocFlushProgress = std::function<void(size_t index, size_t count)>;

// The members a save writes besides settings, index and content, handed to
// the archive-being-saved hook: puts and removals go into the save's one
// rewrite of the working archive, after nothing else; reads see the archive
// as it is before the save. Used by one thread (the saving one); the reads
// take the job lock themselves.
class TDocArchiveBatch {
public:
    explicit TDocArchiveBatch(TOvelDocJobs& jobs) : Jobs_(jobs) {}

    bool Contains(std::string_view name) const;
    // The member's bytes; nullopt when there is none. Throws ELhaError when
    // the member is damaged.
    std::optional<std::string> ReadMember(std::string_view name) const;

    // Adds a member (every member of that name is replaced).
    void Put(std::string name, std::string data);
    // The same from a file, which must exist until the save has written it.
    void PutFile(const std::filesystem::path& file, std::string name);
    // Removes every member of that name.
    void Remove(std::string name);

    const TLhaEdits& Edits() const { return Edits_; }
    TLhaEdits TakeEdits() { return std::move(Edits_); }

private:
    TOvelDocJobs& Jobs_;
    TLhaEdits Edits_;
};

class TOvelDocJobs final : public TObjectInterfaced {
public:
    static constexpr TGUID IID = TGUID::Parse("{A9C2B628-6393-5101-83FB-0DD7925FE087}");

    // Binds to the archive `archiveName` in `folder` (the working folder),
    // which the first save creates. Throws ELhaError when an archive of that
    // name exists and is damaged.
    TOvelDocJobs(std::filesystem::path folder, std::string archiveName);
    ~TOvelDocJobs() override;
    TOvelDocJobs(const TOvelDocJobs&) = delete;
    TOvelDocJobs& operator=(const TOvelDocJobs&) = delete;

    void* QueryInterface(const TGUID& iid) override;

    // Any thread: appends a job of a queued kind and wakes the runner.
    // Returns the job's serial number (1 for the first job, then counting up).
    uint64_t Add(std::unique_ptr<TOvelDocJob> job);
    // Any thread: runs `job` at once on this thread under the job lock. An
    // error of the job is caught and leaves `job.Result` false.
    void Execute(TOvelDocJob& job);

    // Any thread: jobs waiting or running.
    size_t Pending() const;
    bool RunnerIdle() const;
    // Any thread: waits until every job added before the call has run (or
    // the queue is being freed) and returns the serial of the last of them.
    // Jobs added meanwhile are not waited for, so a busy writer cannot keep
    // a save waiting.
    uint64_t WaitForQueued();

    const std::filesystem::path& Folder() const { return Folder_; }
    // The working archive's path. Changes only in Bind.
    std::filesystem::path ArchivePath() const;

    // Saving: writes `extra` (the hook's members), "settings.dat" with
    // `settingsText`, "index.dat" with the index, and the content stored
    // since the last save into the working archive in one rewrite, dropping
    // the members of deleted content; then empties the spool. Holds the job
    // lock throughout. Throws on failure, leaving archive and spool as they
    // were.
    void Flush(TLhaEdits extra, std::string_view settingsText, const TDocFlushProgress& progress);

    // Opening: makes `archive` the working archive and `indexText` the index
    // (empty when the project has none); stored content and deletions of the
    // previous project are dropped, as is its archive file when it had another
    // name. Holds the job lock.
    void Bind(std::unique_ptr<TLhaArchive> archive, std::string_view indexText);

private:
    friend class TDocArchiveBatch;

    void RunJobs();
    void RunJob(TOvelDocJob& job);
    void DeleteLink(TOvelDocJob& job);
    void LoadContent(TOvelDocJob& job);
    void SaveContent(TOvelDocJob& job);
    // The valid content name of the section, or empty.
    std::string ContentOf(const std::string& section);
    // Draws a content name that is neither a member nor in the spool.
    std::string ReserveContentName();

    const std::filesystem::path Folder_;

    // Under the job lock.
    std::unique_ptr<TLhaArchive> Archive_;
    std::unique_ptr<TOvelMemIniFile> Index_;
    std::unique_ptr<TContentSpool> Spool_;
    std::unique_ptr<TContentPacker> Packer_;  // compresses the spool's bodies ahead of the save
    std::set<std::string> RemovedMembers_;  // folded names of members to drop at the next save
    std::mt19937 Random_;

    // Under the queue lock.
    std::deque<std::unique_ptr<TOvelDocJob>> Jobs_;
    std::condition_variable_any Wake_;     // a job was added, or stopping
    std::condition_variable_any Drained_;  // a job ended, or stopping
    uint64_t Added_ = 0;
    uint64_t Done_ = 0;
    size_t Running_ = 0;  // jobs of the batch the runner works on
    bool Idle_ = true;
    std::atomic<bool> Stopping_{false};  // set under the queue lock; the runner polls it between jobs
    std::thread Runner_;
};

}  // namespace tessarine
