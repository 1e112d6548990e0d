/*
 * Brings up a dial-up connection through the network manager, with retries, and takes it down
 * again. TOvelInternetDial holds the stored settings and feeds them to its TOvelDialer; Dial there
 * lets plug-ins act first, then runs one TOvelDialSession, whose worker thread makes the attempts
 * while the calling thread shows progress and waits. The session's texts are shared under its
 * mutex, the name of the opened entry under the dialer's, and Status_ tells other callers that a
 * dial is in progress. Handlers called from the session's Run execute on the worker thread.
 */
#include "options/dialer.h"

#include <chrono>

#include "foundation/stored_secret.h"
#include "options/option_values.h"
#include "options/options.h"
#include "settings/settings_encoding.h"
#include "foundation/log_sink.h"

namespace tessarine {
namespace {

constexpr auto kBusyPoll = std::chrono::milliseconds(100);

// A dial-up password as stored: in stored-secret form when the value is
// hexadecimal and decodes to a text ended by its zero byte; anything else
// was written by hand (or by an older version) and is used as it stands.
std::string ReadDialPassword(IOvelCustomIniFile& store, std::string_view section, std::string_view key) {
    const std::string stored = store.ReadString(section, key, "");
    // Two hexadecimal digits make one byte, so an odd length cannot be the stored form.
    if (stored.empty() || stored.size() % 2 != 0) return stored;
    for (char c : stored) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!hex) return stored;
    }
    try {
        std::string text = DecodeSecret(stored);
        // Eight digits are four bytes, so the text must have three characters plus its zero byte.
        // A shorter text means the value merely looked hexadecimal.
        if (text.size() + 1 == stored.size() / 2) return text;
    } catch (const std::exception&) {
        LogCaught("options: dialer");
    }
    return stored;
}

}  // namespace

// --------------------------------------------------------- TOvelDialSession

TOvelDialSession::TOvelDialSession(TOvelDialer& dialer, std::string entry, std::string password)
    : Dialer_(dialer), Entry_(std::move(entry)), Password_(std::move(password)) {
    Group_ = "Connecting to " + Entry_;
}

TOvelDialSession::~TOvelDialSession() {
    // Destroying a std::thread that is still joinable ends the program, so the worker is told to
    // stop and joined first.
    if (Worker_.joinable()) {
        {
            std::lock_guard lock(Mutex_);
            Cancelled_ = true;
        }
        Wake_.notify_all();
        Worker_.join();
    }
}

std::string TOvelDialSession::GroupText() const {
    std::lock_guard lock(Mutex_);
    return Group_;
}

std::string TOvelDialSession::StatusText() const {
    std::lock_guard lock(Mutex_);
    return Status_;
}

void TOvelDialSession::SetOnChange(std::function<void(TOvelDialSession&)> handler) {
    std::lock_guard lock(Mutex_);
    OnChange_ = std::move(handler);
}

void TOvelDialSession::Cancel() {
    {
        // Setting the flag under the mutex keeps the wake-up from slipping in between the worker's
        // check of the flag and its sleep.
        std::lock_guard lock(Mutex_);
        Cancelled_ = true;
    }
    Wake_.notify_all();
    // The wake-up only reaches a worker pausing between attempts; this addresses the connection
    // itself.
    Dialer_.NetworkManager().Down(Entry_);
}

// To be called once per session: assigning over a running thread would end the program.
void TOvelDialSession::Start() { Worker_ = std::thread([this] { Run(); }); }

void TOvelDialSession::Wait(IMainLoop* loop) {
    // The main thread keeps its loop turning while the worker runs, so the interface stays alive;
    // other threads go straight to the join.
    if (loop != nullptr && loop->IsMainThread()) loop->ProcessUntil([this] { return Finished_.load(); });
    // Needed even after Finished_ is set, since the worker still makes its last Changed call after
    // that.
    if (Worker_.joinable()) Worker_.join();
}

void TOvelDialSession::Changed() {
    std::function<void(TOvelDialSession&)> handler;
    {
        std::lock_guard lock(Mutex_);
        // The handler is copied and then called without the lock, because it may well read
        // StatusText or GroupText, which take the same mutex.
        handler = OnChange_;
    }
    if (handler) handler(*this);
}

void TOvelDialSession::SetTexts(std::string status, std::string group) {
    {
        std::lock_guard lock(Mutex_);
        Status_ = std::move(status);
        Group_ = std::move(group);
    }
    Changed();
}

bool TOvelDialSession::WaitOneSecond() {
    if (Dialer_.WaitSecond) {
        Dialer_.WaitSecond(*this);
        return !Cancelled_;
    }
    std::unique_lock lock(Mutex_);
    // wait_for returns the predicate's value, so true here means a full second passed without a
    // cancel. An early wake-up with the flag unset goes back to sleep.
    return !Wake_.wait_for(lock, std::chrono::seconds(1), [this] { return Cancelled_.load(); });
}

void TOvelDialSession::Run() {
    const std::string group = "Connecting to " + Entry_;
    bool connected = false;
    try {
        // Attempt 0 is the first dial and not a retry: a maximum of 2 allows three attempts.
        for (int attempt = 0; !connected && attempt <= Dialer_.MaxRetryCount() && !Cancelled_; ++attempt) {
            ++Attempts_;
            SetTexts("Dialing ...", group);
            if (Dialer_.OnAsyncEvent) Dialer_.OnAsyncEvent(Dialer_, edsDialing, 0, "Dialing ...");
            int errorCode = 0;
            std::string message;
            if (Dialer_.NetworkManager().Up(Entry_, Password_, errorCode, message)) {
                connected = true;
                // Recorded so that HangUp(false) later knows which connection was opened here.
                Dialer_.SetOpenedEntry(Entry_);
                SetTexts("Connected", group);
                if (Dialer_.OnAsyncEvent) Dialer_.OnAsyncEvent(Dialer_, edsDialConnected, 0, "Connected");
                if (Dialer_.OnConnectEvent) Dialer_.OnConnectEvent(Dialer_);
                break;
            }
            SetTexts("Error : " + message, group);
            if (Dialer_.OnAsyncEvent) Dialer_.OnAsyncEvent(Dialer_, edsDialFailed, errorCode, message);
            if (Cancelled_) break;
            bool keepTrying = true;
            if (Dialer_.OnErrorEvent) Dialer_.OnErrorEvent(Dialer_, keepTrying, attempt, errorCode, message);
            if (!keepTrying) break;
            for (int left = Dialer_.Interval(); left > 0 && !Cancelled_; --left) {
                // The status keeps the error text while the group line counts down, with an
                // interval of 10 from 10 to 1.
                SetTexts(StatusText(), group + "\n" + "Connection failed. Waiting " + std::to_string(left) +
                                           " sec before retry");
                if (!WaitOneSecond()) break;
            }
        }
    } catch (const std::exception& error) {
        // A failing handler ends the dial like a failed attempt; the worker must not die with it.
        SetTexts("Error : " + std::string(error.what()), group);
    }
    // The result is stored and the dialer released before Finished_ is set, so whoever sees
    // Finished_ finds both in place.
    Succeeded_ = connected && !Cancelled_;
    Dialer_.Status_ = edssReady;
    Finished_ = true;
    Changed();
}

// -------------------------------------------------------------- TOvelDialer

TOvelDialer::TOvelDialer(TOvelOptions& owner) : Owner_(owner) {}

bool TOvelDialer::Connected() const {
    // With no entries there is nothing to dial, so the machine counts as connected and Dial
    // returns true without starting a session.
    if (NetworkManager_.Entries().empty()) return true;
    return !NetworkManager_.ActiveConnections().empty();
}

void TOvelDialer::SetOpenedEntry(const std::string& entry) {
    std::lock_guard lock(OpenedMutex_);
    OpenedEntry_ = entry;
}

void TOvelDialer::WaitWhileBusy() {
    IMainLoop* loop = Owner_.MainLoop();
    if (loop != nullptr && loop->IsMainThread()) {
        // Blocking the main thread here would freeze the loop; it is processed instead, with the
        // condition looked at again at 100 ms intervals.
        loop->ProcessUntil([this] { return Status_ != edssBusy; }, kBusyPoll);
        return;
    }
    while (Status_ == edssBusy) std::this_thread::sleep_for(kBusyPoll);
}

bool TOvelDialer::Dial() {
    bool defaultDialer = true;
    bool connected = false;
    // Each hook may clear defaultDialer to take over the dial, and the first to report a
    // connection ends the round. If the flag is still set afterwards, the built-in steps below run
    // as well.
    for (const TOptionsPluginHooks* hooks : Owner_.Plugins().Items()) {
        if (!hooks->OnOptionsDialerDial) continue;
        hooks->OnOptionsDialerDial(Owner_, defaultDialer, connected);
        if (connected) break;
    }
    if (!defaultDialer) return connected;

    // A second caller does not dial again; it waits for the running dial and shares its outcome.
    if (Status_ == edssBusy) {
        WaitWhileBusy();
        return Connected();
    }
    if (Connected()) return true;

    std::string entry;
    std::string user;
    std::string password;
    if (OnInfoNeedEvent) OnInfoNeedEvent(*this, entry, user, password);
    // A password without a user name is not passed on.
    if (user.empty()) password.clear();

    Status_ = edssBusy;
    // Lives only as long as this call, so the Dialing handler must not keep the reference.
    TOvelDialSession session(*this, entry, password);
    session.Start();
    try {
        if (Owner_.Questions().Dialing) Owner_.Questions().Dialing(session);
    } catch (...) {
        session.Cancel();
        // No loop is passed, so no further events are processed while the exception is on its way
        // out.
        session.Wait(nullptr);
        throw;
    }
    session.Wait(Owner_.MainLoop());
    // Asks the network manager afresh instead of relying on the session's own result.
    return Connected();
}

void TOvelDialer::HangUp(bool all) {
    std::string opened;
    {
        std::lock_guard lock(OpenedMutex_);
        // Taking the name out under the lock leaves the slow Down call outside it, and a second
        // hang-up finds nothing to close.
        opened.swap(OpenedEntry_);
    }
    if (all) {
        // This includes connections that were not opened by this dialer.
        for (const std::string& name : NetworkManager_.ActiveConnections()) NetworkManager_.Down(name);
    } else if (!opened.empty()) {
        NetworkManager_.Down(opened);
    }
    Status_ = edssReady;
}

// -------------------------------------------------------- TOvelInternetDial

TOvelInternetDial::TOvelInternetDial(TOvelOptions& owner) : Dialer_(owner) {
    Dialer_.SetMaxRetryCount(RetryBrokenConnection_);
    Dialer_.SetInterval(IntervalBetweenRetries_);
    // The values are read when a dial starts, so later changes apply without setting the handler
    // again. The handlers capture this, so the object must stay at its address.
    Dialer_.OnInfoNeedEvent = [this](TOvelDialer&, std::string& connection, std::string& username,
                                     std::string& password) {
        connection = Connection_;
        username = Username_;
        password = Password_;
    };
    Dialer_.OnErrorEvent = [this](TOvelDialer&, bool& keepTrying, int retryIndex, int, const std::string&) {
        // The index counts from 0, the same bound as the session's loop: with 2, attempts 0, 1 and
        // 2 pass.
        keepTrying = RetryBrokenConnection_ >= retryIndex;
    };
}

void TOvelInternetDial::SetRetryBrokenConnection(uint8_t value) {
    RetryBrokenConnection_ = value;
    // The dialer keeps its own copy, so this value and the interval must be changed through their
    // setters.
    Dialer_.SetMaxRetryCount(value);
}

void TOvelInternetDial::SetIntervalBetweenRetries(int32_t value) {
    IntervalBetweenRetries_ = value;
    Dialer_.SetInterval(value);
}

bool TOvelInternetDial::Dial() {
    // True lets the caller carry on: with dialing switched off no connection has to be made.
    if (!Enabled_) return true;
    return Dialer_.Dial();
}

void TOvelInternetDial::HangUp() {
    if (Dialer_.Connected()) Dialer_.HangUp(true);
}

void TOvelInternetDial::LoadSettings(IOvelCustomIniFile& store, std::string_view section) {
    Enabled_ = ReadOptionFlag(store, section, "FEnabled", false);
    Connection_ = store.ReadString(section, "FConnection", "");
    Username_ = store.ReadString(section, "FUsername", "");
    Password_ = ReadDialPassword(store, section, "FPassword");
    // The setter also updates the dialer, which a plain assignment would miss. The default of 99
    // permits up to 100 attempts.
    SetRetryBrokenConnection(ReadByteSetting(store, section, "FRetryBroken", 99));
    SetIntervalBetweenRetries(store.ReadInteger(section, "FInterval", 10));
    PauseWhenNotConnected_ = ReadOptionFlag(store, section, "FPauseWhenNotConnected", false);
}

void TOvelInternetDial::SaveSettings(IOvelCustomIniFile& store, std::string_view section) const {
    WriteOptionFlag(store, section, "FEnabled", Enabled_);
    store.WriteString(section, "FConnection", Connection_);
    store.WriteString(section, "FUsername", Username_);
    // Written in the secret form that ReadDialPassword recognises on the next load, even if the
    // value was read as plain text.
    WriteSecretSetting(store, section, "FPassword", Password_);
    store.WriteInteger(section, "FRetryBroken", RetryBrokenConnection_);
    store.WriteInteger(section, "FInterval", IntervalBetweenRetries_);
    WriteOptionFlag(store, section, "FPauseWhenNotConnected", PauseWhenNotConnected_);
}

}  // namespace tessarine
