/*
 * Ties one link to two connections and an analyser, and brings the ways a fetch can end together
 * in RaisePageDone. Start stores the link and clears the flags of the previous fetch; the transfer
 * itself is started afterwards on Connection(). A finished body returns through Complete, or
 * through Analyze, whose result comes back by the callbacks set in the constructor. Closing_ and
 * AbortRequested_ are atomic because worker threads read what the main thread sets.
 */
#include "engine/fetch_page.h"

#include "engine/transfer_share.h"
#include "foundation/url_functions.h"

namespace tessarine {

TOvelPage::TOvelPage(std::shared_ptr<TOvelTransferShare> share)
    : Link_(std::make_unique<TOvelLink>()), HTTP_(*this), FTP_(*this) {
    HTTP_.SetShare(share);
    FTP_.SetShare(std::move(share));
    Content_.OnDone = [this](std::string&& storedForm) { Complete(std::move(storedForm)); };
    Content_.OnAborted = [this] {
        TBodyBuffer nothing;  // the body went to the analyser
        NotifyAborted(nothing);
    };
}

TOvelPage::~TOvelPage() {
    // Raised before the aborts, so that the completions they cause reach no handler.
    Closing_.store(true, std::memory_order_release);
    HTTP_.Abort();
    FTP_.Abort();
    // The connections must end before the analyser is aborted: a connection's thread may still
    // hand Content_ a body as its last step.
    HTTP_.Wait();
    FTP_.Wait();
    Content_.Abort();
    Content_.Wait();
}

bool TOvelPage::Start(const TOvelLink& link) {
    // Replacing Link_ during a fetch would free the link that RaisePageDone passes to the handler.
    if (Running()) return false;
    Link_ = std::make_unique<TOvelLink>(link);
    Level_ = Link_->Level();
    URL_ = Link_->URL();
    State_.store(epsNone, std::memory_order_release);
    AbortRequested_.store(false, std::memory_order_release);
    Content_.SetLevel(Level_ + 1);
    // The analyser's base. SetBase would analyse a page kept from an earlier
    // fetch again; SetPage only names the page of the next analysis.
    Content_.SetPage(URL_);
    return true;
}

bool TOvelPage::FetchesByFTP() const { return SchemeKind(URL_) == TSchemeKind::Ftp; }

TOvelConnection& TOvelPage::Connection() {
    if (FetchesByFTP()) return FTP_;
    return HTTP_;
}

void TOvelPage::SetPriority(TThreadPriority priority) {
    Priority_ = priority;
    HTTP_.SetPriority(priority);
    FTP_.SetPriority(priority);
    Content_.SetPriority(priority);
}

void TOvelPage::Abort() {
    // Set before looking at what runs: if the transfer is just ending, Analyze still sees the
    // request.
    AbortRequested_.store(true, std::memory_order_release);
    if (HTTP_.Running()) {
        HTTP_.Abort();
    } else if (FTP_.Running()) {
        FTP_.Abort();
    } else {
        Content_.Abort();
    }
}

bool TOvelPage::Running() const { return HTTP_.Running() || FTP_.Running() || Content_.Running(); }

void TOvelPage::Wait() {
    HTTP_.Wait();
    FTP_.Wait();
    Content_.Wait();
}

void TOvelPage::Complete(TBodyBuffer&& stream) {
    TBodyBuffer content = std::move(stream);
    RaisePageDone(content);
}

void TOvelPage::Analyze(TBodyBuffer&& body, bool styleSheet) {
    if (AbortRequested_.load(std::memory_order_acquire)) {
        // An abort that came while the transfer was ending.
        TBodyBuffer nothing;
        NotifyAborted(nothing);
        return;
    }
    // Exactly 67,108,864 bytes is still analysed; one byte more is handed over unchanged.
    if (body.Size() > kLargestAnalysedPage) {
        Complete(std::move(body));
        return;
    }
    Content_.SetStyleSheet(styleSheet);
    Content_.AnalyzeAfterThisTask(body.TakeText());
}

void TOvelPage::NotifyAborted(TBodyBuffer& buffer) {
    // The state comes first, so that a handler reading PageState already sees epsAborted.
    SetPageState(epsAborted);
    RaisePageDone(buffer);
}

void TOvelPage::RaisePageDone(TBodyBuffer& stream) {
    if (Closing_.load(std::memory_order_acquire) || !OnPageDone) return;
    OnPageDone(*this, stream, *Link_);
}

}  // namespace tessarine
