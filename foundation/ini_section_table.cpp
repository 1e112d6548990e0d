#include "foundation/ini_section_table.h"

namespace tessarine {

// ---- TIniSection ----

size_t TIniSection::Find(std::string_view name) {
    if (Entries_.size() <= kScanLimit) {
        for (size_t i = 0; i < Entries_.size(); ++i) {
            if (SameTextNoCase(Entries_[i].Name, name)) return i;
        }
        return npos;
    }
    if (!Index_) {
        Index_ = std::make_unique<TIndex>();
        Index_->reserve(Entries_.size());
        for (size_t i = 0; i < Entries_.size(); ++i) Index_->try_emplace(Entries_[i].Name, i);
    }
    const auto found = Index_->find(name);
    return found == Index_->end() ? npos : found->second;
}

void TIniSection::Append(TIniEntry entry) {
    // try_emplace keeps an earlier entry of the same name: the first is found.
    if (Index_) Index_->try_emplace(entry.Name, Entries_.size());
    Entries_.push_back(std::move(entry));
}

void TIniSection::Set(std::string_view name, std::string_view value) {
    const size_t at = Find(name);
    if (at == npos) {
        Append({std::string(name), std::string(value), true});
        return;
    }
    TIniEntry& entry = Entries_[at];
    entry.Name.assign(name);  // same name without regard to case: the table stays valid
    entry.Value.assign(value);
    entry.HasSeparator = true;
}

bool TIniSection::Erase(std::string_view name) {
    const size_t at = Find(name);
    if (at == npos) return false;
    Entries_.erase(Entries_.begin() + static_cast<std::ptrdiff_t>(at));
    Index_.reset();  // positions after `at` moved
    return true;
}

// ---- TIniSectionTable ----

TIniSection* TIniSectionTable::Find(std::string_view name) {
    const auto found = ByName_.find(name);
    return found == ByName_.end() ? nullptr : &*found->second.First;
}

TIniSection& TIniSectionTable::FindOrAdd(std::string_view name) {
    if (TIniSection* section = Find(name)) return *section;
    return Append(std::string(name));
}

TIniSection& TIniSectionTable::Append(std::string name) {
    const auto added = Sections_.emplace(Sections_.end(), std::move(name));
    const auto [slot, inserted] = ByName_.try_emplace(std::string_view(added->Name()), TSlot{added, 1});
    if (!inserted) ++slot->second.Count;
    return *added;
}

bool TIniSectionTable::Erase(std::string_view name) {
    const auto found = ByName_.find(name);
    if (found == ByName_.end()) return false;
    const TSlot slot = found->second;
    ByName_.erase(found);
    if (slot.Count > 1) {
        // The next section of that name becomes the one that is found.
        auto next = std::next(slot.First);
        while (!SameTextNoCase(next->Name(), slot.First->Name())) ++next;
        ByName_.emplace(std::string_view(next->Name()), TSlot{next, slot.Count - 1});
    }
    Sections_.erase(slot.First);
    return true;
}

void TIniSectionTable::Clear() {
    ByName_.clear();
    Sections_.clear();
}

void TIniSectionTable::LoadLine(std::string_view line, TIniSection*& current) {
    line = TrimBlanks(line);
    if (line.empty() || line.front() == ';') return;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        current = &Append(std::string(TrimBlanks(line.substr(1, line.size() - 2))));
        return;
    }
    if (current == nullptr) return;  // lines before the first section
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        current->Append({std::string(line), {}, false});
    } else {
        current->Append({std::string(TrimBlanks(line.substr(0, equals))),
                         std::string(TrimBlanks(line.substr(equals + 1))), true});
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
        lines.push_back("[" + section.Name() + "]");
        for (const auto& entry : section.Entries()) lines.push_back(entry.Line());
        lines.emplace_back();
    }
    return lines;
}

}  // namespace tessarine
