/*
 * Turns calls on the open project into jobs: reads run at once on the caller's thread, writes go
 * through the queue and raise ChangeCount_. A save notes that count, waits for the queue, rewrites
 * the working archive and copies it over the project file; CleanAt_ moves up to the noted count
 * only if all of that succeeds. Status_ admits one save at a time, RunWorker carries the work, and
 * OnMainThread brings hooks and events back from it. The working folder must exist before the job
 * queue and outlive it, which fixes the order of construction and destruction.
 */
#include "document/document.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "foundation/folder_tree.h"
#include "foundation/special_folders.h"
#include "document/document_working_folder.h"
#include "foundation/log_sink.h"

namespace tessarine {
namespace {

constexpr std::string_view kStatusKey = "STATUS";
// Name of the working archive inside Folder_. It is not the name of an unsaved project, which is
// kUntitled with a capital U, and Save tests for that one.
constexpr const char* kNewArchiveName = "untitled.tsw";

std::mt19937 SeededRandom() {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937(seed);
}

}  // namespace

TOvelDocument::TOvelDocument(TComponentInterfaced* owner, IMainLoop* mainLoop, const std::string& cacheFolder)
    : TComponentInterfaced(owner),
      MainLoop_(mainLoop),
      Folder_(CreateWorkingFolder(cacheFolder)),
      DownloadFolder_(SpecialFolder(sfDocuments)),
      Random_(SeededRandom()) {
    try {
        Jobs_ = std::make_unique<TOvelDocJobs>(Folder_, kNewArchiveName);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the folder made
        // above has to be removed here.
        DeleteFolderTree(Folder_);
        throw;
    }
}

TOvelDocument::~TOvelDocument() {
    // The order matters: the open's work uses the jobs, and the jobs keep their archive and spool
    // in the folder. Resetting Jobs_ joins its thread, so no job can touch the folder while it is
    // being deleted.
    WaitForLoad();
    Jobs_.reset();
    DeleteFolderTree(Folder_);
}

void* TOvelDocument::QueryInterface(const TGUID& iid) {
    // Cast before the pointer becomes void*: with two base classes the interface part can lie at
    // another address than the object itself.
    if (iid == IOvelDocument::IID) return static_cast<IOvelDocument*>(this);
    return TComponentInterfaced::QueryInterface(iid);
}

// ------------------------------------------------------------ jobs

std::unique_ptr<TOvelDocJob> TOvelDocument::NewJob(TDocJobKind kind, std::string_view url, std::string_view key) {
    // The job owns copies of both strings, since a queued job runs after the caller's views may
    // have died.
    return std::make_unique<TOvelDocJob>(Jobs_.get(), kind, std::string(url), std::string(key));
}

// If Add throws, the count stays as it was and the project is not marked as changed.
void TOvelDocument::Queue(std::unique_ptr<TOvelDocJob> job) {
    Jobs_->Add(std::move(job));
    // Counted after the job is in the queue, so that a save that reads the
    // count also waits for every job it counts.
    ChangeCount_.fetch_add(1);
}

void TOvelDocument::DeleteLink(std::string_view url) {
    // Dropped before a job exists, so an empty URL does not mark the project as changed either.
    // The other writes do the same.
    if (url.empty()) return;
    Queue(NewJob(djkDeleteLink, url));
}

int32_t TOvelDocument::ReadInteger(std::string_view url, std::string_view key) {
    if (url.empty()) return 0;
    auto job = NewJob(djkReadInteger, url, key);
    // Bypasses the queue, so a WriteInteger of 5 just before may still read back as the old value;
    // call WaitForJobs first when that matters. Execute catches what the job throws and clears
    // Result, which gives the 0 below.
    Jobs_->Execute(*job);
    return job->Result ? job->IntValue : 0;
}

double TOvelDocument::ReadFloat(std::string_view url, std::string_view key) {
    if (url.empty()) return 0;
    auto job = NewJob(djkReadFloat, url, key);
    Jobs_->Execute(*job);
    return job->Result ? job->FloatValue : 0;
}

uint8_t TOvelDocument::GetStatus(std::string_view url) {
    if (url.empty()) return kDocStatusReserved;
    // A stored 131 (0x83) comes back as 3. A link without the key gives 0, unlike the reserved
    // code for an empty URL.
    return static_cast<uint8_t>(ReadInteger(url, kStatusKey) & 0x7F);
}

void TOvelDocument::ReadString(std::string_view url, std::string_view key, std::string& value) {
    value.clear();
    if (url.empty()) return;
    auto job = NewJob(djkReadString, url, key);
    Jobs_->Execute(*job);
    if (job->Result) value = std::move(job->StringValue);
}

TDocResult TOvelDocument::LoadContent(std::string_view url, std::string& content) {
    content.clear();
    if (url.empty()) return kDocOk;
    auto job = NewJob(djkLoadContent, url);
    Jobs_->Execute(*job);
    // A link that names no content still succeeds with an empty body. Failure means the job threw,
    // for example because the named content is in neither the spool nor the archive.
    if (!job->Result) return kDocFailed;
    content = std::move(job->Stream);
    return kDocOk;
}

void TOvelDocument::WriteInteger(std::string_view url, std::string_view key, int32_t value) {
    if (url.empty()) return;
    auto job = NewJob(djkWriteInteger, url, key);
    job->IntValue = value;
    Queue(std::move(job));
}

void TOvelDocument::WriteFloat(std::string_view url, std::string_view key, double value) {
    if (url.empty()) return;
    auto job = NewJob(djkWriteFloat, url, key);
    job->FloatValue = value;
    Queue(std::move(job));
}

void TOvelDocument::SetStatus(std::string_view url, uint8_t status) { WriteInteger(url, kStatusKey, status); }

void TOvelDocument::WriteString(std::string_view url, std::string_view key, std::string_view value) {
    if (url.empty()) return;
    auto job = NewJob(djkWriteString, url, key);
    job->StringValue = std::string(value);
    Queue(std::move(job));
}

void TOvelDocument::SaveContent(std::string_view url, std::string_view content) {
    // Copied here: the caller may reuse its buffer at once.
    SaveSharedContent(url, std::make_shared<const std::string>(content));
}

void TOvelDocument::SaveSharedContent(std::string_view url, std::shared_ptr<const std::string> content) {
    // The job dereferences this pointer when it runs, so null must stop here. The buffer is shared
    // until then and must not be changed meanwhile.
    if (url.empty() || !content) return;
    auto job = NewJob(djkSaveContent, url);
    job->ContentToStore = std::move(content);
    Queue(std::move(job));
}

void TOvelDocument::SaveSharedContent(std::string_view url, std::shared_ptr<const TBodyBuffer> content) {
    if (url.empty() || !content) return;
    auto job = NewJob(djkSaveContent, url);
    job->BodyToStore = std::move(content);
    Queue(std::move(job));
}

bool TOvelDocument::LinkExists(std::string_view url) {
    if (url.empty()) return false;
    auto job = NewJob(djkLinkExists, url);
    Jobs_->Execute(*job);
    // Result itself is the answer here, so a job that failed also reads as "no such link".
    return job->Result;
}

// The target is fixed on entry, so jobs added during the wait do not move it.
void TOvelDocument::WaitForJobs() { Jobs_->WaitForQueued(); }

// ------------------------------------------------------------ properties

std::string TOvelDocument::DocName() const {
    std::lock_guard lock(DocNameMutex_);
    return DocName_;
}

void TOvelDocument::SetDocNameRaw(std::string name) {
    std::lock_guard lock(DocNameMutex_);
    DocName_ = std::move(name);
}

void TOvelDocument::SetDocName(std::string_view name) {
    // Each end is tested on its own, and again for emptiness: a lone quote is used up by the first
    // test and leaves an empty name.
    if (!name.empty() && name.front() == '"') name.remove_prefix(1);
    if (!name.empty() && name.back() == '"') name.remove_suffix(1);
    SetDocNameRaw(std::string(name));
}

void TOvelDocument::SetChanged(bool value) {
    if (value) {
        ChangeCount_.fetch_add(1);
    } else {
        // Moves the clean point up instead of resetting the count: with 7 changes and a clean
        // point of 4, both become 7 and Changed turns false.
        CleanAt_.store(ChangeCount_.load());
    }
}

// ------------------------------------------------------------ threads

void TOvelDocument::OnMainThread(std::function<void()> task, bool wait) {
    // On the main thread the task runs directly; waiting there for the loop would be waiting for
    // itself.
    if (MainLoop_ == nullptr || MainLoop_->IsMainThread()) {
        task();
    } else if (wait) {
        MainLoop_->Send(std::move(task));
    } else {
        MainLoop_->Post(std::move(task));
    }
}

void TOvelDocument::RunWorker(const std::function<void()>& work, const std::function<void()>& started) {
    auto run = [&] {
        {
            std::lock_guard lock(WorkerMutex_);
            WorkerBusy_ = true;
            // Lets WaitForLoad recognise a call made from inside the work, which could never see
            // itself finish.
            WorkerThread_ = std::this_thread::get_id();
        }
        work();
        {
            std::lock_guard lock(WorkerMutex_);
            WorkerBusy_ = false;
        }
        WorkerDone_.notify_all();
    };
    if (MainLoop_ == nullptr || !MainLoop_->IsMainThread()) {
        if (started) started();
        run();
        return;
    }
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        run();
        // Sent, not set: the loop runs tasks in order, so when the flag is
        // seen every event the work posted has been delivered.
        if (!MainLoop_->Send([&] { finished = true; })) finished = true;
    });
    if (started) started();
    MainLoop_->ProcessUntil([&] { return finished.load(); }, std::chrono::milliseconds(100));
    // The thread uses this function's locals by reference, so it must have ended before they go.
    worker.join();
}

void TOvelDocument::WaitForLoad() {
    if (Status_.load() != dsLoading) return;
    CancelLoad_ = true;
    {
        std::lock_guard lock(WorkerMutex_);
        // Called from the open's own work (a hook): cancelling is all it can do.
        if (!WorkerBusy_ || WorkerThread_ == std::this_thread::get_id()) return;
    }
    // The main thread must keep its loop going while it waits, because the work may itself be
    // waiting for a task it sent there. Other threads can simply sleep on the condition.
    if (MainLoop_ != nullptr && MainLoop_->IsMainThread()) {
        MainLoop_->ProcessUntil([this] {
            std::lock_guard lock(WorkerMutex_);
            return !WorkerBusy_;
        });
        return;
    }
    std::unique_lock lock(WorkerMutex_);
    WorkerDone_.wait(lock, [this] { return !WorkerBusy_; });
}

// ------------------------------------------------------------ saving

bool TOvelDocument::Save(bool automatic) {
    if (Status_.load() != dsReady) return false;
    // A project still called kUntitled has no file yet. An automatic save draws a name without
    // asking; a manual one asks through SaveAs, with noSave true because this call goes on to
    // save.
    if (DocName() == kUntitled) {
        if (automatic) {
            std::error_code ignored;  // a missing folder shows up as a failed copy
            std::filesystem::create_directories(DownloadFolder_, ignored);
            SetDocNameRaw(DrawAutoSaveName(DownloadFolder_, Random_));
        } else if (!SaveAs(/*noSave=*/true)) {
            return false;
        }
    }
    TDocStatus expected = dsReady;
    // The status was only read above, and a dialog may have run since. The exchange claims it in
    // one step, so of two callers just one goes on.
    if (!Status_.compare_exchange_strong(expected, dsSaving)) return false;
    if (OnSaveBegin) OnSaveBegin(*this);

    // Taken once, so a rename during the save does not change where this save writes.
    const std::string target = DocName();
    bool succeeded = false;
    uint64_t cleanAt = 0;
    RunWorker([&] { succeeded = SaveNow(target, cleanAt); });

    // Runs while the status is still dsSaving, so a Save called from this handler returns false,
    // and Changed does not yet reflect the result.
    if (OnSaveEnd) OnSaveEnd(*this, succeeded);
    Status_ = dsReady;
    // A failed save leaves the project unsaved, and so does a change queued
    // after the save took its snapshot.
    if (succeeded) CleanAt_.store(cleanAt);
    return succeeded;
}

bool TOvelDocument::SaveNow(const std::string& target, uint64_t& cleanAt) {
    try {
        // Read before the wait: each queued write counted here is then in the archive. Read
        // afterwards, it could include a write that missed the flush, and that change would pass
        // as saved.
        cleanAt = ChangeCount_.load();
        Jobs_->WaitForQueued();
        FlushWorkingArchive();
    } catch (...) {
        // An exception leaving the worker thread would end the program, so it becomes a failed
        // save.
        return false;
    }
    return CopyToProjectFile(target);
}

void TOvelDocument::FlushWorkingArchive() {
    // Hooks only collect their edits here; nothing is written until Flush applies them together
    // with the settings, the index and the stored bodies. They run before Flush takes the job
    // lock, so a hook on the main thread can still read the document.
    TDocArchiveBatch batch(*Jobs_);
    const std::string archiveName = Jobs_->ArchivePath().filename().string();
    TOvelMemIniFile settings;
    OnMainThread(
        [&] {
            if (ArchiveSavingHook) ArchiveSavingHook(archiveName, batch);
            if (SaveSettingsHook) SaveSettingsHook(settings, /*templateMode=*/false);
            if (OnSaveExtra) OnSaveExtra(*this, settings);
        },
        /*wait=*/true);
    Jobs_->Flush(batch.TakeEdits(), settings.SaveToText(),
                 [this](size_t index, size_t count) { ReportSaveProgress(index, count); });
}

void TOvelDocument::ReportSaveProgress(size_t index, size_t count) {
    if (!OnSaveProgress || count == 0) return;
    // Rounded to the nearest whole number: index 1 of 3 gives 33, index 2 gives 67. The zero count
    // was turned away above, before the division.
    const auto percent = static_cast<uint8_t>(std::lround(static_cast<double>(index) * 100.0 / count));
    // Posted, never sent: the archive is being written under the job lock,
    // and the main thread may be waiting for that lock in a read.
    OnMainThread(
        [this, percent] {
            try {
                OnSaveProgress(*this, "Saving ...", percent);
            } catch (...) {
                LogCaught("document: save progress");
                // A progress display that fails must not fail the save.
            }
        },
        /*wait=*/false);
}

bool TOvelDocument::CopyToProjectFile(const std::string& target) {
    const std::string text = "Unable to save to save file \"" + target + "\".Please press OK to Retry.";
    // The working archive is already complete, so a retry repeats only the copy. The loop ends on
    // success or when the question is not answered with OK; without an ErrorBox the first failure
    // is final.
    for (;;) {
        try {
            CopyFileReplacing(Jobs_->ArchivePath(), target);
            return true;
        } catch (const std::exception&) {
            LogCaught("document: save");
        }
        bool retry = false;
        try {
            OnMainThread([&] { retry = ErrorBox && ErrorBox("Write Error", text); }, /*wait=*/true);
        } catch (...) {
            LogCaught("document: save retry question");
            retry = false;
        }
        if (!retry) return false;
    }
}

bool TOvelDocument::SaveAs(bool noSave) {
    if (!SaveDialog) return false;
    TDocSaveDialog request;
    request.InitialDir = DownloadFolder_;
    const std::optional<std::string> chosen = SaveDialog(request);
    if (!chosen || chosen->empty()) return false;
    SetDocNameRaw(*chosen);
    // A confirmed dialog returns true even if this save fails; the new name stays in either case.
    if (!noSave) Save(false);
    return true;
}

// ------------------------------------------------------------ templates

bool TOvelDocument::SaveAsTemplate(const std::string& name) {
    if (Templates_ == nullptr || !SaveSettingsHook) return false;
    try {
        SaveSettingsHook(Templates_->AddTemplate(name), /*templateMode=*/true);
        return true;
    } catch (...) {
        return false;
    }
}

void TOvelDocument::ApplyTemplate(const std::string& name) {
    if (Templates_ == nullptr) throw std::runtime_error("No template list for template \"" + name + "\"");
    // Looked up before the hook is tested, so an unknown name throws even when no hook is set.
    IOvelCustomIniFile& store = Templates_->TemplateStore(name);
    if (LoadSettingsHook) LoadSettingsHook(store, /*templateMode=*/true);
}

}  // namespace tessarine
