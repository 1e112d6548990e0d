/*
 * Picks the first queued link whose server is below its fetch limit and past its pause, by
 * counting the running fetches per server and checking the start times that Started records.
 * PickNext changes nothing, so the caller has to report each start.
 */
#include "engine/server_pacing.h"

#include "foundation/url_functions.h"

namespace tessarine {

int TServerPacing::PickNext(const TLimits& limits, int count, const std::function<std::string(int)>& queuedURL,
                            int running, const std::function<std::string(int)>& runningURL,
                            TClock::time_point now) const {
    if (count <= 0) return -1;
    if (!limits.Active()) return 0;
    std::map<std::string, int> busy;
    if (limits.MaxPerServer > 0) {
        for (int i = 0; i < running; ++i) ++busy[ServerOf(runningURL(i))];
    }
    const auto pause = std::chrono::milliseconds(limits.PauseMs);
    // A link beyond this window is not considered, even if its server is idle.
    const int last = std::min(count, kLookAhead);
    for (int i = 0; i < last; ++i) {
        const std::string server = ServerOf(queuedURL(i));
        if (limits.MaxPerServer > 0) {
            const auto found = busy.find(server);
            if (found != busy.end() && found->second >= limits.MaxPerServer) continue;
        }
        if (limits.PauseMs > 0) {
            const auto started = LastStart_.find(server);
            // The comparison is strict: a server may be asked again exactly PauseMs after its last
            // start.
            if (started != LastStart_.end() && now - started->second < pause) continue;
        }
        return i;
    }
    return -1;
}

void TServerPacing::Started(const std::string& url, TClock::time_point now) { LastStart_[ServerOf(url)] = now; }

}  // namespace tessarine
