/*
 * Matches a text against link URLs on a worker thread and gathers the hits on the main thread.
 * Start empties the rows and launches Run, which collects matches in a local batch; Deliver moves
 * each batch into a task for the main loop. Rows_ is touched only on the main thread, by Start and
 * by those tasks, so it needs no lock. The end task is queued after the last batch.
 */
#include "search/url_search.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "foundation/ascii_text.h"

namespace tessarine {

std::string_view UrlSearchListName(TUrlSearchList list) {
    switch (list) {
        case uslReady: return "Ready";
        case uslQueue: return "Queue";
        case uslFailed: return "Failed";
        case uslIgnored: return "Ignored";
    }
    return {};
}

std::string RecordsFoundText(size_t count) { return std::to_string(count) + " records found"; }

TUrlSearch::TUrlSearch(IMainLoop& mainLoop, TOvelDownload& engine) : Engine_(engine), Thread_(mainLoop) {}

TUrlSearch::~TUrlSearch() = default;

bool TUrlSearch::Start(const std::string& text, bool caseSensitive) {
    if (!Idle()) return false;
    Rows_.clear();
    Thread_.Start([this, text, caseSensitive] { Run(text, caseSensitive); },
                  [this] {
                      // Nothing may follow this call, since the handler may free the search.
                      if (OnSearchEnd) OnSearchEnd(*this);
                  });
    if (OnSearchBegin) OnSearchBegin(*this);
    return true;
}

void TUrlSearch::Deliver(std::vector<TUrlSearchRow>& rows, uint8_t percent) {
    Thread_.Post([this, rows = std::move(rows), percent]() mutable {
        const size_t first = Rows_.size();
        Rows_.insert(Rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        if (Rows_.size() != first && OnRowsFound) OnRowsFound(*this, first);
        if (OnSearchProgress) OnSearchProgress(*this, percent);
    });
    // A moved-from vector has an unspecified content; clearing it lets Run fill the same one
    // again.
    rows.clear();
}

void TUrlSearch::Run(const std::string& text, bool caseSensitive) {
    // The order must match TUrlSearchList, because the index into this array is cast to the row's
    // list.
    const std::array<const TOvelBaseLinks*, 4> lists = {&Engine_.Ready(), &Engine_.Queue(), &Engine_.Failed(),
                                                        &Engine_.Ignored()};
    const std::string needle = caseSensitive ? text : AsciiUpperCase(text);
    size_t total = 0;
    for (const TOvelBaseLinks* list : lists) total += static_cast<size_t>(list->Count());
    std::vector<TUrlSearchRow> found;
    size_t done = 0;
    // No real percentage equals -1, so the first link visited is reported even when it rounds to
    // 0.
    int lastPercent = -1;
    std::string upper;
    for (size_t l = 0; l < lists.size() && !Thread_.Terminated(); ++l) {
        const TOvelBaseLinks& list = *lists[l];
        list.BeginRead();
        try {
            for (int i = 0; i < list.Count() && !Thread_.Terminated(); ++i) {
                const TOvelLink& link = *list.Get(i);
                const std::string& url = link.URL();
                bool match = false;
                // find() reports an empty needle at position 0, which would make every link a
                // match.
                if (!needle.empty()) {
                    if (caseSensitive) {
                        match = url.find(needle) != std::string::npos;
                    } else {
                        upper.assign(url);
                        for (char& c : upper) c = AsciiUpper(c);
                        match = upper.find(needle) != std::string::npos;
                    }
                }
                if (match) found.push_back({url, static_cast<TUrlSearchList>(l), link.Level(), link.Page()});
                // The lists may grow while the search runs.
                ++done;
                // With three links the steps are 33, 67 and 100. If four were counted and a fifth
                // has appeared since, 5/4 is capped at 1.0 and stays 100.
                const int percent = static_cast<int>(std::lround(
                    std::min(1.0, static_cast<double>(done) / static_cast<double>(std::max<size_t>(total, 1))) * 100.0));
                if (percent != lastPercent) {
                    lastPercent = percent;
                    Deliver(found, static_cast<uint8_t>(percent));
                }
            }
        } catch (...) {
            // The lock must be given back before the exception leaves for the thread's own
            // handler, which logs it and ends the run.
            list.EndRead();
            throw;
        }
        list.EndRead();
    }
    // Rows found after the gauge reached 100 (the lists grew), or the only
    // report of a search over empty lists.
    if (!found.empty() || lastPercent < 0) Deliver(found, static_cast<uint8_t>(std::max(lastPercent, 0)));
}

}  // namespace tessarine
