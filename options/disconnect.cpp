/*
 * Carries out requests to hang up or to quit, made by a caller or by a main-loop timer that
 * compares the clock with two set times. Both requests take the same path: plug-ins are told, the
 * conditions are checked, the user is asked through a countdown, running downloads are stopped,
 * and then the action follows. They share the InRequest_ flag, so a request that arrives while
 * another is under way returns kOptionsOk without doing anything.
 */
#include "options/disconnect.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "foundation/regional_settings.h"
#include "foundation/run_program.h"
#include "options/option_values.h"
#include "options/options.h"
#include "foundation/log_sink.h"

namespace tessarine {
namespace {

// Minutes since 1899-12-30 of a date-time, and its hour and minute of the day.
int64_t MinuteNumber(double days) { return static_cast<int64_t>(std::floor(days * 1440.0 + 1e-7)); }

// Date and seconds are ignored, so 22:30:05 today matches 22:30:00 stored on another day. A value
// that cannot be decoded matches nothing.
bool SameHourAndMinute(double a, double b) {
    TDateTimeParts pa;
    TDateTimeParts pb;
    if (!DecodeDateTime(a, pa) || !DecodeDateTime(b, pb)) return false;
    return pa.Hour == pb.Hour && pa.Minute == pb.Minute;
}

}  // namespace

void PowerOffSystem() {
    try {
        RunAndWait("systemctl", {"poweroff"});
    } catch (const std::exception&) {
        LogCaught("options: shut-down");
        // A refused shut-down leaves the program to end as it would without one.
    }
}

TOvelInternetDisconnect::TOvelInternetDisconnect(TOvelOptions& owner) : Owner_(owner) {
    DisconnectAtTime_ = ExitAtTime_ = Clock();
    TerminateApplication = [] { std::exit(EXIT_SUCCESS); };
    // The callback captures this, so the destructor has to stop the timer. Without a main loop
    // Timer_ stays 0, which the destructor takes as nothing to stop.
    if (IMainLoop* loop = Owner_.MainLoop()) Timer_ = loop->StartTimer(kClockInterval, [this] { Tick(); });
}

TOvelInternetDisconnect::~TOvelInternetDisconnect() {
    if (IMainLoop* loop = Owner_.MainLoop(); loop != nullptr && Timer_ != 0) loop->StopTimer(Timer_);
}

bool TOvelInternetDisconnect::DownloadsInProgress() const {
    bool inProgress = false;
    if (Owner_.OnAskIfDownloads) Owner_.OnAskIfDownloads(Owner_, inProgress);
    return inProgress;
}

int TOvelInternetDisconnect::DocCount() const {
    int count = 0;
    if (Owner_.OnDocCount) Owner_.OnDocCount(Owner_, count);
    return count;
}

void TOvelInternetDisconnect::StopDownloads() {
    Owner_.Plugins().ForEach(&TOptionsPluginHooks::OnOptionsDisconnectStopDownloads,
                             [&](const auto& handler) { handler(Owner_, true); });
    if (Owner_.OnStopDownloads) Owner_.OnStopDownloads(Owner_);
}

bool TOvelInternetDisconnect::AskCountdown(TCountdownKind kind) {
    const auto& ask = Owner_.Questions().Countdown;
    // Without a question handler the request goes ahead unasked.
    if (!ask) return true;
    TCountdownRequest request;
    request.Kind = kind;
    request.Title = kind == ckDisconnect ? kDisconnectTitle : kExitTitle;
    request.Text = kind == ckDisconnect ? kDisconnectText : kExitText;
    TOvelCountdown countdown;
    return ask(request, countdown);
}

TOptionsResult TOvelInternetDisconnect::Disconnect(bool downloadsComplete) {
    // A request made while the countdown of another one is shown is part of it.
    if (InRequest_) return kOptionsOk;
    InRequest_ = true;
    TOptionsResult result = kOptionsOk;
    try {
        Owner_.Plugins().ForEach(&TOptionsPluginHooks::OnOptionsDisconnectDisconnect,
                                 [&](const auto& handler) { handler(Owner_, true); });
        TOvelDialer& dialer = Owner_.InternetDialUp().Dialer();
        // With downloadsComplete false, running downloads do not hold the request back. With it
        // true, the option must be on and no download running: option on with one download running
        // gives !(true && (false || true)), so nothing is hung up.
        const bool wanted =
            dialer.Connected() && !(downloadsComplete && (!DisconnectWhenDownloadsComplete_ || DownloadsInProgress()));
        if (wanted && AskCountdown(ckDisconnect)) {
            // Asked again because downloads may have started or ended while the countdown was
            // shown.
            if (DownloadsInProgress()) StopDownloads();
            dialer.HangUp(true);
        }
    } catch (...) {
        result = kOptionsFailed;
    }
    InRequest_ = false;
    return result;
}

void TOvelInternetDisconnect::CloseProjects() {
    if (!Owner_.OnDocNeedToClose) return;
    int count = DocCount();
    // Each round asks for index 0 and goes on only if the count fell: three projects give 3, 2, 1,
    // 0, while one that stays open leaves 3 >= 3 and ends the loop. Exit carries on in both cases.
    while (count > 0) {
        IInterface* project = nullptr;
        if (Owner_.OnDocInfoNeeded) Owner_.OnDocInfoNeeded(Owner_, 0, project);
        Owner_.OnDocNeedToClose(Owner_, project);
        const int left = DocCount();
        if (left >= count) return;  // the close failed (or was refused)
        count = left;
    }
}

TOptionsResult TOvelInternetDisconnect::Exit(bool downloadsComplete) {
    if (InRequest_) return kOptionsOk;
    InRequest_ = true;
    TOptionsResult result = kOptionsOk;
    try {
        Owner_.Plugins().ForEach(&TOptionsPluginHooks::OnOptionsDisconnectShutDown,
                                 [&](const auto& handler) { handler(Owner_, true); });
        const bool wanted = !(downloadsComplete && (!ExitWhenDownloadsComplete_ || DownloadsInProgress()));
        if (wanted && AskCountdown(ckExit)) {
            if (DownloadsInProgress()) StopDownloads();
            if (SaveDownloadsBeforeExit_) {
                // Emptied first so that the list holds only what this exit saves. A failed save
                // changes the result code but does not stop the exit.
                AutoSaved_.Clear();
                if (Owner_.OnAutoSave) Owner_.OnAutoSave(Owner_, AutoSaved_);
                // The list must reach the disk before the computer goes off.
                if (Owner_.SaveOptions() != kOptionsOk) result = kOptionsFailed;
            }
            CloseProjects();
            // Has to come before the program ends, since the default TerminateApplication calls
            // std::exit and does not return.
            if (ShutDownOnExit_ && ShutDownSystem) ShutDownSystem();
            // Cleared before the handler runs, so that a request made from inside it is not
            // ignored.
            InRequest_ = false;
            if (Owner_.OnShutDown) {
                Owner_.OnShutDown(Owner_);
            } else if (TerminateApplication) {
                TerminateApplication();
            }
        }
    } catch (...) {
        result = kOptionsFailed;
    }
    InRequest_ = false;
    return result;
}

void TOvelInternetDisconnect::Tick() {
    const double now = Clock();
    const int64_t minute = MinuteNumber(now);
    // The minute number includes the date: a second tick within 22:30 has the same number and is
    // skipped, while 22:30 tomorrow is 1440 higher and fires again. It is stored before the
    // request, so a refused countdown does not come back in the same minute.
    if (DisconnectAt_ && minute != LastDisconnectMinute_ && SameHourAndMinute(now, DisconnectAtTime_)) {
        LastDisconnectMinute_ = minute;
        Disconnect(false);
    }
    if (ExitAt_ && minute != LastExitMinute_ && SameHourAndMinute(now, ExitAtTime_)) {
        LastExitMinute_ = minute;
        Exit(false);
    }
}

void TOvelInternetDisconnect::ReopenAutoSaved() {
    while (AutoSaved_.Count() > 0) {
        const std::string file = AutoSaved_.Get(0);
        // Deleted before the event, so the loop ends even without a handler, and a handler that
        // throws leaves only the files not yet tried.
        AutoSaved_.Delete(0);
        if (Owner_.OnDocNeedToOpen) Owner_.OnDocNeedToOpen(Owner_, file);
    }
}

void TOvelInternetDisconnect::LoadSettings(IOvelCustomIniFile& store, std::string_view section,
                                           std::string_view autoSavedSection) {
    // One clock reading is the default for both times, so missing keys give equal values.
    const double now = Clock();
    DisconnectWhenDownloadsComplete_ = ReadOptionFlag(store, section, "FDisconnectWhenDownloadsComplete", false);
    DisconnectAt_ = ReadOptionFlag(store, section, "FDisconnectAt", false);
    DisconnectAtTime_ = store.ReadDateTime(section, "FDisconnectAtTime", now);
    ExitWhenDownloadsComplete_ = ReadOptionFlag(store, section, "FExitWhenDownloadsComplete", false);
    ExitAt_ = ReadOptionFlag(store, section, "FExitAt", false);
    ExitAtTime_ = store.ReadDateTime(section, "FExitAtTime", now);
    SaveDownloadsBeforeExit_ = ReadOptionFlag(store, section, "FSaveDownloadsBeforeExit", false);
    ShutDownOnExit_ = ReadOptionFlag(store, section, "FShutDownOnExit", false);
    AutoSaved_.LoadSettings(store, autoSavedSection);
}

void TOvelInternetDisconnect::SaveSettings(IOvelCustomIniFile& store, std::string_view section,
                                           std::string_view autoSavedSection) const {
    WriteOptionFlag(store, section, "FDisconnectWhenDownloadsComplete", DisconnectWhenDownloadsComplete_);
    WriteOptionFlag(store, section, "FDisconnectAt", DisconnectAt_);
    store.WriteDateTime(section, "FDisconnectAtTime", DisconnectAtTime_);
    WriteOptionFlag(store, section, "FExitWhenDownloadsComplete", ExitWhenDownloadsComplete_);
    WriteOptionFlag(store, section, "FExitAt", ExitAt_);
    store.WriteDateTime(section, "FExitAtTime", ExitAtTime_);
    WriteOptionFlag(store, section, "FSaveDownloadsBeforeExit", SaveDownloadsBeforeExit_);
    WriteOptionFlag(store, section, "FShutDownOnExit", ShutDownOnExit_);
    AutoSaved_.SaveSettings(store, autoSavedSection);
}

}  // namespace tessarine
