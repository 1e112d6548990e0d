// The trouble-shooter pages the program may show (for instance "nocard" when
// the machine has no network adapter), each with a "show" flag that the
// page's "Don't show me this again" box clears. Stored as one Boolean key per
// trouble, named after it, in "FOvelTroubleShooter".
//
// Owned by the options; main thread only.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/ini_files.h"
#include "options/options_questions.h"

namespace tessarine {

class TOvelTroubleShooter {
public:
    static constexpr const char* kCaption = "Tessarine Troubleshooter";

    // The troubles in the order they became known, with their flags.
    const std::vector<std::pair<std::string, bool>>& Troubles() const { return Troubles_; }
    // The flag of `name`; an unknown trouble is shown (true).
    bool ShowFlag(std::string_view name) const;
    void SetShowFlag(std::string_view name, bool show);

    // Looks the trouble up (an unknown name is added with its flag set);
    // with the flag clear the answer is true and nothing is shown. Otherwise
    // the page goes to `questions.TroubleShooter` (none: true, flag kept);
    // afterwards the flag is the negation of its check box and the answer
    // is whether the page was closed with OK.
    bool Show(std::string_view name, const TOptionsQuestions& questions);

    // Reading clears the list first and takes every key of the section
    // (true only for 1); writing erases the section first.
    void LoadSettings(IOvelCustomIniFile& store, std::string_view section);
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section) const;

private:
    std::pair<std::string, bool>& Entry(std::string_view name);

    std::vector<std::pair<std::string, bool>> Troubles_;
};

}  // namespace tessarine
