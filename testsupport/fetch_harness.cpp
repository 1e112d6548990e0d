/*
 * Turns the callbacks of a fetch page and its two connections into one record a test can wait for.
 * Wire installs the callbacks once; StartLink then clears the record, prepares the page and starts
 * the connection. Mutex_ guards Record_, and OnPageDone and OnError go through Finish, which wakes
 * WaitFinished.
 */
#include "testsupport/fetch_harness.h"

#include "foundation/url_functions.h"

namespace tessarine::testing {

int TFetchRecord::CountStatus(TOvelConnectionStatus status) const {
    int count = 0;
    for (const auto& [code, text] : Statuses) count += code == status ? 1 : 0;
    return count;
}

// Both parts must match within one entry, and the text must match exactly.
bool TFetchRecord::HasStatus(TOvelConnectionStatus status, const std::string& text) const {
    for (const auto& [code, said] : Statuses) {
        if (code == status && said == text) return true;
    }
    return false;
}

// Share_ is declared before Page_, so it already holds the moved pointer when the page is built
// from it.
TFetchHarness::TFetchHarness(std::shared_ptr<TOvelTransferShare> share)
    : Share_(std::move(share)), Page_(std::make_unique<TOvelPage>(Share_)) {
    Wire();
}

// Members die in reverse order of declaration, which would destroy the mutex and the record before
// Page_. Resetting the page first keeps them alive for callbacks made while it goes down.
TFetchHarness::~TFetchHarness() { Page_.reset(); }

// The outcome and Finished change under one lock, so a woken test never sees Finished without the
// values that belong to it.
void TFetchHarness::Finish(const std::function<void(TFetchRecord&)>& change) {
    {
        std::lock_guard lock(Mutex_);
        change(Record_);
        Record_.Finished = true;
    }
    Changed_.notify_all();
}

void TFetchHarness::Wire() {
    TOvelPage& page = *Page_;
    page.OnPageDone = [this](TOvelPage& done, TBodyBuffer& stream, TOvelLink& link) {
        // The stream is read before Finish takes the lock. A stream of exactly 16 MiB is still
        // copied; one byte more leaves Stream empty while StreamSize tells the real size.
        std::string bytes = stream.Size() <= kLargestRecordedStream ? stream.ReadAll() : std::string();
        Finish([&](TFetchRecord& record) {
            record.PageDone = true;
            record.State = done.PageState();
            record.Stream = std::move(bytes);
            record.StreamSize = stream.Size();
            record.StreamInFile = stream.InFile();
            record.ContentType = link.ContentType();
            record.Size = link.Size();
            record.LastModified = link.LastModified();
        });
    };
    page.Content().OnAnalyzed = [this](TOvelLevelLinks& links) {
        std::lock_guard lock(Mutex_);
        for (int i = 0; i < links.Count(); ++i) Record_.AnalyzedLinks.push_back(links.Get(i)->URL());
    };
    auto wire = [this](TOvelConnection& connection) {
        connection.OnStatus = [this](TOvelPage&, TOvelConnectionStatus status, TOvelLink&, const std::string& text) {
            std::lock_guard lock(Mutex_);
            Record_.Statuses.emplace_back(status, text);
        };
        connection.OnError = [this](TOvelPage& failed, int code, TOvelLink&, const std::string& message) {
            Finish([&](TFetchRecord& record) {
                record.State = failed.PageState();
                record.Errors.push_back(message);
                record.ErrorCodes.push_back(code);
            });
        };
        connection.CheckSize = [this](TOvelSizeCheck& check, TOvelLink&) {
            // SizeAnswer runs before the lock is taken, so it may call Record() without deadlock,
            // and the stored check includes its answer.
            if (SizeAnswer) SizeAnswer(check);
            std::lock_guard lock(Mutex_);
            Record_.SizeChecks.push_back(check);
        };
        connection.OnWork = [this](TOvelPage&, TOvelWorkMode, TOvelLink&, std::unique_ptr<TOvelConnectionInfo>) {
            std::lock_guard lock(Mutex_);
            ++Record_.WorkEvents;
        };
        connection.OnAuthorization = [this](TOvelLink&, TOvelAuthentication& authentication, const std::string&,
                                            bool& handled) {
            {
                std::lock_guard lock(Mutex_);
                ++Record_.Authorizations;
            }
            // Login also runs outside the lock, which is why the counter has a block of its own.
            if (Login) Login(authentication, handled);
        };
        // An abort is only counted; this callback does not set Finished, so by itself it does not
        // end WaitFinished.
        connection.OnAborted = [this](TOvelConnection&, TOvelLink&) {
            std::lock_guard lock(Mutex_);
            ++Record_.Aborts;
        };
    };
    wire(page.HTTP());
    wire(page.FTP());
    page.HTTP().OnRedirect = [this](TOvelPage&, const std::string& destination, TOvelLink&) {
        std::lock_guard lock(Mutex_);
        Record_.Redirects.push_back(destination);
    };
    page.HTTP().OnNewCookie = [this](TOvelHTTPConnection&, const TOvelCookie& cookie) {
        std::lock_guard lock(Mutex_);
        Record_.Cookies.push_back(cookie);
    };
}

// The link is built from `page`, or from `url` when that is empty, and `url` always becomes its
// raw link.
void TFetchHarness::Start(const std::string& url, const std::string& page) {
    TOvelLink link(page.empty() ? url : page);
    link.SetRawLink(url);
    StartLink(link);
}

// The record is cleared before the page starts, so no event of the new fetch is wiped. The retry
// and time limits are set before the connection's Start, so they are in place when the fetch
// begins.
void TFetchHarness::StartLink(const TOvelLink& link) {
    {
        std::lock_guard lock(Mutex_);
        Record_ = {};
    }
    Page_->Start(link);
    // The casts give the list one element type, as the two connections have different classes.
    for (TOvelConnection* connection : {static_cast<TOvelConnection*>(&Page_->HTTP()),
                                        static_cast<TOvelConnection*>(&Page_->FTP())}) {
        connection->SetMaxRetries(Retries);
        connection->SetRetryPause(RetryPause);
        connection->SetTimeout(TimeoutSeconds);
        connection->SetDeadline(DeadlineSeconds);
    }
    Page_->Connection().Start();
}

bool TFetchHarness::WaitFinished(std::chrono::milliseconds timeout) {
    std::unique_lock lock(Mutex_);
    // The predicate is tested before waiting, so a fetch that finished earlier returns true at
    // once.
    return Changed_.wait_for(lock, timeout, [this] { return Record_.Finished; });
}

TFetchRecord TFetchHarness::Record() const {
    std::lock_guard lock(Mutex_);
    return Record_;
}

}  // namespace tessarine::testing
