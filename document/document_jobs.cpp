#include "document/document_jobs.h"

#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <system_error>

#include "foundation/ascii_text.h"
#include "foundation/worker_pool.h"
#include "document/document_working_folder.h"
#include "foundation/log_sink.h"

namespace tessarine {
namespace {

constexpr std::string_view kContentKey = "Content";
constexpr std::string_view kSettingsMember = "settings.dat";
constexpr std::string_view kIndexMember = "index.dat";

// Recursive, as the critical section it stands for: a hook that runs under
// it may read the document on the same thread.
std::recursive_mutex& JobLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::shared_mutex& QueueLock() {
    static std::shared_mutex lock;
    return lock;
}

std::mt19937 SeededRandom() {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937(seed);
}

}  // namespace

void* TOvelDocJob::QueryInterface(const TGUID& iid) {
    if (iid == IID) return this;
    return TObjectInterfaced::QueryInterface(iid);
}

// ------------------------------------------------------------ TDocArchiveBatch

bool TDocArchiveBatch::Contains(std::string_view name) const {
    std::lock_guard lock(JobLock());
    return Jobs_.Archive_->Contains(name);
}

std::optional<std::string> TDocArchiveBatch::ReadMember(std::string_view name) const {
    std::lock_guard lock(JobLock());
    return Jobs_.Archive_->ReadMember(name);
}

void TDocArchiveBatch::Put(std::string name, std::string data) { Edits_.AddData(std::move(name), std::move(data)); }

void TDocArchiveBatch::PutFile(const std::filesystem::path& file, std::string name) {
    Edits_.AddFile(file, std::move(name));
}

void TDocArchiveBatch::Remove(std::string name) { Edits_.Remove(std::move(name)); }

// ---------------------------------------------------------------- TOvelDocJobs

TOvelDocJobs::TOvelDocJobs(std::filesystem::path folder, std::string archiveName)
    : Folder_(std::move(folder)),
      Archive_(std::make_unique<TLhaArchive>(Folder_ / archiveName)),
      Index_(std::make_unique<TOvelMemIniFile>(std::string(), /*urlSections=*/true)),
      Spool_(std::make_unique<TContentSpool>(Folder_ / std::string(kContentSpoolName))),
      Packer_(std::make_unique<TContentPacker>(*Spool_, JobLock())),
      Random_(SeededRandom()) {}

TOvelDocJobs::~TOvelDocJobs() {
    {
        std::unique_lock lock(QueueLock());
        Stopping_ = true;
    }
    Wake_.notify_all();
    Drained_.notify_all();
    if (Runner_.joinable()) Runner_.join();
}

void* TOvelDocJobs::QueryInterface(const TGUID& iid) {
    if (iid == IID) return this;
    return TObjectInterfaced::QueryInterface(iid);
}

uint64_t TOvelDocJobs::Add(std::unique_ptr<TOvelDocJob> job) {
    if (!IsQueuedJob(job->Kind)) throw std::invalid_argument("a read job cannot be queued");
    job->Owner = this;
    uint64_t serial;
    bool wake;
    {
        std::unique_lock lock(QueueLock());
        Jobs_.push_back(std::move(job));
        serial = ++Added_;
        if (!Runner_.joinable() && !Stopping_) Runner_ = std::thread([this] { RunJobs(); });
        // A runner at work takes this job with its batch; only an idle one
        // needs waking, once.
        wake = Idle_;
        Idle_ = false;
    }
    if (wake) Wake_.notify_one();
    return serial;
}

void TOvelDocJobs::RunJobs() {
    NameThisThread("document jobs");
    for (;;) {
        std::deque<std::unique_ptr<TOvelDocJob>> batch;
        {
            std::unique_lock lock(QueueLock());
            if (Jobs_.empty()) Idle_ = true;
            Wake_.wait(lock, [this] { return Stopping_ || !Jobs_.empty(); });
            if (Stopping_) return;
            Idle_ = false;
            // Everything queued so far is run as one batch: the jobs count as
            // pending until the whole batch has taken effect.
            batch.swap(Jobs_);
            Running_ = batch.size();
        }
        // The processor is yielded once per batch, not per job: a crawl
        // queues several jobs per fetched page.
        std::this_thread::yield();
        for (std::unique_ptr<TOvelDocJob>& job : batch) {
            if (Stopping_.load(std::memory_order_relaxed)) return;  // the rest is dropped unrun
            Execute(*job);
            job.reset();
        }
        {
            std::unique_lock lock(QueueLock());
            Done_ += Running_;
            Running_ = 0;
        }
        Drained_.notify_all();
    }
}

size_t TOvelDocJobs::Pending() const {
    std::shared_lock lock(QueueLock());
    return Jobs_.size() + Running_;
}

bool TOvelDocJobs::RunnerIdle() const {
    std::shared_lock lock(QueueLock());
    return Idle_;
}

uint64_t TOvelDocJobs::WaitForQueued() {
    std::unique_lock lock(QueueLock());
    const uint64_t target = Added_;
    Drained_.wait(lock, [&] { return Stopping_ || Done_ >= target; });
    return target;
}

std::filesystem::path TOvelDocJobs::ArchivePath() const {
    std::lock_guard lock(JobLock());
    return Archive_->Path();
}

void TOvelDocJobs::Execute(TOvelDocJob& job) {
    std::lock_guard lock(JobLock());
    try {
        RunJob(job);
    } catch (...) {
        LogCaught("document: job");
        // A failing job has no effect beyond what it completed; the caller
        // sees Result false, the queue goes on with the next job.
        job.Result = false;
    }
}

void TOvelDocJobs::RunJob(TOvelDocJob& job) {
    job.Result = false;
    switch (job.Kind) {
        case djkDeleteLink:
            DeleteLink(job);
            break;
        case djkLoadContent:
            LoadContent(job);
            break;
        case djkReadInteger:
            job.IntValue = Index_->ReadInteger(job.Section, job.Key, 0);
            break;
        case djkReadString:
            job.StringValue = Index_->ReadString(job.Section, job.Key, "");
            break;
        case djkSaveContent:
            SaveContent(job);
            job.ContentToStore.reset();
            job.BodyToStore.reset();
            break;
        case djkWriteInteger:
            Index_->WriteInteger(job.Section, job.Key, job.IntValue);
            break;
        case djkWriteString:
            Index_->WriteString(job.Section, job.Key, job.StringValue);
            break;
        case djkReadFloat:
            job.FloatValue = Index_->ReadFloat(job.Section, job.Key, 0);
            break;
        case djkWriteFloat:
            Index_->WriteFloat(job.Section, job.Key, job.FloatValue);
            break;
        case djkLinkExists:
            job.Result = Index_->SectionExists(job.Section);
            return;
    }
    job.Result = true;
}

std::string TOvelDocJobs::ContentOf(const std::string& section) {
    if (!Index_->SectionExists(section)) return {};
    std::string name = Index_->ReadString(section, kContentKey, "");
    return IsContentName(name) ? name : std::string();
}

void TOvelDocJobs::DeleteLink(TOvelDocJob& job) {
    if (!Index_->SectionExists(job.Section)) return;
    const std::string name = ContentOf(job.Section);
    if (!name.empty()) {
        Spool_->Erase(name);
        if (Archive_->Contains(name)) RemovedMembers_.insert(AsciiLowerCase(name));
    }
    Index_->EraseSection(job.Section);
}

void TOvelDocJobs::LoadContent(TOvelDocJob& job) {
    job.Stream.clear();
    const std::string name = ContentOf(job.Section);
    if (name.empty()) return;
    // Content stored since the last save is newer than a member of its name.
    if (std::optional<std::string> stored = Spool_->Read(name)) {
        job.Stream = std::move(*stored);
        return;
    }
    std::optional<std::string> member = Archive_->ReadMember(name);
    if (!member) throw std::runtime_error("no content \"" + name + "\" in the project");
    job.Stream = std::move(*member);
}

std::string TOvelDocJobs::ReserveContentName() {
    std::uniform_int_distribution<uint32_t> number(0, kDocNameNumberLimit - 1);
    for (uint64_t attempt = 0;; ++attempt) {
        // Past a million names the range widens rather than looping forever.
        if (attempt == 100000) number = std::uniform_int_distribution<uint32_t>(0, 999999999);
        std::string name = ContentName(number(Random_));
        if (!Archive_->Contains(name) && !Spool_->Contains(name)) return name;
    }
}

void TOvelDocJobs::SaveContent(TOvelDocJob& job) {
    std::string name = ContentOf(job.Section);
    if (name.empty() || !(Archive_->Contains(name) || Spool_->Contains(name))) name = ReserveContentName();
    if (job.BodyToStore) {
        Spool_->Put(name, *job.BodyToStore);
    } else {
        Spool_->Put(name, *job.ContentToStore);
    }
    Packer_->Wake();
    // Set after the bytes are stored, so that a failed write never leaves
    // the link naming content that is not there.
    Index_->WriteString(job.Section, kContentKey, name);
    RemovedMembers_.erase(AsciiLowerCase(name));
}

namespace {

// A file removed when it goes out of scope, whether the save worked or not.
struct TFileOfThisSave {
    std::filesystem::path Path;
    ~TFileOfThisSave() {
        std::error_code ignored;
        std::filesystem::remove(Path, ignored);
    }
};

}  // namespace

void TOvelDocJobs::Flush(TLhaEdits extra, std::string_view settingsText, const TDocFlushProgress& progress) {
    std::lock_guard lock(JobLock());
    TLhaEdits edits = std::move(extra);
    edits.AddData(std::string(kSettingsMember), std::string(settingsText));
    // The index text goes through a file of the working folder that lives as
    // long as this save.
    const TFileOfThisSave indexFile{Folder_ / std::string(kIndexSaveName)};
    Index_->SaveToTextFile(indexFile.Path);
    edits.AddFileRange(indexFile.Path, 0, std::filesystem::file_size(indexFile.Path), std::string(kIndexMember), 0);
    for (const std::string& name : RemovedMembers_) edits.Remove(name);
    const size_t before = edits.AddedCount();
    const size_t stored = Spool_->Count();
    edits.ReserveMore(stored);
    Spool_->AddMembersTo(edits);

    Archive_->Apply(std::move(edits), [&](size_t done, size_t) {
        if (progress && done > before) progress(done - before - 1, stored);
    });

    RemovedMembers_.clear();
    Spool_->Clear();
}

void TOvelDocJobs::Bind(std::unique_ptr<TLhaArchive> archive, std::string_view indexText) {
    auto index = std::make_unique<TOvelMemIniFile>(std::string(), /*urlSections=*/true);
    index->LoadFromText(indexText);
    std::lock_guard lock(JobLock());
    Spool_->Clear();
    if (Archive_->Path() != archive->Path()) {
        std::error_code ignored;
        std::filesystem::remove(Archive_->Path(), ignored);
    }
    Archive_ = std::move(archive);
    Index_ = std::move(index);
    RemovedMembers_.clear();
}

}  // namespace tessarine
