#include "search/content_search.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "foundation/ascii_text.h"
#include "search/page_examiner.h"
#include "foundation/log_sink.h"

namespace tessarine {
namespace {

bool IsHtmlContentType(std::string_view contentType) {
    return AsciiUpperCase(contentType).find("TEXT/HTML") != std::string::npos;
}

// The URLs of the list, copied under its read lock so that the pass does not
// hold up the engine while it reads pages.
std::vector<std::string> UrlsOf(const TOvelBaseLinks& list) {
    std::vector<std::string> urls;
    list.BeginRead();
    try {
        const int count = list.Count();
        urls.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) urls.push_back(list.Get(i)->URL());
    } catch (...) {
        list.EndRead();
        throw;
    }
    list.EndRead();
    return urls;
}

}  // namespace

std::string ProgressPageText(std::string_view page) {
    constexpr size_t kShortenFrom = 40;
    constexpr size_t kKeep = 18;
    // Character boundaries: every byte that is not a UTF-8 continuation byte.
    std::vector<size_t> starts;
    for (size_t i = 0; i < page.size(); ++i) {
        if ((static_cast<unsigned char>(page[i]) & 0xC0) != 0x80) starts.push_back(i);
    }
    if (starts.size() < kShortenFrom) return std::string(page);
    return std::string(page.substr(0, starts[kKeep])) + "...." + std::string(page.substr(starts[starts.size() - kKeep]));
}

void TContentSearch::TLoadedPages::Push(TLoadedPage page) {
    std::unique_lock lock(Mutex_);
    Changed_.wait(lock, [&] { return Pages_.size() < Capacity_; });
    Pages_.push_back(std::move(page));
    Changed_.notify_all();
}

void TContentSearch::TLoadedPages::Close() {
    std::lock_guard lock(Mutex_);
    Closed_ = true;
    Changed_.notify_all();
}

bool TContentSearch::TLoadedPages::Pop(TLoadedPage& page) {
    std::unique_lock lock(Mutex_);
    Changed_.wait(lock, [&] { return !Pages_.empty() || Closed_; });
    if (Pages_.empty()) return false;
    page = std::move(Pages_.front());
    Pages_.pop_front();
    Changed_.notify_all();
    return true;
}

TContentSearch::TContentSearch(IMainLoop& mainLoop, const TOvelBaseLinks& pages, IOvelDocument& document)
    : Pages_(pages), Document_(document), Thread_(mainLoop) {}

TContentSearch::~TContentSearch() = default;

bool TContentSearch::Start(const std::string& term) {
    if (!Idle()) return false;
    Term_ = term;
    Hits_.clear();
    Unreadable_.store(0, std::memory_order_relaxed);
    const TPassSettings settings{CaseSensitive_, Options_, static_cast<bool>(OnSearchProgress), ProgressInterval_};
    Thread_.Start([this, term, settings] { Run(term, settings); },
                  [this] {
                      if (OnSearchEnd) OnSearchEnd(*this);
                  });
    if (OnSearchBegin) OnSearchBegin(*this);
    return true;
}

bool TContentSearch::Progress(uint8_t percent, const std::string& page) {
    // The task may outlive this call (a terminated Send returns without
    // waiting for it), so it owns what it writes.
    auto cancel = std::make_shared<bool>(false);
    const bool ran = Thread_.Send([this, percent, page, cancel] {
        if (OnSearchProgress) OnSearchProgress(*this, percent, page, *cancel);
    });
    return !(ran && *cancel);
}

void TContentSearch::ReadPages(const std::vector<std::string>& urls, const TPassSettings& settings,
                               TLoadedPages& loaded) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point nextProgress{};  // the first page always reports
    for (size_t i = 0; i < urls.size() && !Thread_.Terminated(); ++i) {
        TLoadedPage page{urls[i], {}, {}};
        try {
            Document_.ReadString(page.URL, "ContentType", page.ContentType);
        } catch (...) {
            LogCaught("search: reading a page");
            continue;
        }
        if (!IsHtmlContentType(page.ContentType)) continue;
        bool goOn = true;
        if (settings.ReportProgress && Clock::now() >= nextProgress) {
            const auto percent = static_cast<uint8_t>(
                std::lround(static_cast<double>(i) / static_cast<double>(urls.size()) * 100.0));
            goOn = Progress(percent, page.URL);
            nextProgress = Clock::now() + settings.ProgressInterval;
        }
        bool read = false;
        try {
            read = Document_.LoadContent(page.URL, page.Content) == kDocOk;
        } catch (...) {
            LogCaught("search: reading a page");
        }
        if (read) {
            loaded.Push(std::move(page));
        } else {
            // Skipped, and counted: the pass cannot claim it looked everywhere.
            Unreadable_.fetch_add(1, std::memory_order_relaxed);
        }
        if (!goOn) break;
    }
}

void TContentSearch::Run(const std::string& term, const TPassSettings& settings) {
    const std::vector<std::string> urls = UrlsOf(Pages_);
    TPageExaminer examiner(term, settings.CaseSensitive, settings.Options);
    // Reading a page (decompressing it, under the document's lock) and
    // examining it take about as long as each other, so a thread of its own
    // reads ahead while this one examines.
    TLoadedPages loaded(kReadAhead);
    std::thread reader([&] {
        try {
            ReadPages(urls, settings, loaded);
        } catch (...) {
            LogCaught("search: pass");
            // Ends the pass like its end.
        }
        loaded.Close();
    });
    TLoadedPage page;
    while (loaded.Pop(page)) {
        try {
            if (std::optional<TPageMatch> match = examiner.Examine(page.Content, page.ContentType)) {
                TSearchHit hit{std::move(match->Title), page.URL, std::move(match->Snippet)};
                Thread_.Post([this, hit = std::move(hit)] {
                    Hits_.push_back(hit);
                    if (OnSearchHit) OnSearchHit(*this, Hits_.back());
                });
            }
        } catch (...) {
            LogCaught("search: examining a page");
            // A page that cannot be examined is skipped.
        }
    }
    reader.join();
}

}  // namespace tessarine
