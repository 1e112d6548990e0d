// The application's title: the caption of the message dialogs and the text
// the main window keeps in step with the active project ("<project> -
// Brackenmoor Tessarine"). GUI thread only.
#pragma once

#include <string>

namespace tessarine {

inline constexpr const char* kProductTitle = "Brackenmoor Tessarine";
// The maker's web site (a setting of our own choosing).
inline constexpr const char* kMakerHomePage = "https://tessarine.example.org/";

const std::string& ApplicationTitle();
void SetApplicationTitle(std::string title);

}  // namespace tessarine
