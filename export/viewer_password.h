// How the executable e-book asks for its password: on the terminal without
// echo when it has one; else in a small dialog (zenity or kdialog) when a
// desktop session is there; else as one line read from standard input (a
// script or a pipe).
//
// Main thread of the viewer; blocks until answered.
#pragma once

#include <optional>
#include <string>

namespace tessarine {

// The password typed, or none when the user gave up (closed the dialog,
// end of input).
std::optional<std::string> AskViewerPassword(const std::string& title, bool again);

}  // namespace tessarine
