/*
 * Runs an export on a worker thread and reports its course through events. Start copies the needed
 * settings into Run_, and the worker then goes through RunSteps: BuildFileIndex fills Files_, and
 * the chosen storage saves them. At the end the worker posts FinishRun to the main loop, which
 * joins the thread, sets Idle_ and raises OnEnd. Stopping is cooperative: Terminated_ and the
 * storage's Cancelled are set, and the main thread keeps its loop running while it waits, because
 * the worker may be blocked in Ask.
 */
#include "export/deploy_manager.h"

#include <cmath>
#include <exception>

#include "engine/link_acceptance.h"
#include "foundation/ascii_text.h"
#include "foundation/special_folders.h"
#include "foundation/url_functions.h"

namespace tessarine {
namespace {

// Nothing to do counts as finished. Otherwise the share is rounded: 2 of 3 gives 67.
uint8_t Percent(size_t done, size_t total) {
    if (total == 0) return 100;
    return static_cast<uint8_t>(std::lround(100.0 * static_cast<double>(done) / static_cast<double>(total)));
}

// A question asked with no front end to answer it gets the answer that lets
// the run go on.
TDeployAnswer DefaultAnswer(const TDeployQuestion& question) {
    return question.Buttons == TDeployButtons::YesNo ? edaYes : edaOK;
}

}  // namespace

TOvelDeployManager::TOvelDeployManager(IMainLoop& mainLoop) : MainLoop_(mainLoop) {}

TOvelDeployManager::~TOvelDeployManager() {
    // Dropping Alive_ first turns an end-of-run task still in the queue into a no-op, so OnEnd is
    // not raised from a manager being destroyed.
    Alive_.reset();
    if (Worker_.joinable()) {
        // Set before the loop runs again, so that a question already waiting there is answered
        // edaCancel without calling OnAsk.
        Destroying_ = true;
        Terminated_ = true;
        CurrentStorage().Cancelled = true;
        // The worker may be waiting for the main thread (a question), so the
        // loop keeps running until it has ended.
        if (MainLoop_.IsMainThread()) MainLoop_.ProcessUntil([this] { return WorkerDone_.load(); });
        Worker_.join();
    }
}

const std::string& TOvelDeployManager::Destination() const {
    return const_cast<TOvelDeployManager*>(this)->CurrentStorage().Destination;
}

// The start page index falls back to 0 both for a null project and for one without an HTML page.
void TOvelDeployManager::SetOvelDownload(TOvelProject* project) {
    Project_ = project;
    for (TOvelStorageBase* storage : std::initializer_list<TOvelStorageBase*>{&Folder_, &Zip_, &Ebook_, &Exe_}) {
        storage->Download = project;
    }
    DefaultHTMLPageIndex_ = 0;
    if (project == nullptr) return;
    const TOvelBaseLinks& ready = project->Engine().Ready();
    for (int i = 0; i < ready.Count(); ++i) {
        std::string type;
        project->Document().ReadString(ready.Get(i)->URL(), "ContentType", type);
        // A match at the start is enough, so "text/html; charset=utf-8" counts as HTML.
        if (AsciiUpperCase(type).rfind("TEXT/HTML", 0) == 0) {
            DefaultHTMLPageIndex_ = i;
            return;
        }
    }
}

// These two fields are copied here and again in TakeSnapshot; a further one that a run needs must
// be added in both places.
void TOvelDeployManager::SetHTMLCompiler(const TOvelHTMLCompiler& compiler) {
    Compiler_.FileName = compiler.FileName;
    Compiler_.FullSearch = compiler.FullSearch;
}

// Goes to all four storages, so the choice survives a later change of the storage type.
void TOvelDeployManager::SetIncludeBookmarks(bool value) {
    IncludeBookmarks_ = value;
    for (TOvelStorageBase* storage : std::initializer_list<TOvelStorageBase*>{&Folder_, &Zip_, &Ebook_, &Exe_}) {
        storage->IncludeBookmarks = value;
    }
}

TOvelStorageBase& TOvelDeployManager::CurrentStorage() {
    switch (StorageType_) {
        case estZip: return Zip_;
        case estEbook: return Ebook_;
        case estExe: return Exe_;
        case estFolder: break;
    }
    return Folder_;
}

std::string TOvelDeployManager::GetDefaultDestination() {
    std::string path;
    CurrentStorage().GetDefaultDestination(path);
    return path;
}

bool TOvelDeployManager::SelectDestination() { return CurrentStorage().SelectDestination(); }

// Runs on the main thread before the worker exists. The copy is built aside and moved into Run_
// last, so an exception on the way leaves the previous snapshot in place.
void TOvelDeployManager::TakeSnapshot() {
    auto run = std::make_unique<TDeployRunSettings>();
    TOvelDownload& engine = Project_->Engine();
    run->ProjectName = engine.ProjectName();
    run->StartURLs = engine.StartURLs();
    run->Compiler.FileName = Compiler_.FileName;
    run->Compiler.FullSearch = Compiler_.FullSearch;
    if (Bookmarks_ != nullptr) run->Bookmarks = *Bookmarks_;
    const TOvelBaseLinks& ready = engine.Ready();
    // The read section is closed by hand on both paths; a push_back that throws would otherwise
    // leave it open.
    ready.BeginRead();
    try {
        run->Downloaded.reserve(static_cast<size_t>(ready.Count()));
        for (int i = 0; i < ready.Count(); ++i) {
            const std::string& url = ready.Get(i)->URL();
            run->Downloaded.push_back(url);
            run->DownloadedSet.Add(url);
            // An index of -1 or beyond the list matches nothing and leaves StartURL empty, which
            // RunSteps turns into a StartIndex of -1.
            if (i == DefaultHTMLPageIndex_) run->StartURL = url;
        }
    } catch (...) {
        ready.EndRead();
        throw;
    }
    ready.EndRead();
    engine.ReadSettings([&run](const TProjectSettings& settings) {
        const TOvelLinkTranslation& translation = settings.LinksTranslation();
        run->Translation = {translation.Enabled(), translation.Followed(), translation.UnFollowed()};
        // Selected uses a file kind as the index into Filters, so this order must stay that of
        // TOvelDeployFileKind.
        const TOvelFileFilters* filters[] = {&settings.FilterArchiveFiles(), &settings.FilterAudioFiles(),
                                             &settings.FilterImagesFiles(), &settings.FilterTextFiles(),
                                             &settings.FilterVideoFiles()};
        for (size_t kind = 0; kind < run->Filters.size(); ++kind) {
            run->Filters[kind] = std::make_unique<TOvelFileFilters>();
            run->Filters[kind]->Assign(*filters[kind]);
        }
    });
    run->WorkFolderBase = WorkFolderBase_.empty() ? SpecialFolder(sfInternetCache) : WorkFolderBase_;
    Run_ = std::move(run);
}

void TOvelDeployManager::Start() {
    if (!Idle_) return;
    LastError_.clear();
    ReadErrors_ = 0;
    // OnEnd is raised here too, so a front end waiting for it learns of the failure through
    // LastError.
    if (Project_ == nullptr) {
        LastError_ = "No project to export";
        if (OnEnd) OnEnd(*this);
        return;
    }
    // Taken while Idle_ is still true: if the copy throws, the manager stays idle and can be
    // started again.
    TakeSnapshot();
    Files_.Clear();
    Files_.ResourceMode = StorageType_ == estExe;
    // The flags must be set before the thread is created, since the worker reads Terminated_ and
    // sets WorkerDone_ itself. The old thread object is free for reuse because FinishRun joined it
    // before setting Idle_.
    Terminated_ = false;
    WorkerDone_ = false;
    Idle_ = false;
    Worker_ = std::thread([this] {
        RunSteps();
        // Set before posting, because the destructor waits for this flag and not for the posted
        // task.
        WorkerDone_ = true;
        MainLoop_.Post([this, alive = std::weak_ptr<int>(Alive_)] {
            if (!alive.expired()) FinishRun();
        });
    });
}

void TOvelDeployManager::FinishRun() {
    if (Worker_.joinable()) Worker_.join();
    if (Idle_) return;
    // Idle_ is set and the thread joined before OnEnd, so a handler may call Start for the next
    // run.
    Idle_ = true;
    if (OnEnd) OnEnd(*this);
}

void TOvelDeployManager::Cancel() {
    if (Idle_) return;
    if (Ask(std::string(deploy_text::kCancelQuestion), deploy_text::kCancelCaption, TDeployDialogKind::Confirmation,
            TDeployButtons::YesNo) != edaYes) {
        return;
    }
    // Terminated_ ends the loops of the index phase, and Cancelled tells the storage.
    Terminated_ = true;
    CurrentStorage().Cancelled = true;
    // A plain join would deadlock with a worker waiting for an answer. Idle_ is set by FinishRun,
    // which itself arrives through this loop.
    MainLoop_.ProcessUntil([this] { return Idle_; });
}

TDeployAnswer TOvelDeployManager::Ask(const TDeployQuestion& question) {
    if (MainLoop_.IsMainThread()) {
        if (Destroying_) return edaCancel;
        return OnAsk ? OnAsk(question) : DefaultAnswer(question);
    }
    TDeployAnswer answer = edaCancel;
    // The lambda writes to a local by reference, so this relies on Send waiting for it.
    // Destroying_ is tested when the task runs, as it may have been set after the worker sent it.
    // An undelivered question counts as edaCancel.
    const bool asked = MainLoop_.Send([&] {
        if (Destroying_) return;
        answer = OnAsk ? OnAsk(question) : DefaultAnswer(question);
    });
    return asked ? answer : edaCancel;
}

TDeployAnswer TOvelDeployManager::Ask(std::string text, std::string_view caption, TDeployDialogKind kind,
                                      TDeployButtons buttons) {
    return Ask(TDeployQuestion{std::move(text), std::string(caption), kind, buttons});
}

void TOvelDeployManager::RaiseSaveProgress(const TOvelDepFile& file, uint8_t percent) {
    if (OnSaveProgress) OnSaveProgress(*this, file, percent);
}

void TOvelDeployManager::ReportReadError(const TOvelDepFile& file) {
    // Counted even when no handler is set, so ReadErrors is right without one.
    ++ReadErrors_;
    if (OnReadError) OnReadError(*this, file);
}

void TOvelDeployManager::RaiseCustomAction(const std::string& description, int8_t percent) {
    if (OnCustomAction) OnCustomAction(*this, description, percent);
}

void TOvelDeployManager::Raise(const TNotifyEvent& event) {
    if (event) event(*this);
}

// No exception may leave the thread function, as that would end the process; it becomes LastError_
// instead, and the events still to come are skipped.
void TOvelDeployManager::RunSteps() {
    try {
        Raise(OnBegin);
        Raise(OnBeginIndex);
        BuildFileIndex();
        Raise(OnEndIndex);
        Raise(OnBeginSave);
        // A cancel during the index phase skips the save, but the events around it are still
        // raised in pairs.
        if (!Terminated_) {
            Files_.StartIndex = Run_->StartURL.empty() ? -1 : Files_.IndexOfURL(Run_->StartURL);
            TOvelStorageBase& storage = CurrentStorage();
            storage.Files = &Files_;
            storage.Succeeded = false;
            if (StorageType_ == estEbook && Run_->Compiler.FileName.empty()) {
                Ask(std::string(deploy_text::kMissingCompiler), deploy_text::kMissingCompilerCaption,
                    TDeployDialogKind::Error, TDeployButtons::OK);
                LastError_ = std::string(deploy_text::kMissingCompiler);
            } else {
                storage.SaveFiles();
            }
        }
        Raise(OnEndSave);
    } catch (const std::exception& e) {
        LastError_ = e.what();
    } catch (...) {
        LastError_ = "The export failed";
    }
}

// The chosen kinds are alternatives: the first one whose filter takes the URL decides.
bool TOvelDeployManager::Selected(const std::string& url) const {
    TOvelLink link(url);  // a link found on its own page: its URL is the URL
    link.SetRawLink(url);
    for (size_t kind = 0; kind < Run_->Filters.size(); ++kind) {
        if ((FilesKind_ & DeployKindBit(static_cast<TOvelDeployFileKind>(kind))) == 0) continue;
        if (kind == edfkText && FileNameOf(url).empty()) return true;
        if (TLinkAcceptance::Selects(*Run_->Filters[kind], link)) return true;
    }
    return false;
}

void TOvelDeployManager::BuildFileIndex() {
    Files_.Clear();
    Files_.ResourceMode = StorageType_ == estExe;
    IOvelDocument& document = Project_->Document();
    std::vector<std::string> urls;
    // In bookmark mode the URLs come from one call without progress, so the percentage is reported
    // by the second loop. The other modes report in the first loop only, and so the progress runs
    // to 100 once.
    if (WorkingMode_ == evmBookmarks) {
        urls = CollectOfflineUrls(Run_->Bookmarks, Run_->DownloadedSet, document, true);
    } else {
        const std::vector<std::string>& downloaded = Run_->Downloaded;
        for (size_t i = 0; i < downloaded.size() && !Terminated_; ++i) {
            if (WorkingMode_ == ewmAll || Selected(downloaded[i])) urls.push_back(downloaded[i]);
            if (OnProgressIndex) OnProgressIndex(*this, Percent(i + 1, downloaded.size()));
        }
    }
    for (size_t i = 0; i < urls.size() && !Terminated_; ++i) {
        Files_.Add(&document, this, urls[i]);
        if (WorkingMode_ == evmBookmarks && OnProgressIndex) OnProgressIndex(*this, Percent(i + 1, urls.size()));
    }
}

}  // namespace tessarine
