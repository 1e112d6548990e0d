// TOvelDocument: the open project's file. It owns the project's working
// folder and working archive, keeps the link index and the body of every
// downloaded resource (through its job queue, document/document_jobs.h), and
// saves and opens the project file.
//
// Threads.
// - IOvelDocument reads and writes (operations 1-11) and LinkExists: any
//   thread. Writes are queued and return at once; reads run at once under
//   the job lock and may not yet see a write queued just before them. While
//   a save writes the working archive it holds the job lock, so reads wait
//   for that step (seconds on a project of tens of thousands of pages).
// - Save, SaveAs, SaveAsTemplate, ApplyTemplate, Open, SetDocName and the
//   property setters: the main thread. With a main loop, Save and Open run
//   their work on a thread of their own while the main thread keeps
//   processing its loop (ProcessUntil); without one (nullptr) the work runs
//   on the calling thread.
// - Every On* event and every hook (the engine's: settings, links, archive
//   members; the front end's: save dialog, "Write Error" box, password gate)
//   runs on the main thread, with no lock of the document held: the save or
//   open thread hands it over (IMainLoop::Send) and waits. Loaded links are
//   handed over in batches, each link still in its own hook call. Progress
//   events are posted without waiting, and all of them are delivered before
//   the save or open returns.
// - Handlers and hooks are set before the document is used, on the main
//   thread, and not changed while a save or open runs. A document must not be
//   freed from a handler of its own save or open.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/link.h"
#include "foundation/ini_files.h"
#include "foundation/interfaced.h"
#include "foundation/main_loop.h"
#include "document/document_jobs.h"
#include "archive/lha_archive.h"

namespace tessarine {

enum TDocStatus : uint8_t { dsReady = 0, dsLoading = 1, dsSaving = 2, dsUpdateContent = 3 };

// Why an open failed: the file could not be copied, or could not be read as a project.
enum TFileError : uint8_t { feCantRead = 0, feInvalidDoc = 1 };

// Result codes of LoadContent.
using TDocResult = int32_t;
constexpr TDocResult kDocOk = 0;
constexpr TDocResult kDocFailed = static_cast<TDocResult>(0x80004005u);

// The document status code of a link reserved by the engine; GetStatus
// answers it for an empty URL.
constexpr uint8_t kDocStatusReserved = 6;

// Every "link" argument is the link's URL (the index section name); with an
// empty URL an operation does nothing and returns zero or empty.
class IOvelDocument : public IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{4D33047D-5216-5A4C-A3C7-1C252E33E79C}");

    // 1. Queues the removal of the link's content and index section.
    virtual void DeleteLink(std::string_view url) = 0;
    // 2, 3. The key's value; 0 when absent or not a number.
    virtual int32_t ReadInteger(std::string_view url, std::string_view key) = 0;
    virtual double ReadFloat(std::string_view url, std::string_view key) = 0;
    // 4. The link's "STATUS" with its top bit cleared (6 for an empty URL).
    virtual uint8_t GetStatus(std::string_view url) = 0;
    // 5. The key's value; empty when absent.
    virtual void ReadString(std::string_view url, std::string_view key, std::string& value) = 0;
    // 6. Replaces `content` with the link's stored body (empty when it has
    // none). kDocFailed, with `content` empty, when the body cannot be read.
    virtual TDocResult LoadContent(std::string_view url, std::string& content) = 0;
    // 7-10. Queued writes of index keys.
    virtual void WriteInteger(std::string_view url, std::string_view key, int32_t value) = 0;
    virtual void WriteFloat(std::string_view url, std::string_view key, double value) = 0;
    virtual void SetStatus(std::string_view url, uint8_t status) = 0;
    virtual void WriteString(std::string_view url, std::string_view key, std::string_view value) = 0;
    // 11. Queues storing `content` as the link's body; the bytes are copied
    // before the call returns.
    virtual void SaveContent(std::string_view url, std::string_view content) = 0;
    // 12. Saves the project; false when it is busy, the dialog was cancelled
    // or the save failed.
    virtual bool Save(bool automatic) = 0;
    // 13. Shows the save dialog and, with `noSave` false, saves; true when
    // the dialog was confirmed.
    virtual bool SaveAs(bool noSave) = 0;
    // 14. Writes the settings into a new template `name`; false on failure.
    virtual bool SaveAsTemplate(const std::string& name) = 0;
    // 15. Reads the settings of the template `name`; throws when there is none.
    virtual void ApplyTemplate(const std::string& name) = 0;

protected:
    ~IOvelDocument() = default;
};

// The template list as the document uses it (implemented by the program's
// template list, which outlives the document).
class IOvelDocTemplates {
public:
    // Adds a template named `name` and returns its settings store, owned by
    // the list. Throws when it cannot be added.
    virtual IOvelCustomIniFile& AddTemplate(const std::string& name) = 0;
    // The settings store of the template `name`; throws when there is none.
    virtual IOvelCustomIniFile& TemplateStore(const std::string& name) = 0;

protected:
    ~IOvelDocTemplates() = default;
};

// What the save dialog is asked to show.
struct TDocSaveDialog {
    std::string InitialDir;
    std::string FileName = "Untitled.tsw";
    std::string DefaultExt = "tsw";
    std::string Filter = "Tessarine Solution|*.tsw";
    bool OverwritePrompt = true;
    bool HideReadOnly = true;
};

class TOvelDocument final : public TComponentInterfaced, public IOvelDocument {
public:
    static constexpr std::string_view kUntitled = "Untitled.tsw";

    // Events.
    using TNotifyEvent = std::function<void(TOvelDocument& sender)>;
    using TDocProgress = std::function<void(TOvelDocument& sender, const std::string& info, uint8_t percent)>;
    using TOnSaveEnd = std::function<void(TOvelDocument& sender, bool succeeded)>;
    using TLoadError = std::function<void(TOvelDocument& sender, TFileError error)>;
    using TOnExtraInfo = std::function<void(TOvelDocument& sender, IOvelCustomIniFile& ini)>;

    // Engine hooks. The settings hooks read or write the project settings
    // (templateMode false for the project file, true for templates). The
    // link-loaded hook takes the link over and files it by its status. The
    // archive hooks read (on open) and write (on save) the engine's own
    // members; a save's puts and removals go into its one archive rewrite.
    using TSettingsHook = std::function<void(IOvelCustomIniFile& store, bool templateMode)>;
    using TLinkLoadedHook = std::function<void(std::unique_ptr<TOvelLink> link, int32_t status)>;
    using TArchiveOpenedHook = std::function<void(const std::string& archiveName, const TLhaArchive& archive)>;
    using TArchiveSavingHook = std::function<void(const std::string& archiveName, TDocArchiveBatch& batch)>;

    // Front-end hooks. The save dialog returns the chosen file name or
    // nullopt for Cancel; the error box returns true for OK; the password
    // gate returns whether the file may be opened.
    using TSaveDialogHook = std::function<std::optional<std::string>(const TDocSaveDialog& request)>;
    using TErrorBoxHook = std::function<bool(const std::string& caption, const std::string& text)>;
    using TPasswordGateHook = std::function<bool(const std::string& fileName)>;

    // Creates the working folder inside `cacheFolder` (empty: the user's
    // temporary-internet-files folder) and a job queue bound to
    // "untitled.tsw" in it. `mainLoop` (may be null) outlives the document.
    // Throws std::system_error when the folder cannot be created.
    explicit TOvelDocument(TComponentInterfaced* owner = nullptr, IMainLoop* mainLoop = nullptr,
                           const std::string& cacheFolder = {});
    // Cancels a running open and waits for it, drops pending jobs and deletes
    // the working folder.
    ~TOvelDocument() override;
    TOvelDocument(const TOvelDocument&) = delete;
    TOvelDocument& operator=(const TOvelDocument&) = delete;

    void* QueryInterface(const TGUID& iid) override;

    // IOvelDocument
    void DeleteLink(std::string_view url) override;
    int32_t ReadInteger(std::string_view url, std::string_view key) override;
    double ReadFloat(std::string_view url, std::string_view key) override;
    uint8_t GetStatus(std::string_view url) override;
    void ReadString(std::string_view url, std::string_view key, std::string& value) override;
    TDocResult LoadContent(std::string_view url, std::string& content) override;
    void WriteInteger(std::string_view url, std::string_view key, int32_t value) override;
    void WriteFloat(std::string_view url, std::string_view key, double value) override;
    void SetStatus(std::string_view url, uint8_t status) override;
    void WriteString(std::string_view url, std::string_view key, std::string_view value) override;
    void SaveContent(std::string_view url, std::string_view content) override;
    // As SaveContent, keeping the caller's buffer instead of a copy until the
    // bytes are stored.
    void SaveSharedContent(std::string_view url, std::shared_ptr<const std::string> content);
    // The same for a body that may be held in a file (a fetched body).
    void SaveSharedContent(std::string_view url, std::shared_ptr<const TBodyBuffer> content);
    bool Save(bool automatic) override;
    bool SaveAs(bool noSave) override;
    bool SaveAsTemplate(const std::string& name) override;
    void ApplyTemplate(const std::string& name) override;

    // Opens the project file: false when the password gate refuses, the
    // document is busy, or the open fails (OnLoadError tells why; DocName
    // then stays what it was). A cancelled open returns true.
    bool Open(const std::string& fileName);
    // Cancels a running open and waits until its work has stopped.
    void WaitForLoad();
    // Any thread: whether the index has a section for `url`.
    bool LinkExists(std::string_view url);
    // Any thread: waits until the writes queued before the call have been applied.
    void WaitForJobs();

    // Properties.
    TDocStatus Status() const { return Status_.load(); }
    std::string DocName() const;
    // Strips one leading and one trailing double quote.
    void SetDocName(std::string_view name);
    // Any thread.
    bool Changed() const { return ChangeCount_.load() != CleanAt_.load(); }
    void SetChanged(bool value);
    // The working folder, with a trailing "/".
    const std::string& Folder() const { return Folder_; }
    IOvelDocTemplates* Templates() const { return Templates_; }
    void SetTemplates(IOvelDocTemplates* templates) { Templates_ = templates; }
    // Where auto-save names and the save dialog start (the options' download
    // folder); the user's documents folder until set.
    const std::string& DownloadFolder() const { return DownloadFolder_; }
    void SetDownloadFolder(std::string folder) { DownloadFolder_ = std::move(folder); }
    IMainLoop* MainLoop() const { return MainLoop_; }
    TOvelDocJobs& Jobs() { return *Jobs_; }

    TNotifyEvent OnSaveBegin;
    TDocProgress OnSaveProgress;
    TOnSaveEnd OnSaveEnd;
    TNotifyEvent OnLoadBegin;
    TDocProgress OnLoadProgress;
    TNotifyEvent OnLoadEnd;
    TLoadError OnLoadError;
    TOnExtraInfo OnSaveExtra;
    TOnExtraInfo OnLoadExtra;

    TSettingsHook SaveSettingsHook;
    TSettingsHook LoadSettingsHook;
    TLinkLoadedHook LinkLoadedHook;
    TArchiveOpenedHook ArchiveOpenedHook;
    TArchiveSavingHook ArchiveSavingHook;

    TSaveDialogHook SaveDialog;
    TErrorBoxHook ErrorBox;
    TPasswordGateHook PasswordGate;

private:
    void Queue(std::unique_ptr<TOvelDocJob> job);
    std::unique_ptr<TOvelDocJob> NewJob(TDocJobKind kind, std::string_view url, std::string_view key = {});
    void SetDocNameRaw(std::string name);

    // Runs `work` (which must not throw) on a thread of its own while the main
    // thread processes its loop, or on this thread without a loop. `started`
    // runs on this thread once the work is under way.
    void RunWorker(const std::function<void()>& work, const std::function<void()>& started = {});
    // Runs `task` on the main thread: at once when there is no loop or this
    // is the main thread; otherwise waiting for it (`wait`) or not.
    void OnMainThread(std::function<void()> task, bool wait);

    // Save steps, on the saving thread.
    bool SaveNow(const std::string& target, uint64_t& cleanAt);
    void FlushWorkingArchive();
    bool CopyToProjectFile(const std::string& target);
    void ReportSaveProgress(size_t index, size_t count);

    // Open steps, on the loading thread.
    bool LoadNow(const std::string& fileName);
    void LoadLinks(TOvelMemIniFile& links);
    struct TLoadedLink;
    void DeliverLinks(std::vector<TLoadedLink>& batch);
    void RaiseLoadError(TFileError error);

    IMainLoop* const MainLoop_;
    const std::string Folder_;
    std::unique_ptr<TOvelDocJobs> Jobs_;
    IOvelDocTemplates* Templates_ = nullptr;
    std::string DownloadFolder_;
    std::mt19937 Random_;

    std::atomic<TDocStatus> Status_{dsReady};
    mutable std::mutex DocNameMutex_;
    std::string DocName_{kUntitled};

    // Changed is "a change was made since the last clean point": every
    // queued change counts up, a save records the count its file includes.
    std::atomic<uint64_t> ChangeCount_{0};
    std::atomic<uint64_t> CleanAt_{0};

    std::atomic<bool> CancelLoad_{false};
    std::mutex WorkerMutex_;
    std::condition_variable WorkerDone_;
    bool WorkerBusy_ = false;
    std::thread::id WorkerThread_;
};

}  // namespace tessarine
