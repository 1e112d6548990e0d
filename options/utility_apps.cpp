/*
 * Keeps a list of registered outside programs and moves it to and from one section of an ini
 * store. Each program is a separate heap object, so references from Add and pointers from Find
 * stay valid while the list grows, until that program is deleted or the list is cleared, loaded or
 * assigned anew. Saving numbers the programs from 0 by position, and loading rebuilds them in that
 * order.
 */
#include "options/utility_apps.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/ascii_text.h"
#include "options/option_values.h"

namespace tessarine {

TOvelUtilityApp& TOvelUtilityApps::Add() {
    Items_.push_back(std::make_unique<TOvelUtilityApp>());
    return *Items_.back();
}

void TOvelUtilityApps::Delete(int index) {
    if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    Items_.erase(Items_.begin() + index);
}

TOvelUtilityApp* TOvelUtilityApps::Find(std::string_view caption) {
    for (auto& item : Items_) {
        if (SameTextNoCase(item->Caption, caption)) return item.get();
    }
    return nullptr;
}

void TOvelUtilityApps::Assign(const TPersitentInterfaced& source) {
    const auto* other = dynamic_cast<const TOvelUtilityApps*>(&source);
    if (other == nullptr) return TPersitentInterfaced::Assign(source);
    // Without this check, clearing the list would destroy the programs about to be copied.
    if (other == this) return;
    Items_.clear();
    for (const auto& item : other->Items_) Items_.push_back(std::make_unique<TOvelUtilityApp>(*item));
}

void TOvelUtilityApps::LoadSettings(IOvelCustomIniFile& store, std::string_view section) {
    Items_.clear();
    const int32_t count = store.ReadInteger(section, "Count_", 0);
    // A damaged count cannot make us create millions of empty programs: no
    // file we write holds more programs than five keys each.
    std::vector<std::string> names;
    store.ReadSection(section, names);
    // Count_ is itself a key, so two programs give 11 keys and 11 / 5 = 2. A count of 1000000 over
    // the same keys is cut to 2, and a negative one makes the loop do nothing.
    const int32_t limit = std::min<int32_t>(count, static_cast<int32_t>(names.size() / 5));
    for (int32_t i = 0; i < limit; ++i) {
        const std::string prefix = std::to_string(i);
        TOvelUtilityApp& app = Add();
        app.Caption = store.ReadString(section, prefix + "FCaption", "");
        app.Enabled = ReadOptionFlag(store, section, prefix + "FEnabled", false);
        app.File = store.ReadString(section, prefix + "FFile", "");
        // The cast keeps the low 16 bits: a stored 65537 becomes 1.
        app.HotKey = static_cast<uint16_t>(store.ReadInteger(section, prefix + "FHotKey", 0));
        app.WindowStyle = static_cast<uint8_t>(store.ReadInteger(section, prefix + "FWindowStyle", 0));
    }
}

void TOvelUtilityApps::SaveSettings(IOvelCustomIniFile& store, std::string_view section) const {
    // Going from three programs to one would otherwise leave the keys starting with 1 and 2
    // behind, and they would raise the limit computed on loading.
    EraseOptionSection(store, section);
    store.WriteInteger(section, "Count_", Count());
    for (int i = 0; i < Count(); ++i) {
        const std::string prefix = std::to_string(i);
        const TOvelUtilityApp& app = *Items_[i];
        store.WriteString(section, prefix + "FCaption", app.Caption);
        WriteOptionFlag(store, section, prefix + "FEnabled", app.Enabled);
        store.WriteString(section, prefix + "FFile", app.File);
        store.WriteInteger(section, prefix + "FHotKey", app.HotKey);
        store.WriteInteger(section, prefix + "FWindowStyle", app.WindowStyle);
    }
}

}  // namespace tessarine
