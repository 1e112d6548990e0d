// Letting go of the network and of the program: hang up, or quit (saving the
// projects for recovery and perhaps switching the computer off), when all
// downloads are complete or at a time of day. Stored in
// "FInternetDisconnect", with the projects saved for recovery in "FAutoSaved".
//
// The requests ask the main window through the options' events (downloads
// in progress, open projects, closing them) and the user through the
// options' countdown question. A one-minute clock on the main loop makes the
// time-of-day requests; it runs from construction to destruction.
//
// Owned by the options; main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/ini_files.h"
#include "foundation/main_loop.h"
#include "foundation/regional_settings.h"
#include "options/auto_saved_docs.h"
#include "options/countdown.h"

namespace tessarine {

class TOvelOptions;

// Result codes of the requests.
using TOptionsResult = int32_t;
constexpr TOptionsResult kOptionsOk = 0;
constexpr TOptionsResult kOptionsFailed = static_cast<TOptionsResult>(0x80004005u);

inline constexpr const char* kDisconnectTitle = "Closing internet conections";
inline constexpr const char* kDisconnectText =
    "Tessarine is about to all active internet connections based on your \"Options - Disconnect and Exit\" "
    "settings.";
inline constexpr const char* kExitTitle = "Shutting down";
inline constexpr const char* kExitText =
    "Tessarine is about to shutdown  based on your \"Options - Disconnect and Exit\" settings.";


// Switches the computer off ("systemctl poweroff"); a refusal is ignored.
void PowerOffSystem();

class TOvelInternetDisconnect {
public:
    static constexpr std::chrono::milliseconds kClockInterval{60000};

    // `owner` outlives this object; with a main loop the clock starts now.
    explicit TOvelInternetDisconnect(TOvelOptions& owner);
    ~TOvelInternetDisconnect();
    TOvelInternetDisconnect(const TOvelInternetDisconnect&) = delete;
    TOvelInternetDisconnect& operator=(const TOvelInternetDisconnect&) = delete;

    bool DisconnectWhenDownloadsComplete() const { return DisconnectWhenDownloadsComplete_; }
    void SetDisconnectWhenDownloadsComplete(bool value) { DisconnectWhenDownloadsComplete_ = value; }
    bool DisconnectAt() const { return DisconnectAt_; }
    void SetDisconnectAt(bool value) { DisconnectAt_ = value; }
    // Days since 1899-12-30; only the hour and minute count.
    double DisconnectAtTime() const { return DisconnectAtTime_; }
    void SetDisconnectAtTime(double value) { DisconnectAtTime_ = value; }
    bool ExitWhenDownloadsComplete() const { return ExitWhenDownloadsComplete_; }
    void SetExitWhenDownloadsComplete(bool value) { ExitWhenDownloadsComplete_ = value; }
    bool ExitAt() const { return ExitAt_; }
    void SetExitAt(bool value) { ExitAt_ = value; }
    double ExitAtTime() const { return ExitAtTime_; }
    void SetExitAtTime(double value) { ExitAtTime_ = value; }
    bool SaveDownloadsBeforeExit() const { return SaveDownloadsBeforeExit_; }
    void SetSaveDownloadsBeforeExit(bool value) { SaveDownloadsBeforeExit_ = value; }
    bool ShutDownOnExit() const { return ShutDownOnExit_; }
    void SetShutDownOnExit(bool value) { ShutDownOnExit_ = value; }
    // The projects saved for recovery by the last automatic exit.
    TAutoSavedDocs& AutoSaved() { return AutoSaved_; }

    // Hang up when connected, after the countdown; with `downloadsComplete`
    // only when DisconnectWhenDownloadsComplete is on and no download is
    // still running. Plug-ins are told first. Errors come back as kOptionsFailed.
    TOptionsResult Disconnect(bool downloadsComplete);
    // Quit (and with ShutDownOnExit switch the computer off) after the
    // countdown; with `downloadsComplete` only when ExitWhenDownloadsComplete
    // is on and no download is still running. Plug-ins are told first.
    TOptionsResult Exit(bool downloadsComplete);

    // The clock's tick: a request without "downloads complete" for DisconnectAt
    // and ExitAt when the current hour and minute are theirs, at most once per
    // minute each. The main loop calls it every minute.
    void Tick();

    // Hands every remembered project to the options' OnDocNeedToOpen, in
    // order, emptying the list.
    void ReopenAutoSaved();

    // Tests replace these. The local time now (days since 1899-12-30).
    std::function<double()> Clock = NowAsDays;
    // Switches the computer off; runs "systemctl poweroff" unless replaced.
    std::function<void()> ShutDownSystem = PowerOffSystem;
    // Ends the program when the options' OnShutDown has no handler.
    std::function<void()> TerminateApplication;

    void LoadSettings(IOvelCustomIniFile& store, std::string_view section, std::string_view autoSavedSection);
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section, std::string_view autoSavedSection) const;

private:
    bool DownloadsInProgress() const;
    int DocCount() const;
    void StopDownloads();
    bool AskCountdown(TCountdownKind kind);
    void CloseProjects();

    TOvelOptions& Owner_;
    IMainLoop::TimerId Timer_ = 0;
    bool InRequest_ = false;
    int64_t LastDisconnectMinute_ = -1;
    int64_t LastExitMinute_ = -1;

    bool DisconnectWhenDownloadsComplete_ = false;
    bool DisconnectAt_ = false;
    double DisconnectAtTime_;
    bool ExitWhenDownloadsComplete_ = false;
    bool ExitAt_ = false;
    double ExitAtTime_;
    bool SaveDownloadsBeforeExit_ = false;
    bool ShutDownOnExit_ = false;
    TAutoSavedDocs AutoSaved_;
};

}  // namespace tessarine
