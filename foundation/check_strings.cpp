/*
 * Keeps an ordered list of separately allocated entries and converts it to and from one
 * semicolon-separated text. SetText empties the list and sends each piece through Add, and Assign
 * is built from Text and SetText, so neither path carries check marks over: every entry they
 * create starts checked. Get and Delete share one bounds check that runs before the vector is
 * touched.
 */
#include "foundation/check_strings.h"

#include <stdexcept>

#include "foundation/ascii_text.h"

namespace tessarine {
namespace {

void CheckIndex(int index, int count) {
    if (index < 0 || index >= count) {
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    }
}

}  // namespace

void* TCheckString::QueryInterface(const TGUID& iid) {
    if (iid == IID) return this;
    return TObjectInterfaced::QueryInterface(iid);
}

void* TCheckStrings::QueryInterface(const TGUID& iid) {
    if (iid == IID) return this;
    return TPersitentInterfaced::QueryInterface(iid);
}

// The reference points at the entry's own heap object, so it stays valid while the vector grows
// and ends only when that entry is deleted or the list is cleared, which SetText and Assign also
// do.
TCheckString& TCheckStrings::Add(std::string value) {
    auto entry = std::make_unique<TCheckString>();
    entry->SetValue(std::move(value));
    Items_.push_back(std::move(entry));
    return *Items_.back();
}

TCheckString& TCheckStrings::Get(int index) {
    CheckIndex(index, Count());
    return *Items_[static_cast<size_t>(index)];
}

const TCheckString& TCheckStrings::Get(int index) const {
    CheckIndex(index, Count());
    return *Items_[static_cast<size_t>(index)];
}

void TCheckStrings::Delete(int index) {
    CheckIndex(index, Count());
    Items_.erase(Items_.begin() + index);
}

// The result counts unchecked entries too, so it can be passed straight to Get or Delete.
int TCheckStrings::IndexOfChecked(std::string_view value) const {
    for (size_t i = 0; i < Items_.size(); ++i) {
        if (Items_[i]->Checked() && SameTextNoCase(Items_[i]->Value(), value)) return static_cast<int>(i);
    }
    return -1;
}

std::string TCheckStrings::Text() const {
    std::string text;
    for (const auto& item : Items_) {
        text += item->Value();
        text += ';';
    }
    return text;
}

void TCheckStrings::SetText(std::string_view text) {
    Clear();
    while (!text.empty()) {
        const size_t end = text.find(';');
        Add(std::string(text.substr(0, end)));
        // Without a further ";" the rest is consumed whole; npos + 1 would wrap to 0, remove
        // nothing and keep the loop running forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

void TCheckStrings::Assign(const TPersitentInterfaced& source) {
    const auto* other = dynamic_cast<const TCheckStrings*>(&source);
    if (other == nullptr) {
        TPersitentInterfaced::Assign(source);
        return;
    }
    SetText(other->Text());  // a copy first, so assigning to itself is safe
}

}  // namespace tessarine
