// TOvelDeployManager: one export of a project's downloaded content to a
// folder, a ZIP archive, an executable e-book or a compiled HTML Help file.
//
// A run (Start) has two phases on a worker thread of its own: the index
// phase lists the files to export (every downloaded link, those of chosen
// file kinds, or those the offline bookmarks reach) and gives each its local
// name; the save phase prepares each file (an HTML page loses its link
// header and links to the other exported files) and hands it to the storage
// of the chosen target, which writes it and finishes the output.
//
// Questions go to the front end through OnAsk on the main thread while the
// worker waits; the destination choosers through OnChooseDestination.
// Without OnAsk a question is answered OK (or Yes); without a chooser
// SelectDestination keeps the default destination.
//
// Ownership: owns its four storages and the file list; the project, the
// bookmarks and the main loop outlive it. Destroying it during a run stops
// the run (asking nothing) and waits for the worker.
//
// Threads: everything public on the main thread (the thread of `mainLoop`),
// except Ask, Raise* and the run snapshot, which the storages use on the
// worker. OnBegin through OnEndSave and OnCustomAction are raised on the
// worker thread; OnEnd on the main thread after the worker has ended.
// What a run reads of the project (settings, downloaded links, bookmarks,
// compiler) is copied when it starts; the document is read from the worker
// through its own thread-safe reads.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "export/bookmark_tree.h"
#include "export/bookmarks_page.h"
#include "export/deploy_files.h"
#include "export/deploy_types.h"
#include "export/page_preparation.h"
#include "export/storage.h"
#include "foundation/main_loop.h"
#include "options/html_compiler.h"
#include "project/project.h"
#include "settings/settings_filters.h"

namespace tessarine {

// What a run uses of the project and the options, copied on the main thread
// when it starts.
struct TDeployRunSettings {
    std::string ProjectName;
    TDeployTranslation Translation;
    TOvelHTMLCompiler Compiler;
    TOvelBookmarkTree Bookmarks;
    std::vector<std::string> Downloaded;  // the downloaded links' URLs in list order
    TDownloadedURLs DownloadedSet;
    std::string StartURL;  // the start page's URL, empty for none
    std::vector<std::string> StartURLs;  // the project's start URLs
    // The file filters in the order of TOvelDeployFileKind.
    std::array<std::unique_ptr<TOvelFileFilters>, 5> Filters;
    std::string WorkFolderBase;
};

class TOvelDeployManager final {
public:
    using TNotifyEvent = std::function<void(TOvelDeployManager& sender)>;
    using TProgressEvent = std::function<void(TOvelDeployManager& sender, uint8_t percent)>;
    using TSaveProgressEvent =
        std::function<void(TOvelDeployManager& sender, const TOvelDepFile& inProgressFile, uint8_t percent)>;
    // `percent` -1: no percentage, and the run cannot be cancelled now.
    using TCustomActionEvent =
        std::function<void(TOvelDeployManager& sender, const std::string& description, int8_t percent)>;

    explicit TOvelDeployManager(IMainLoop& mainLoop);
    ~TOvelDeployManager();
    TOvelDeployManager(const TOvelDeployManager&) = delete;
    TOvelDeployManager& operator=(const TOvelDeployManager&) = delete;

    // ---- properties
    // The start page as an index into the downloaded links; -1 for none.
    int DefaultHTMLPageIndex() const { return DefaultHTMLPageIndex_; }
    void SetDefaultHTMLPageIndex(int value) { DefaultHTMLPageIndex_ = value; }
    const std::string& Destination() const;
    TOvelProject* OvelDownload() const { return Project_; }
    // Binds the project and makes its first downloaded HTML page the start
    // page (0 when it has none).
    void SetOvelDownload(TOvelProject* project);
    TOvelDeployFilesKind FilesKind() const { return FilesKind_; }
    void SetFilesKind(TOvelDeployFilesKind value) { FilesKind_ = value; }
    TOvelStorageType StorageType() const { return StorageType_; }
    void SetStorageType(TOvelStorageType value) { StorageType_ = value; }
    TOvelDeployWorkMode WorkingMode() const { return WorkingMode_; }
    void SetWorkingMode(TOvelDeployWorkMode value) { WorkingMode_ = value; }

    // The project's bookmarks (null: it has none); read when a run starts.
    void SetBookmarks(const TOvelBookmarkTree* tree) { Bookmarks_ = tree; }
    // The help compiler of the options (copied).
    void SetHTMLCompiler(const TOvelHTMLCompiler& compiler);
    // Where the executable and e-book targets make their work folders; the
    // user's cache folder until set.
    void SetWorkFolderBase(std::string folder) { WorkFolderBase_ = std::move(folder); }

    // ---- operations
    // Begins a run unless one is running.
    void Start();
    // During a run: asks whether to cancel; on Yes stops the run and waits
    // for the worker (still answering its questions meanwhile).
    void Cancel();
    // Runs the current storage's chooser; true when the user chose.
    bool SelectDestination();
    void SetIncludeBookmarks(bool value);
    bool IncludeBookmarks() const { return IncludeBookmarks_; }
    TOvelStorageBase& CurrentStorage();
    // The current storage's default destination, which also becomes its destination.
    std::string GetDefaultDestination();

    bool Idle() const { return Idle_; }
    // The files of the last run (valid while idle).
    const TOvelDepFiles& Files() const { return Files_; }
    // Why the last run ended early on an error; empty otherwise.
    const std::string& LastError() const { return LastError_; }
    // The files of the last run whose stored copy could not be read (a
    // damaged member of the project file): skipped, the run went on.
    int ReadErrors() const { return ReadErrors_.load(); }

    // ---- hooks and events
    TDeployAskHook OnAsk;
    TDeployChooseHook OnChooseDestination;

    TNotifyEvent OnBegin;
    TNotifyEvent OnBeginIndex;
    TProgressEvent OnProgressIndex;
    TNotifyEvent OnEndIndex;
    TNotifyEvent OnBeginSave;
    TSaveProgressEvent OnSaveProgress;
    TNotifyEvent OnEndSave;
    TNotifyEvent OnEnd;
    TCustomActionEvent OnCustomAction;
    // A file whose stored copy cannot be read; it is skipped (worker thread).
    std::function<void(TOvelDeployManager& sender, const TOvelDepFile& file)> OnReadError;

    // ---- for the storages
    // Shows a question on the main thread and returns the answer (from any thread).
    TDeployAnswer Ask(const TDeployQuestion& question);
    TDeployAnswer Ask(std::string text, std::string_view caption, TDeployDialogKind kind, TDeployButtons buttons);
    void RaiseSaveProgress(const TOvelDepFile& file, uint8_t percent);
    void RaiseCustomAction(const std::string& description, int8_t percent);
    // Counts a file that could not be read and raises OnReadError.
    void ReportReadError(const TOvelDepFile& file);
    // Worker thread during a run.
    const TDeployRunSettings& RunSettings() const { return *Run_; }
    bool Terminated() const { return Terminated_.load(); }
    IMainLoop& MainLoop() { return MainLoop_; }
    // Hands a run's failure to the front end.
    void SetLastError(std::string text) { LastError_ = std::move(text); }

private:
    void TakeSnapshot();
    void RunSteps();
    void BuildFileIndex();
    void FinishRun();
    void Raise(const TNotifyEvent& event);
    bool Selected(const std::string& url) const;

    IMainLoop& MainLoop_;
    TOvelProject* Project_ = nullptr;
    const TOvelBookmarkTree* Bookmarks_ = nullptr;
    TOvelHTMLCompiler Compiler_;
    std::string WorkFolderBase_;
    int DefaultHTMLPageIndex_ = -1;
    TOvelDeployFilesKind FilesKind_ = kAllDeployFileKinds;
    TOvelStorageType StorageType_ = estFolder;
    TOvelDeployWorkMode WorkingMode_ = ewmAll;
    bool IncludeBookmarks_ = false;

    TOvelStorageFolder Folder_{*this};
    TOvelStorageZip Zip_{*this};
    TOvelStorageEbook Ebook_{*this};
    TOvelStorageExe Exe_{*this};
    TOvelDepFiles Files_;
    std::unique_ptr<TDeployRunSettings> Run_;
    std::string LastError_;
    std::atomic<int> ReadErrors_{0};

    bool Idle_ = true;
    std::atomic<bool> Terminated_{false};
    std::atomic<bool> WorkerDone_{true};
    std::atomic<bool> Destroying_{false};
    std::thread Worker_;
    // Guards the end-of-run task posted to the main loop against a manager
    // that is gone by the time it runs.
    std::shared_ptr<int> Alive_ = std::make_shared<int>(0);
};

}  // namespace tessarine
