/*
 * Turns the engine's link lists and e-mail links into plain text files. For link lists, a parsed
 * choice selects which lists are copied into memory, and the copies are then written with a header
 * each. E-mail links are first collected as rows, from which the caller picks the addresses to
 * write. Both writers report failure in the result's Error instead of throwing, while the parser
 * throws on a bad word.
 */
#include "export/text_exports.h"

#include <fstream>
#include <stdexcept>

#include "engine/read_write_lock.h"
#include "foundation/ascii_text.h"

namespace tessarine {
namespace {

// Returns a reference into the engine, not a copy, so it is good only as long as the engine lives.
const TOvelBaseLinks& ListOf(const TOvelDownload& engine, TLinkExportList kind) {
    switch (kind) {
        case lelReady: return engine.Ready();
        case lelQueue: return engine.Queue();
        case lelFailed: return engine.Failed();
        case lelIgnored: break;
    }
    return engine.Ignored();
}

std::string CannotWrite(const std::string& file) { return "cannot write " + file; }

}  // namespace

std::string_view LinkListHeader(TLinkExportList kind) {
    switch (kind) {
        case lelReady: return "[Links Ready]";
        case lelQueue: return "[Queue Links]";
        case lelFailed: return "[Failed Links]";
        case lelIgnored: break;
    }
    return "[Ignored Links]";
}

std::string_view LinkListName(TLinkExportList kind) {
    switch (kind) {
        case lelReady: return "ready";
        case lelQueue: return "queue";
        case lelFailed: return "failed";
        case lelIgnored: break;
    }
    return "ignored";
}

// Cuts the text at commas and compares each lower-cased word with LinkListName. "Ignored,READY"
// gives "ignored" from 0 to 7, then "ready" from 8 to the end at 13; start becomes 14 and the loop
// stops. Repeating a word is harmless. Blanks are not trimmed, and an empty word is unknown, so ""
// and "ready," both throw.
TLinkExportChoice ParseLinkExportChoice(std::string_view text) {
    TLinkExportChoice choice{};
    size_t start = 0;
    while (start <= text.size()) {
        // With no comma left, find returns npos, which min turns into the end of the text.
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string word = AsciiLowerCase(text.substr(start, comma - start));
        bool known = false;
        for (TLinkExportList kind : kLinkExportLists) {
            if (word == LinkListName(kind)) {
                choice[kind] = true;
                known = true;
            }
        }
        if (!known) throw std::invalid_argument("unknown link list '" + word + "'");
        start = comma + 1;
    }
    return choice;
}

TTextExportResult WriteLinkLists(const TOvelDownload& engine, const TLinkExportChoice& lists, const std::string& file,
                                 const TLinkListProgress& progress, const std::atomic<bool>* cancel) {
    // Copied first, so that the total is known and no list stays locked
    // while the file is written.
    std::array<std::vector<std::string>, 4> urls;
    size_t total = 0;
    for (TLinkExportList kind : kLinkExportLists) {
        if (!lists[kind]) continue;
        urls[kind] = ListOf(engine, kind).TextList(tlkURL);
        total += urls[kind].size();
    }
    TTextExportResult result;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        result.Error = CannotWrite(file);
        return result;
    }
    for (TLinkExportList kind : kLinkExportLists) {
        // A cancel also skips the headers of the remaining lists. A chosen list that is empty
        // still gets its header.
        if (!lists[kind] || result.Cancelled) continue;
        out << LinkListHeader(kind) << '\n';
        for (const std::string& url : urls[kind]) {
            if (cancel != nullptr && cancel->load()) {
                result.Cancelled = true;
                break;
            }
            out << url << '\n';
            ++result.Lines;
            if (progress) progress(result.Lines, total);
        }
    }
    // Writes may sit in the stream's buffer until now, so an error such as a full disk may show
    // only after the flush.
    out.flush();
    if (!out) result.Error = CannotWrite(file);
    return result;
}

std::vector<TEmailRow> CollectEmails(const TOvelDownload& engine) {
    const TOvelBaseLinks& list = engine.Emails();
    std::vector<TEmailRow> rows;
    // Held over the count and the whole loop, so that the indexes and link pointers stay valid.
    // The rows own their strings and can be used after it is released.
    const TReadGuard guard(list.Lock());
    rows.reserve(static_cast<size_t>(list.Count()));
    for (int i = 0; i < list.Count(); ++i) {
        const TOvelLink& link = *list.Get(i);
        rows.push_back({link.URL(), link.Level(), link.Page()});
    }
    return rows;
}

TTextExportResult WriteEmails(const std::vector<std::string>& addresses, const std::string& file) {
    TTextExportResult result;
    // A failed open leaves the stream in its failed state, which the check after the flush
    // reports.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const std::string& address : addresses) {
        out << address << '\n';
        ++result.Lines;
    }
    out.flush();
    if (!out) result.Error = CannotWrite(file);
    return result;
}

}  // namespace tessarine
