// The general settings of a project (name, start URLs, description,
// password, level limit), its system settings (time-out, threads, retries,
// which trees and lists the project window builds) and its auto-save policy.
//
// Owned by the project's settings (TProjectSettings), used on the main
// thread. Events run synchronously on the thread that changes the value and
// are skipped when empty. LoadSettings reads every key with its missing-key
// default; SaveSettings writes every key; both raise the store's errors.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ini_files.h"
#include "foundation/interfaced.h"
#include "settings/settings_owner.h"
#include "settings/settings_types.h"

namespace tessarine {

class TOvelDocument;

// The key of the project password's verifier in the general section.
inline constexpr const char* kPasswordVerifierKey = "PasswordVerifier";

class TGeneral final : public TPersitentInterfaced {
public:
    using TGeneralProjectNameChange = std::function<void(TGeneral& sender, const std::string& name)>;

    TGeneral();
    ~TGeneral() override;
    TGeneral(const TGeneral&) = delete;
    TGeneral& operator=(const TGeneral&) = delete;

    // IOvelGeneral and the base interfaces.
    void* QueryInterface(const TGUID& iid) override;

    // "Untitled" while the stored name is empty.
    std::string ProjectName() const;
    // Raises OnProjectNameChange with the name as ProjectName() reads it back.
    void SetProjectName(std::string value);
    // The start URLs, one per entry.
    std::vector<std::string>& BaseURL() { return BaseURL_; }
    const std::vector<std::string>& BaseURL() const { return BaseURL_; }
    void SetBaseURL(std::vector<std::string> value) { BaseURL_ = std::move(value); }
    std::vector<std::string>& Description() { return Description_; }
    const std::vector<std::string>& Description() const { return Description_; }
    void SetDescription(std::vector<std::string> value) { Description_ = std::move(value); }
    // The project password. Only a salted, slow verifier of it is kept (in
    // memory and in the file), never the password itself; an empty password
    // removes the protection. Setting one takes a noticeable fraction of a
    // second, as does each check.
    bool HasPassword() const { return !PasswordVerifier_.empty(); }
    void SetPassword(std::string_view value);
    bool CheckPassword(std::string_view attempt) const;
    // The verifier as stored ("pbkdf2-sha256$..."), empty without password;
    // for copying the protection between settings.
    const std::string& PasswordVerifier() const { return PasswordVerifier_; }
    void SetPasswordVerifier(std::string value) { PasswordVerifier_ = std::move(value); }
    // The highest link level that is still accepted.
    int32_t LevelLimit() const { return LevelLimit_; }
    void SetLevelLimit(int32_t value) { LevelLimit_ = value; }
    TFileModificationCheck FileModificationCheck() const { return FileModificationCheck_; }
    void SetFileModificationCheck(TFileModificationCheck value) { FileModificationCheck_ = value; }
    // The web archive file every crawl of the project records its fetches
    // into (appending); empty: none. A project's own, like its start URLs.
    const std::string& WebArchive() const { return WebArchive_; }
    void SetWebArchive(std::string value) { WebArchive_ = std::move(value); }

    TGeneralProjectNameChange OnProjectNameChange;

    // Copies ProjectName (raising the event), BaseURL, LevelLimit,
    // FileModificationCheck and WebArchive; the description and the password stay.
    void Assign(const TPersitentInterfaced& source) override;

    // In template mode the name, the start URLs, the description and the web
    // archive are neither read nor written; everything else is.
    void LoadSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode);
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode) const;

private:
    class TPlugin;
    void ReadBaseURL(IOvelCustomIniFile& store, std::string_view section);

    std::string ProjectName_;
    std::vector<std::string> BaseURL_;
    std::vector<std::string> Description_;
    std::string PasswordVerifier_;
    int32_t LevelLimit_ = 0;
    TFileModificationCheck FileModificationCheck_ = fmcOnlyModified;
    std::string WebArchive_;
    std::unique_ptr<TPlugin> Plugin_;
};

class TSystem final : public TPersitentInterfaced {
public:
    // `owner` (may be null) is told when a Build flag is set; it outlives this object.
    explicit TSystem(ISettingsOwner* owner = nullptr);
    ~TSystem() override;
    TSystem(const TSystem&) = delete;
    TSystem& operator=(const TSystem&) = delete;

    void* QueryInterface(const TGUID& iid) override;

    ISettingsOwner* Owner() const { return Owner_; }

    // Seconds; the read time-out of the transfers.
    int32_t ConnectionTimeout() const { return ConnectionTimeout_; }
    void SetConnectionTimeout(int32_t value) { ConnectionTimeout_ = value; }
    // Seconds one request may take in all, however steadily bytes arrive;
    // 0 stands for RequestDeadlineFor(ConnectionTimeout()).
    int32_t RequestDeadline() const { return RequestDeadline_; }
    void SetRequestDeadline(int32_t value) { RequestDeadline_ = value; }
    // The deadline in force: the setting, or ten times the time-out and at
    // least five minutes when it is 0.
    int32_t EffectiveRequestDeadline() const;
    TThreadPriority ThreadsPriority() const { return ThreadsPriority_; }
    void SetThreadsPriority(TThreadPriority value) { ThreadsPriority_ = value; }
    // Parallel fetches of the project.
    uint8_t ThreadsCount() const { return ThreadsCount_; }
    void SetThreadsCount(uint8_t value) { ThreadsCount_ = value; }
    uint8_t RetriesOnFailed() const { return RetriesOnFailed_; }
    void SetRetriesOnFailed(uint8_t value) { RetriesOnFailed_ = value; }
    // Whether the project window keeps the all-links tree, the ignored-links
    // tree and the e-mail list. Each setter notifies the owner.
    bool BuildAllTree() const { return BuildAllTree_; }
    void SetBuildAllTree(bool value);
    bool BuildIgnored() const { return BuildIgnored_; }
    void SetBuildIgnored(bool value);
    bool BuildEmails() const { return BuildEmails_; }
    void SetBuildEmails(bool value);
    // Fetches the engine may start per 100 ms tick while it has free
    // slots; 0 fills every free slot (and lets the end of a fetch start the
    // next one at once). Created and missing: 1.
    int32_t FetchesPerTick() const { return FetchesPerTick_; }
    void SetFetchesPerTick(int32_t value) { FetchesPerTick_ = value; }
    // At most this many fetches from one server at a time; 0: only
    // ThreadsCount limits them. Created and missing: 0.
    int32_t MaxConnectionsPerServer() const { return MaxConnectionsPerServer_; }
    void SetMaxConnectionsPerServer(int32_t value) { MaxConnectionsPerServer_ = value; }
    // Milliseconds between the starts of two fetches from one server; 0: no
    // pause. Created and missing: 0.
    int32_t RequestPause() const { return RequestPause_; }
    void SetRequestPause(int32_t value) { RequestPause_ = value; }

    // Copies every value; the Build flags through their setters.
    void Assign(const TPersitentInterfaced& source) override;

    // Loading stores the Build flags without notifying the owner.
    void LoadSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode);
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode) const;

private:
    class TPlugin;

    ISettingsOwner* Owner_;
    int32_t ConnectionTimeout_ = 0;
    int32_t RequestDeadline_ = 0;
    TThreadPriority ThreadsPriority_ = tpIdle;
    uint8_t ThreadsCount_ = 5;
    uint8_t RetriesOnFailed_ = 3;
    bool BuildAllTree_ = true;
    bool BuildIgnored_ = true;
    bool BuildEmails_ = true;
    int32_t FetchesPerTick_ = 1;
    int32_t MaxConnectionsPerServer_ = 0;
    int32_t RequestPause_ = 0;
    std::unique_ptr<TPlugin> Plugin_;
};

// The auto-save policy of a project. The timer that acts on it belongs to
// the auto-save part, which attaches itself through OnActiveChange and
// OnIntervalChange.
class TAutoSave final : public TPersitentInterfaced {
public:
    // The owner's answer to "save now?": `modalResult` 6 means yes; the
    // handler may change both flags (`disable` carries Confirmation and
    // `confirm` carries Enabled).
    using TOnAutoSaveEvent =
        std::function<void(TAutoSave& sender, int32_t& modalResult, bool& disable, bool& confirm)>;
    using TActiveChange = std::function<void(TAutoSave& sender, bool active)>;
    using TIntervalChange = std::function<void(TAutoSave& sender, int32_t minutes)>;

    TAutoSave();
    ~TAutoSave() override;
    TAutoSave(const TAutoSave&) = delete;
    TAutoSave& operator=(const TAutoSave&) = delete;

    void* QueryInterface(const TGUID& iid) override;

    bool Enabled() const { return Enabled_; }
    void SetEnabled(bool value) { Enabled_ = value; }
    // Minutes between two saves; the setter tells the timer (OnIntervalChange).
    int32_t Interval() const { return Interval_; }
    void SetInterval(int32_t value);
    // Ask before each auto-save.
    bool Confirmation() const { return Confirmation_; }
    void SetConfirmation(bool value) { Confirmation_ = value; }
    // Whether the timer runs. Setting true restarts LastSave at now; the
    // setter tells the timer (OnActiveChange).
    bool Active() const { return Active_; }
    void SetActive(bool value);
    // Days since 1899-12-30, local time.
    double LastSave() const { return LastSave_; }
    void SetLastSave(double value) { LastSave_ = value; }
    // The document it saves, set by the owner; not owned.
    TOvelDocument* Document() const { return Document_; }
    void SetDocument(TOvelDocument* value) { Document_ = value; }

    TOnAutoSaveEvent OnAutoSaveEvent;
    TActiveChange OnActiveChange;
    TIntervalChange OnIntervalChange;

    // Copies Enabled, Interval and Confirmation. The running state, the last
    // save, the document and the handlers belong to this project.
    void Assign(const TPersitentInterfaced& source) override;

    void LoadSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode);
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode) const;

private:
    class TPlugin;

    bool Enabled_ = true;
    int32_t Interval_ = 3;
    bool Confirmation_ = true;
    bool Active_ = false;
    double LastSave_ = 0;
    TOvelDocument* Document_ = nullptr;
    std::unique_ptr<TPlugin> Plugin_;
};

}  // namespace tessarine
