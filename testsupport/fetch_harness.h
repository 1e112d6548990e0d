// A fetch page wired to a record of everything it reports, for the tests of
// the HTTP and FTP connections and of the page: statuses, errors, redirects,
// size questions, cookies, progress, the outcome and the content handed on.
//
// Thread safety: the events fill the record under a lock on the worker
// threads; the test thread reads copies through Record().
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/fetch_page.h"
#include "engine/transfer_share.h"

namespace tessarine::testing {

// Larger streams are only measured, not copied into the record.
constexpr uint64_t kLargestRecordedStream = uint64_t{16} << 20;

struct TFetchRecord {
    bool Finished = false;  // OnPageDone or OnError came
    bool PageDone = false;  // OnPageDone came
    TOvelPageState State = epsNone;
    std::string Stream;  // what OnPageDone handed on, up to kLargestRecordedStream
    uint64_t StreamSize = 0;
    bool StreamInFile = false;  // it was handed on in a file
    std::string ContentType;
    int32_t Size = 0;
    double LastModified = 0;
    std::vector<std::pair<TOvelConnectionStatus, std::string>> Statuses;
    std::vector<std::string> Errors;
    std::vector<int> ErrorCodes;
    std::vector<std::string> Redirects;
    std::vector<TOvelCookie> Cookies;
    std::vector<TOvelSizeCheck> SizeChecks;
    std::vector<std::string> AnalyzedLinks;  // URLs of the links the analysis found
    int WorkEvents = 0;
    int Authorizations = 0;
    int Aborts = 0;  // OnAborted of a connection

    int CountStatus(TOvelConnectionStatus status) const;
    bool HasStatus(TOvelConnectionStatus status, const std::string& text) const;
};

class TFetchHarness {
public:
    explicit TFetchHarness(std::shared_ptr<TOvelTransferShare> share = std::make_shared<TOvelTransferShare>());
    ~TFetchHarness();

    TOvelPage& Page() { return *Page_; }
    const std::shared_ptr<TOvelTransferShare>& Share() const { return Share_; }

    // Applied to both connections by Start.
    int Retries = 0;
    std::chrono::milliseconds RetryPause{10};
    int32_t TimeoutSeconds = 20;
    int32_t DeadlineSeconds = 0;  // none
    // The engine's answer to a size question (default: accept).
    std::function<void(TOvelSizeCheck& check)> SizeAnswer;
    // The login lookup: fill the authentication and set handled.
    std::function<void(TOvelAuthentication& authentication, bool& handled)> Login;

    // Starts the fetch of `url` as a link found on `page` (default: the URL
    // itself, as for a start URL) with the connection of its scheme.
    void Start(const std::string& url, const std::string& page = {});
    void StartLink(const TOvelLink& link);
    // Waits for OnPageDone or OnError; false on time-out.
    bool WaitFinished(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    TFetchRecord Record() const;
    void Abort() { Page_->Abort(); }

private:
    void Wire();
    void Finish(const std::function<void(TFetchRecord&)>& change);

    std::shared_ptr<TOvelTransferShare> Share_;
    std::unique_ptr<TOvelPage> Page_;
    mutable std::mutex Mutex_;
    std::condition_variable Changed_;
    TFetchRecord Record_;
};

}  // namespace tessarine::testing
