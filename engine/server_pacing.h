// Politeness towards each server of a crawl: at most a number of fetches
// from one server at a time, and a pause between the starts of two fetches
// from one server. The engine asks which queued link may start next; a link
// whose server is busy or was asked too recently waits in the queue while
// links of other servers behind it go ahead.
//
// Main thread only (the engine's dispatch).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace tessarine {

class TServerPacing {
public:
    using TClock = std::chrono::steady_clock;

    // How far into the queue a dispatch looks for a link whose server may
    // take another fetch. The queue of a crawl of one server holds
    // thousands of its links; looking at all of them on every dispatch
    // would cost more than the fetches.
    static constexpr int kLookAhead = 64;

    struct TLimits {
        int32_t MaxPerServer = 0;  // 0: no limit
        int32_t PauseMs = 0;       // 0: no pause
        bool Active() const { return MaxPerServer > 0 || PauseMs > 0; }
    };

    // The position of the first of `count` queued links (their URLs from
    // `queuedURL`, at most kLookAhead of them) that may start now, given
    // the URLs of the fetches running (`runningURL`, `running` of them);
    // -1 when none may. Without active limits: 0 when `count` > 0.
    int PickNext(const TLimits& limits, int count, const std::function<std::string(int)>& queuedURL, int running,
                 const std::function<std::string(int)>& runningURL, TClock::time_point now) const;

    // A fetch from the server of `url` starts now.
    void Started(const std::string& url, TClock::time_point now);

private:
    std::map<std::string, TClock::time_point> LastStart_;
};

}  // namespace tessarine
