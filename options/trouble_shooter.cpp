/*
 * Keeps the trouble-shooter pages and their show flags. Setting a flag, showing a page and loading
 * go through one add-if-missing search, so a name has at most one entry, while asking for a flag
 * adds nothing.
 */
#include "options/trouble_shooter.h"

#include "options/option_values.h"

namespace tessarine {

// Adding may move the vector's elements, so a returned reference holds only until the next call
// that adds a name.
std::pair<std::string, bool>& TOvelTroubleShooter::Entry(std::string_view name) {
    for (auto& trouble : Troubles_) {
        if (trouble.first == name) return trouble;
    }
    return Troubles_.emplace_back(std::string(name), true);
}

bool TOvelTroubleShooter::ShowFlag(std::string_view name) const {
    for (const auto& trouble : Troubles_) {
        if (trouble.first == name) return trouble.second;
    }
    return true;
}

void TOvelTroubleShooter::SetShowFlag(std::string_view name, bool show) { Entry(name).second = show; }

bool TOvelTroubleShooter::Show(std::string_view name, const TOptionsQuestions& questions) {
    // A copy, because the handler could change the text `name` refers to before the second lookup.
    const std::string key(name);
    if (!Entry(key).second) return true;
    if (!questions.TroubleShooter) return true;
    // The box counts however the page is closed: ticked and cancelled gives false now, and true
    // without a page next time.
    bool dontShowAgain = false;
    const bool ok = questions.TroubleShooter(key, dontShowAgain);
    // The handler may have run a window with its own loop: look the entry up again.
    Entry(key).second = !dontShowAgain;
    return ok;
}

void TOvelTroubleShooter::LoadSettings(IOvelCustomIniFile& store, std::string_view section) {
    Troubles_.clear();
    std::vector<std::string> names;
    store.ReadSection(section, names);
    for (const std::string& name : names) {
        if (name.empty()) continue;
        Entry(name).second = ReadOptionFlag(store, section, name, true);
    }
}

void TOvelTroubleShooter::SaveSettings(IOvelCustomIniFile& store, std::string_view section) const {
    EraseOptionSection(store, section);
    for (const auto& [name, show] : Troubles_) WriteOptionFlag(store, section, name, show);
}

}  // namespace tessarine
