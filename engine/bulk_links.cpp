/*
 * Turns a list of links into text lines and back. Saving writes four fields per link under the
 * list's read lock; loading empties the list, cuts the text into lines and adds a link for each
 * line that parses. A damaged line is dropped on its own and does not stop the load.
 */
#include "engine/bulk_links.h"

#include <charconv>
#include <memory>
#include <optional>

#include "engine/stored_page.h"

namespace tessarine {
namespace {

// The whole text must be one decimal number: an empty field, "12x" and a value beyond 32 bits all
// give nullopt.
std::optional<int32_t> ParseInt(std::string_view text) {
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// Cuts the field before the next mark off `rest`; nullopt when there is no mark.
std::optional<std::string_view> TakeField(std::string_view& rest) {
    // Without a mark `rest` stays as it was, so ParseLine can take three fields in a row and test
    // them together afterwards.
    const size_t mark = rest.find(PlaceholderMark);
    if (mark == std::string_view::npos) return std::nullopt;
    const std::string_view field = rest.substr(0, mark);
    rest.remove_prefix(mark + PlaceholderMark.size());
    return field;
}

// Takes three fields from the front; what is left, further marks included, is the raw link. A line
// with two marks fails at the third field, while an empty raw link after a third mark is accepted.
std::unique_ptr<TOvelLink> ParseLine(std::string_view line) {
    std::string_view rest = line;
    const auto level = TakeField(rest);
    const auto tag = TakeField(rest);
    const auto page = TakeField(rest);
    if (!level || !tag || !page) return nullptr;
    const auto levelValue = ParseInt(*level);
    const auto tagValue = ParseInt(*tag);
    if (!levelValue || !tagValue) return nullptr;
    auto link = std::make_unique<TOvelLink>(std::string(*page));
    link->SetLevel(*levelValue);
    // A number outside the enumeration, such as 99 or -1, becomes eptUnknown and keeps the link; a
    // tag that is not a number has already dropped the line.
    link->SetTagKind(*tagValue >= 0 && *tagValue <= eptUnknown ? static_cast<TOvelPublishedTagsKind>(*tagValue)
                                                               : eptUnknown);
    link->SetRawLink(rest);
    return link;
}

}  // namespace

std::string SaveBulkLinks(const TOvelBaseLinks& links) {
    std::string out;
    // Held across the count and the loop, so the indices stay valid until the last link is
    // written.
    TReadGuard guard(links.Lock());
    const int count = links.Count();
    for (int i = 0; i < count; ++i) {
        const TOvelLink& link = *links.Get(i);
        out += std::to_string(link.Level());
        out += PlaceholderMark;
        out += std::to_string(static_cast<int>(link.TagKind()));
        out += PlaceholderMark;
        out += link.Page();
        out += PlaceholderMark;
        out += link.RawLink();
        out += "\r\n";
    }
    return out;
}

int LoadBulkLinks(std::string_view bytes, TOvelBaseLinks& links) {
    links.Clear();
    int added = 0;
    while (!bytes.empty()) {
        // With no line end left this is npos, and substr then takes all the remaining text as the
        // last line.
        size_t end = bytes.find_first_of("\r\n");
        const std::string_view line = bytes.substr(0, end);
        if (end == std::string_view::npos) {
            bytes = {};
        } else {
            // CR LF, a lone CR or a lone LF all end a line.
            if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ++end;
            // Steps past the line end; for CR LF `end` already stands on the LF, so the pair does
            // not yield an extra empty line.
            bytes.remove_prefix(end + 1);
        }
        if (line.empty()) continue;
        if (auto link = ParseLine(line)) {
            links.Add(std::move(link));
            ++added;
        }
    }
    return added;
}

}  // namespace tessarine
