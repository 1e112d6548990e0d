/*
 * Answers the engine's connection questions from a briefly cached dial-up state, and turns a
 * finished download into a disconnect request followed by an exit request.
 */
#include "options/download_binding.h"

namespace tessarine {

void TOptionsDownloadBinding::DownloadFinished(TOvelDownload&) {
    Options_.InternetDisconnect().Disconnect(true);
    Options_.InternetDisconnect().Exit(true);
}

bool TOptionsDownloadBinding::Connected() {
    const auto now = std::chrono::steady_clock::now();
    if (!CacheValid_ || now - CachedAt_ >= kConnectedCacheTime) {
        CachedConnected_ = Options_.InternetDialUp().Connected();
        CachedAt_ = now;
        CacheValid_ = true;
    }
    return CachedConnected_;
}

void TOptionsDownloadBinding::Connect() {
    CachedConnected_ = Options_.InternetDialUp().Dial();
    // Reading the clock after Dial returns keeps the dialling time from ageing its answer.
    CachedAt_ = std::chrono::steady_clock::now();
    CacheValid_ = true;
}

}  // namespace tessarine
