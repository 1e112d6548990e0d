/*
 * Keeps settings text as an ordered list of sections, each packing its name and entries into a
 * single byte string. Loading feeds lines one by one into the current section, and saving walks
 * the same list back out. Entries are found by byte offset, so a change that shifts records drops
 * the section's index, while appending keeps it. The table's hash slots read names through list
 * iterators, so a slot must leave the set before its section leaves the list.
 */
#include "foundation/ini_section_table.h"

namespace tessarine {

// ---- TIniSection ----

namespace {

// Writes seven bits per byte, lowest first, with the top bit set on every byte but the last. 300
// becomes AC 02: 300 & 7F is 2C, plus the top bit, then 300 >> 7 is 2.
void PutLength(std::string& out, size_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>(0x80 | (value & 0x7F)));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

size_t GetLength(const std::string& data, size_t& at) {
    size_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(data[at++]);
        value |= static_cast<size_t>(byte & 0x7F) << shift;
        if (byte < 0x80) return value;
    }
}

size_t LengthSize(size_t value) {
    size_t bytes = 1;
    for (; value >= 0x80; value >>= 7) ++bytes;
    return bytes;
}

// Makes room for `extra` more bytes in `data`. A project index holds one
// small section per link, so small sections grow to the byte (the string's
// own doubling left a third of each unused, and even a quarter to spare put
// most of them into the next larger allocation); larger ones grow by a
// quarter, so that appending stays cheap.
void MakeRoom(std::string& data, size_t extra) {
    constexpr size_t kExactUpTo = 256;
    const size_t needed = data.size() + extra;
    if (needed <= data.capacity()) return;
    std::string grown;
    grown.reserve(needed <= kExactUpTo ? needed : needed + needed / 4);
    grown.append(data);
    data.swap(grown);
}

// An entry as its line: "name=value", or the name alone.
void AppendEntryLine(std::string& out, std::string_view name, std::string_view value, bool hasSeparator) {
    out.append(name);
    if (hasSeparator) out.append("=").append(value);
}

}  // namespace

TIniSection::TIniSection(std::string_view name) : NameSize_(static_cast<uint32_t>(name.size())) {
    MakeRoom(Data_, name.size());
    Data_.append(name);
}

void TIniSection::AppendLines(std::vector<std::string>& lines) const {
    ForEach([&](std::string_view name, std::string_view value, bool hasSeparator) {
        AppendEntryLine(lines.emplace_back(), name, value, hasSeparator);
    });
}

void TIniSection::Encode(std::string& out, std::string_view name, std::string_view value, bool hasSeparator) {
    PutLength(out, name.size());
    out.append(name);
    // The lowest bit tells "name=" from a bare name, since both have an empty value: a three-byte
    // value with a separator is stored as 7, a bare name as 0.
    PutLength(out, (value.size() << 1) | (hasSeparator ? 1 : 0));
    out.append(value);
}

// `at` must be the start of a record. The views point into Data_ and go stale once the string
// grows or its bytes shift.
TIniSection::TRecord TIniSection::Decode(size_t at) const {
    TRecord record;
    const size_t nameLength = GetLength(Data_, at);
    record.Name = std::string_view(Data_).substr(at, nameLength);
    at += nameLength;
    const size_t valueField = GetLength(Data_, at);
    record.HasSeparator = (valueField & 1) != 0;
    record.Value = std::string_view(Data_).substr(at, valueField >> 1);
    record.End = at + (valueField >> 1);
    return record;
}

size_t TIniSection::Find(std::string_view name) {
    // Count_ falls only in Erase, which drops the index, so a section this small never has one.
    if (Count_ <= kScanLimit) {
        for (size_t at = NameSize_; at < Data_.size();) {
            const TRecord record = Decode(at);
            if (SameTextNoCase(record.Name, name)) return at;
            at = record.End;
        }
        return npos;
    }
    if (!Index_) {
        Index_ = std::make_unique<TIndex>();
        Index_->reserve(Count_);
        for (size_t at = NameSize_; at < Data_.size();) {
            const TRecord record = Decode(at);
            // The key is a copy because a view into Data_ would dangle when the string grows. With
            // duplicate names the first offset stays.
            Index_->try_emplace(std::string(record.Name), at);
            at = record.End;
        }
    }
    const auto found = Index_->find(name);
    return found == Index_->end() ? npos : found->second;
}

std::optional<std::string_view> TIniSection::Value(std::string_view name) {
    const size_t at = Find(name);
    if (at == npos) return std::nullopt;
    return Decode(at).Value;
}

void TIniSection::Append(std::string_view name, std::string_view value, bool hasSeparator) {
    // try_emplace keeps an earlier entry of the same name: the first is found.
    if (Index_) Index_->try_emplace(std::string(name), Data_.size());
    // The flag bit can be left out of the size: it fills the zero bit of an even number, which
    // never needs another byte.
    MakeRoom(Data_, LengthSize(name.size()) + name.size() + LengthSize(value.size() << 1) + value.size());
    Encode(Data_, name, value, hasSeparator);
    ++Count_;
}

void TIniSection::Set(std::string_view name, std::string_view value) {
    const size_t at = Find(name);
    if (at == npos) {
        Append(name, value, true);
        return;
    }
    const TRecord old = Decode(at);
    // A bare name takes the longer path even at equal length, because its stored flag must change.
    if (old.Value.size() == value.size() && old.HasSeparator) {
        // Same length: nothing moves. The name is the same but for case, and
        // takes the spelling written last.
        Data_.replace(static_cast<size_t>(old.Name.data() - Data_.data()), name.size(), name);
        // Offsets stay as they were and the index compares names without case, so it remains valid
        // here.
        Data_.replace(static_cast<size_t>(old.Value.data() - Data_.data()), value.size(), value);
        return;
    }
    std::string record;
    Encode(record, name, value, true);
    if (record.size() > old.End - at) MakeRoom(Data_, record.size() - (old.End - at));
    Data_.replace(at, old.End - at, record);
    Index_.reset();  // the records after it moved
}

bool TIniSection::Erase(std::string_view name) {
    const size_t at = Find(name);
    if (at == npos) return false;
    Data_.erase(at, Decode(at).End - at);
    --Count_;
    Index_.reset();  // the records after it moved
    return true;
}

// ---- TIniSectionTable ----

TIniSectionTable::TIniSectionTable(bool urlNames)
    : ByName_(0, TSlotHash{.URLNames = urlNames}, TSlotEqual{.URLNames = urlNames}) {}

// The pointer stays good while other sections come and go, since list nodes do not move.
TIniSection* TIniSectionTable::Find(std::string_view name) {
    const auto found = ByName_.find(name);
    return found == ByName_.end() ? nullptr : &*found->First;
}

TIniSection& TIniSectionTable::FindOrAdd(std::string_view name) {
    if (TIniSection* section = Find(name)) return *section;
    return Append(name);
}

TIniSection& TIniSectionTable::Append(std::string_view name) {
    const auto added = Sections_.emplace(Sections_.end(), name);
    const auto [slot, inserted] = ByName_.insert(TSlot{added, 1});
    // The slot keeps pointing at the earliest section of the name and only its count rises:
    // loading [A] twice leaves one slot with Count 2.
    if (!inserted) ++slot->Count;
    return *added;
}

bool TIniSectionTable::Erase(std::string_view name) {
    const auto found = ByName_.find(name);
    if (found == ByName_.end()) return false;
    // Copied because erasing from the set destroys the slot that `found` refers to.
    const TSlot slot = *found;
    ByName_.erase(found);
    if (slot.Count > 1) {
        // The next section of that name becomes the one that is found.
        auto next = std::next(slot.First);
        while (!SameTextNoCase(next->Name(), slot.First->Name())) ++next;
        ByName_.insert(TSlot{next, slot.Count - 1});
    }
    // Comes last because the steps above read this section's name and its place in the list.
    Sections_.erase(slot.First);
    return true;
}

void TIniSectionTable::Clear() {
    ByName_.clear();
    Sections_.clear();
}

// `current` carries the open section from one line to the next. Comments and blank lines are
// dropped here, so a later save does not bring the comments back.
void TIniSectionTable::LoadLine(std::string_view line, TIniSection*& current) {
    line = TrimBlanks(line);
    if (line.empty() || line.front() == ';') return;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        current = &Append(TrimBlanks(line.substr(1, line.size() - 2)));
        return;
    }
    if (current == nullptr) return;  // lines before the first section
    // Only the first "=" splits: "a=b=c" gives the name "a" and the value "b=c".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        current->Append(line, {}, false);
    } else {
        current->Append(TrimBlanks(line.substr(0, equals)), TrimBlanks(line.substr(equals + 1)), true);
    }
}

void TIniSectionTable::LoadText(std::string_view text) {
    Clear();
    TIniSection* current = nullptr;
    ForEachLine(text, [&](std::string_view line) { LoadLine(line, current); });
}

void TIniSectionTable::LoadLines(const std::vector<std::string>& lines) {
    Clear();
    TIniSection* current = nullptr;
    for (const auto& line : lines) LoadLine(line, current);
}

std::vector<std::string> TIniSectionTable::SaveLines() const {
    std::vector<std::string> lines;
    for (const auto& section : Sections_) {
        lines.push_back("[" + std::string(section.Name()) + "]");
        section.AppendLines(lines);
        lines.emplace_back();
    }
    return lines;
}

void TIniSectionTable::SaveText(std::string& text, std::string_view lineEnd) const {
    // A piece size of 0 makes every section a piece of its own.
    SaveText([&](std::string_view piece) { text.append(piece); }, lineEnd, 0);
}

void TIniSectionTable::SaveText(const std::function<void(std::string_view)>& write, std::string_view lineEnd,
                                size_t pieceSize) const {
    std::string text;
    text.reserve(pieceSize + 4096);
    for (const auto& section : Sections_) {
        text.append("[").append(section.Name()).append("]").append(lineEnd);
        section.ForEach([&](std::string_view name, std::string_view value, bool hasSeparator) {
            AppendEntryLine(text, name, value, hasSeparator);
            text.append(lineEnd);
        });
        text.append(lineEnd);
        // Tested after a whole section, so a section is never cut and a piece can exceed the
        // limit: with 1000 and sections of 600 bytes, the first piece has 1200. The view given to
        // `write` holds only during the call.
        if (text.size() >= pieceSize) {
            write(text);
            text.clear();
        }
    }
    if (!text.empty()) write(text);
}

}  // namespace tessarine
