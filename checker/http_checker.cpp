#include "checker/http_checker.h"

#include <cmath>
#include <utility>

#include "engine/connection.h"
#include "engine/curl_transfer.h"
#include "engine/transfer_share.h"
#include "foundation/url_functions.h"

namespace tessarine {
namespace {

// Days since 1899-12-30 of the Unix epoch.
constexpr double kUnixEpochDays = 25569.0;

// Whole seconds since the Unix epoch of a day count (0 stays 0). Stored
// times went through the settings text, so they are compared to the second,
// the resolution of an HTTP date.
long long SecondsOf(double days) {
    if (days == 0) return 0;
    return std::llround((days - kUnixEpochDays) * 86400.0);
}

// The body of a HEAD answer is empty; anything a broken server sends is dropped.
size_t DropBody(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

THTTPChecker::THTTPChecker(TCheckSettings settings) : Settings_(std::move(settings)) {}

THTTPChecker::~THTTPChecker() = default;

bool THTTPChecker::Changed(int64_t answerLength, double answerModified, int32_t storedSize, double storedModified) {
    bool changed = SecondsOf(answerModified) != SecondsOf(storedModified);
    if (answerLength != -1) changed = answerLength != storedSize;
    return changed;
}

void THTTPChecker::SetUp(TCurlTransfer& transfer, const std::string& url) const {
    CURL* easy = transfer.Easy();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(easy, CURLOPT_FILETIME, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    // No Accept-Encoding: the length answered must be that of the plain
    // body, which is what the project stored the size of.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, nullptr);
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    // Every cookie is accepted for the request's own redirects.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, Settings_.UserAgent.empty() ? nullptr : Settings_.UserAgent.c_str());
    const long timeout = Settings_.TimeoutSeconds > 0 ? Settings_.TimeoutSeconds : kDefaultTimeoutSeconds;
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, timeout);
    // HEAD answers carry no body to time: the whole exchange gets the
    // time-out too, so that a server that never answers cannot hold a check.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, timeout);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &DropBody);
    SetUpCurlProxy(easy, Settings_.Proxy.Version != svNoSocks ? Settings_.Proxy : TOvelSocksInfo{});
}

bool THTTPChecker::Check(TUnCheckedLink& link) {
    EnsureCurlInitialized();
    TCurlTransfer transfer;
    {
        std::lock_guard lock(Mutex_);
        if (Terminated_) return false;
        Transfer_ = &transfer;
    }
    const std::string url = EncodeSpaces(link.Link().URL());
    SetUp(transfer, url);
    const CURLcode result = transfer.Perform();
    {
        std::lock_guard lock(Mutex_);
        Transfer_ = nullptr;
        if (Terminated_) return false;
    }

    long status = 0;
    curl_easy_getinfo(transfer.Easy(), CURLINFO_RESPONSE_CODE, &status);
    if (result != CURLE_OK || status >= 400 || status < 200) {
        // A failure of the request: a missing file, or anything else (no
        // answer, a refused connection, a server error, too many redirects).
        link.SetState(status == 404 ? csNotFound : csError);
        return false;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(transfer.Easy(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    curl_off_t modified = -1;
    curl_easy_getinfo(transfer.Easy(), CURLINFO_FILETIME_T, &modified);
    const double answerModified = modified > 0 ? static_cast<double>(modified) / 86400.0 + kUnixEpochDays : 0;
    const bool changed = Changed(length, answerModified, link.Link().Size(), link.Link().LastModified());
    link.SetState(changed ? csChanged : csUnchanged);
    return changed;
}

void THTTPChecker::Terminate() {
    std::lock_guard lock(Mutex_);
    Terminated_ = true;
    if (Transfer_ != nullptr) Transfer_->Interrupt();
}

}  // namespace tessarine
