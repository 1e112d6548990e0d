// The in-memory content of a settings file: sections in order of creation,
// each with its entry lines in order. Section lookups go through a hash table
// kept up to date on every change (adding a section never rebuilds it); entry
// lookups scan small sections and use a per-section table for large ones,
// rebuilt lazily only after a removal in that section. Names are compared
// with ASCII case folding, except section names of a table made for URLs,
// which compare as URLs do (SameURL: the path with its case); with
// duplicates, the first occurrence is found.
//
// Not thread-safe: its owner (TOvelMemIniFile) is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/ascii_text.h"
#include "foundation/url_functions.h"

namespace tessarine {

// One section: its name and its entry lines in order, each "Name=Value" or
// a line without "=" kept whole as a name. The entries are packed into one
// string (per entry: the name's length, the name, the value's length with
// the separator flag, the value): an open project keeps a section of half a
// dozen entries per known link, and a string and a vector element per entry
// cost more than the text itself.
class TIniSection {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    explicit TIniSection(std::string_view name);

    std::string_view Name() const { return std::string_view(Data_).substr(0, NameSize_); }
    size_t Count() const { return Count_; }

    // Calls fn(name, value, hasSeparator) for every entry, in order.
    template <class Fn>
    void ForEach(Fn&& fn) const {
        for (size_t at = NameSize_; at < Data_.size();) {
            const TRecord record = Decode(at);
            fn(record.Name, record.Value, record.HasSeparator);
            at = record.End;
        }
    }
    // Appends the entries as lines: "name=value", or the name alone.
    void AppendLines(std::vector<std::string>& lines) const;
    // The value of the first entry called `name`; nullopt when there is none.
    std::optional<std::string_view> Value(std::string_view name);
    bool Has(std::string_view name) { return Find(name) != npos; }
    void Append(std::string_view name, std::string_view value, bool hasSeparator = true);
    // Replaces the first entry called `name` by name=value, or appends it.
    void Set(std::string_view name, std::string_view value);
    // Removes the first entry called `name`; false when there is none.
    bool Erase(std::string_view name);

private:
    struct TRecord {
        std::string_view Name;
        std::string_view Value;
        bool HasSeparator;
        size_t End;  // where the next record starts
    };
    using TIndex = std::unordered_map<std::string, size_t, TNoCaseHash, TNoCaseEqual>;
    // Sections up to this size are scanned; a table would cost more.
    static constexpr size_t kScanLimit = 8;

    TRecord Decode(size_t at) const;
    // Where the record of the first entry called `name` starts, or npos.
    size_t Find(std::string_view name);
    static void Encode(std::string& out, std::string_view name, std::string_view value, bool hasSeparator);

    // The name, then the records: one allocation per section. Record
    // positions count from the start of the string.
    std::string Data_;
    uint32_t NameSize_ = 0;
    uint32_t Count_ = 0;
    std::unique_ptr<TIndex> Index_;  // null until needed and after records moved
};

class TIniSectionTable {
public:
    using TSections = std::list<TIniSection>;

    // `urlNames`: the section names are URLs (a project index, one section
    // per link), compared by SameURL rather than without regard to case.
    explicit TIniSectionTable(bool urlNames = false);

    const TSections& Sections() const { return Sections_; }

    // The first section called `name`, or nullptr.
    TIniSection* Find(std::string_view name);
    TIniSection& FindOrAdd(std::string_view name);
    // A new section at the end, even when one of that name exists (loading
    // keeps duplicate sections as the file has them).
    TIniSection& Append(std::string_view name);
    // Removes the first section called `name`; false when there is none.
    bool Erase(std::string_view name);
    void Clear();

    // Replaces the content with the lines of a settings text.
    void LoadText(std::string_view text);
    void LoadLines(const std::vector<std::string>& lines);
    // Per section "[name]", its entry lines, an empty line.
    std::vector<std::string> SaveLines() const;
    // The same lines, each ended by `lineEnd`, appended to `text`.
    void SaveText(std::string& text, std::string_view lineEnd) const;
    // The same text handed to `write` in pieces of about `pieceSize` bytes,
    // so that a large store is written out without being built whole.
    void SaveText(const std::function<void(std::string_view)>& write, std::string_view lineEnd,
                  size_t pieceSize) const;

private:
    // The first section of a name and how many there are. Hashed by the
    // section's name, which is looked up through the section each time: it
    // moves whenever the section's string grows.
    struct TSlot {
        TSections::iterator First;
        mutable size_t Count;
    };
    struct TSlotHash {
        using is_transparent = void;
        bool URLNames = false;
        size_t operator()(std::string_view name) const { return URLNames ? TURLHash{}(name) : TNoCaseHash{}(name); }
        size_t operator()(const TSlot& slot) const { return (*this)(slot.First->Name()); }
    };
    struct TSlotEqual {
        using is_transparent = void;
        bool URLNames = false;
        static std::string_view NameOf(std::string_view name) { return name; }
        static std::string_view NameOf(const TSlot& slot) { return slot.First->Name(); }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            return URLNames ? SameURL(NameOf(a), NameOf(b)) : SameTextNoCase(NameOf(a), NameOf(b));
        }
    };

    void LoadLine(std::string_view line, TIniSection*& current);

    TSections Sections_;
    std::unordered_set<TSlot, TSlotHash, TSlotEqual> ByName_;
};

// Calls `line(text)` for every line of `text` (split at CR, LF or CR LF).
template <class LineFn>
void ForEachLine(std::string_view text, LineFn&& line) {
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            line(text.substr(start));
            return;
        }
        line(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
}

}  // namespace tessarine
