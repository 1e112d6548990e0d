// Test support for the options tests: a private home and configuration
// folder (so no test touches the real ones), no proxy variables, the
// default stored-secret key, and a small fake main loop whose timers the
// test fires itself.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "foundation/main_loop.h"
#include "foundation/stored_secret.h"
#include "testsupport/test_util.h"

namespace tessarine::testing {

class TOptionsTestEnvironment {
public:
    TOptionsTestEnvironment() {
        Set("HOME", Home_.Path().string());
        Set("XDG_CONFIG_HOME", (Home_.Path() / "config").string());
        Set("http_proxy", std::nullopt);
        Set("HTTP_PROXY", std::nullopt);
        Set("TESSARINE_SHARE_DIR", std::nullopt);
        SetStoredSecretKey("Q8T3WV");
    }
    ~TOptionsTestEnvironment() {
        for (const auto& [name, value] : Saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        SetStoredSecretKey("Q8T3WV");
    }
    TOptionsTestEnvironment(const TOptionsTestEnvironment&) = delete;
    TOptionsTestEnvironment& operator=(const TOptionsTestEnvironment&) = delete;

    // Sets (or with nullopt removes) a variable; restored at the end.
    void Set(const std::string& name, const std::optional<std::string>& value) {
        if (!Saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            Saved_[name] = old == nullptr ? std::nullopt : std::optional<std::string>(old);
        }
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }

    const std::filesystem::path& Home() const { return Home_.Path(); }
    std::string ConfigFolder() const { return (Home_.Path() / "config" / "tessarine").string(); }

private:
    TTempDir Home_;
    std::map<std::string, std::optional<std::string>> Saved_;
};

// A main loop that only records timers; the test fires them.
class TFakeMainLoop final : public IMainLoop {
public:
    void Post(Task task) override { task(); }
    TimerId StartTimer(std::chrono::milliseconds interval, Task tick) override {
        Timers[++Next] = {interval, std::move(tick)};
        return Next;
    }
    void StopTimer(TimerId id) override { Timers.erase(id); }
    bool IsMainThread() const override { return true; }
    void ProcessUntil(const std::function<bool()>& done, std::chrono::milliseconds) override {
        while (!done()) std::this_thread::yield();
    }

    struct TTimer {
        std::chrono::milliseconds Interval;
        Task Tick;
    };
    std::map<TimerId, TTimer> Timers;
    TimerId Next = 0;
};

}  // namespace tessarine::testing
