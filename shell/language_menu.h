// The choice of the interface language: the submenu "Interface &Language"
// at the end of the View menu lists "English (built in)" and the files of
// the options' language store; choosing one sets the options' language,
// which every window follows at once.
//
// Ownership: the menu belongs to the main window; the options (and their
// store) outlive it. Threads: the GUI thread only.
#pragma once

class QMenu;

namespace tessarine {

class TMainForm;
class TOvelOptions;

// Adds the submenu; null when the main window has no View menu.
QMenu* InstallLanguageMenu(TMainForm& main, TOvelOptions& options);

}  // namespace tessarine
