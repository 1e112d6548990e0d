// Dial-up networking: the dialer that brings a NetworkManager connection up
// with retries (TOvelDialer, with one TOvelDialSession per dial) and the
// dial-up settings that drive it (TOvelInternetDial, stored in
// "FInternetDialUP"). A machine without NetworkManager, or without any
// configured connection, counts as connected.
//
// Threads. Everything is called on the main thread except what a session's
// worker does: it runs the dialling attempts and raises the dialer's
// OnAsyncEvent, OnConnectEvent and OnErrorEvent and the session's OnChange
// on its own thread (a front end posts what it shows to its main thread).
// The dialer must not be destroyed while one of its dials runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/ini_files.h"
#include "foundation/main_loop.h"
#include "options/network_manager.h"

namespace tessarine {

class TOvelOptions;
class TOvelDialer;

enum TOvelDialerStatus : uint8_t { edssReady, edssBusy };

// What a session reports through OnAsyncEvent.
enum TOvelDialState : uint8_t { edsDialing, edsDialConnected, edsDialFailed };

// Texts of the "Dialing..." window.
inline constexpr const char* kDialingCaption = "Dialing...";
inline constexpr const char* kDialingHeader = "Connecting to internet ....";
inline constexpr const char* kDialingDescription = "Tessarine is dialing selected internet connection";
inline constexpr const char* kDialingCancel = "&Cancel";

// One dial: a worker that makes up to MaxRetryCount + 1 attempts, counting
// down Interval seconds after each failure, until connected or cancelled.
class TOvelDialSession {
public:
    TOvelDialSession(TOvelDialer& dialer, std::string entry, std::string password);
    ~TOvelDialSession();  // waits for the worker
    TOvelDialSession(const TOvelDialSession&) = delete;
    TOvelDialSession& operator=(const TOvelDialSession&) = delete;

    const std::string& Entry() const { return Entry_; }
    // "Connecting to " + entry, during a countdown followed by a line break and
    // "Connection failed. Waiting N sec before retry".
    std::string GroupText() const;
    // "Dialing ..." while dialling, "Error : " + message after a failure.
    std::string StatusText() const;
    bool Finished() const { return Finished_; }
    // Ended connected and not cancelled (the window's OK).
    bool Succeeded() const { return Succeeded_; }
    int Attempts() const { return Attempts_; }

    // Main thread: marks the session cancelled, ends a countdown at once and
    // hangs up this dialer's connection.
    void Cancel();

    // Raised on the worker thread after every change of the texts and when
    // the session finishes. Set it at any time; it is read under a lock.
    void SetOnChange(std::function<void(TOvelDialSession& sender)> handler);

private:
    friend class TOvelDialer;
    void Start();
    // Main thread: returns when the worker has finished, keeping `loop`
    // running meanwhile when called on its thread.
    void Wait(IMainLoop* loop);
    void Run();
    void SetTexts(std::string status, std::string group);
    bool WaitOneSecond();
    void Changed();

    TOvelDialer& Dialer_;
    const std::string Entry_;
    const std::string Password_;
    mutable std::mutex Mutex_;
    std::condition_variable Wake_;
    std::string Status_;
    std::string Group_;
    std::function<void(TOvelDialSession&)> OnChange_;
    std::atomic<bool> Cancelled_{false};
    std::atomic<bool> Finished_{false};
    std::atomic<bool> Succeeded_{false};
    std::atomic<int> Attempts_{0};
    std::thread Worker_;
};

class TOvelDialer {
public:
    using TAsyncEvent =
        std::function<void(TOvelDialer& sender, TOvelDialState state, int error, const std::string& message)>;
    using TConnectEvent = std::function<void(TOvelDialer& sender)>;
    using TErrorEvent = std::function<void(TOvelDialer& sender, bool& keepTrying, int retryIndex, int errorCode,
                                           const std::string& errorMessage)>;
    using TInfoNeedEvent = std::function<void(TOvelDialer& sender, std::string& connection, std::string& username,
                                              std::string& password)>;

    // `owner` outlives the dialer; its plug-ins, questions and main loop are used.
    explicit TOvelDialer(TOvelOptions& owner);
    TOvelDialer(const TOvelDialer&) = delete;
    TOvelDialer& operator=(const TOvelDialer&) = delete;

    TNetworkManager& NetworkManager() { return NetworkManager_; }

    // The configured connections, read again on every call.
    std::vector<std::string> Entries() const { return NetworkManager_.Entries(); }
    TOvelDialerStatus Status() const { return Status_; }
    // True without entries; otherwise when at least one connection is active.
    bool Connected() const;
    // Seconds of the countdown after a failed attempt.
    int32_t Interval() const { return Interval_; }
    void SetInterval(int32_t value) { Interval_ = value; }
    // Retries after the first attempt.
    uint8_t MaxRetryCount() const { return MaxRetryCount_; }
    void SetMaxRetryCount(uint8_t value) { MaxRetryCount_ = value; }

    // Connects: plug-ins that handle the dial event may take over; a busy
    // dialer is waited for; an already connected machine answers true at
    // once; otherwise a session dials the entry OnInfoNeedEvent names (its
    // password only when it names a user) while the front end shows it.
    // Answers Connected() afterwards.
    bool Dial();
    // `all`: every active connection goes down; otherwise only the one this
    // dialer brought up. Waits until they are gone; the dialer is then ready.
    void HangUp(bool all);

    // Tests: replaces the one-second wait of the retry countdown (called on
    // the session's worker, after the countdown text is set).
    std::function<void(TOvelDialSession& session)> WaitSecond;

    TAsyncEvent OnAsyncEvent;
    TConnectEvent OnConnectEvent;
    TErrorEvent OnErrorEvent;
    TInfoNeedEvent OnInfoNeedEvent;

private:
    friend class TOvelDialSession;
    void WaitWhileBusy();
    void SetOpenedEntry(const std::string& entry);

    TOvelOptions& Owner_;
    TNetworkManager NetworkManager_;
    std::atomic<TOvelDialerStatus> Status_{edssReady};
    std::atomic<int32_t> Interval_{10};
    std::atomic<uint8_t> MaxRetryCount_{99};
    std::mutex OpenedMutex_;
    std::string OpenedEntry_;
};

// The dial-up settings and the dialer they drive.
class TOvelInternetDial {
public:
    explicit TOvelInternetDial(TOvelOptions& owner);
    TOvelInternetDial(const TOvelInternetDial&) = delete;
    TOvelInternetDial& operator=(const TOvelInternetDial&) = delete;

    TOvelDialer& Dialer() { return Dialer_; }

    bool Enabled() const { return Enabled_; }
    void SetEnabled(bool value) { Enabled_ = value; }
    // The connection (entry) to dial.
    const std::string& Connection() const { return Connection_; }
    void SetConnection(std::string value) { Connection_ = std::move(value); }
    const std::string& Username() const { return Username_; }
    void SetUsername(std::string value) { Username_ = std::move(value); }
    // In the clear; stored in stored-secret form.
    const std::string& Password() const { return Password_; }
    void SetPassword(std::string value) { Password_ = std::move(value); }
    // Also the dialer's MaxRetryCount.
    uint8_t RetryBrokenConnection() const { return RetryBrokenConnection_; }
    void SetRetryBrokenConnection(uint8_t value);
    // Seconds; also the dialer's Interval.
    int32_t IntervalBetweenRetries() const { return IntervalBetweenRetries_; }
    void SetIntervalBetweenRetries(int32_t value);
    // The engine pauses its downloads instead of failing them while not connected.
    bool PauseWhenNotConnected() const { return PauseWhenNotConnected_; }
    void SetPauseWhenNotConnected(bool value) { PauseWhenNotConnected_ = value; }

    bool Connected() const { return Dialer_.Connected(); }
    // Connected at once when not enabled; otherwise the dialer's answer.
    bool Dial();
    // Hangs up every connection when connected.
    void HangUp();

    // A stored password that is not in stored-secret form is taken as it is.
    void LoadSettings(IOvelCustomIniFile& store, std::string_view section);
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section) const;

private:
    TOvelDialer Dialer_;
    bool Enabled_ = false;
    std::string Connection_;
    std::string Username_;
    std::string Password_;
    uint8_t RetryBrokenConnection_ = 99;
    int32_t IntervalBetweenRetries_ = 10;
    bool PauseWhenNotConnected_ = false;
};

}  // namespace tessarine
