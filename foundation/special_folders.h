// The folders of the user's desktop session that the program puts files in
// or offers as starting points, following the XDG base and user directories.
// Reads the environment and ~/.config/user-dirs.dirs on every call; any thread.
#pragma once

#include <string>

namespace tessarine {

enum TSpecialFolder : int {
    sfStartMenu = 0,         // $XDG_DATA_HOME/applications
    sfPrograms = 1,          // the same: Linux menus have no separate programs folder
    sfDrives = 2,            // none (a virtual folder)
    sfDesktopDirectory = 3,  // XDG_DESKTOP_DIR, else ~/Desktop when it exists
    sfDocuments = 4,         // XDG_DOCUMENTS_DIR, else the home folder
    sfAppData = 5,           // $XDG_CONFIG_HOME/tessarine
    sfFavorites = 6,         // none
    sfTemplates = 7,         // XDG_TEMPLATES_DIR, else none
    sfDesktop = 8,           // as sfDesktopDirectory
    sfInternetCache = 9,     // $XDG_CACHE_HOME/tessarine
    sfCookies = 11,          // none: browsers keep cookies in their own profiles
};

// The folder's path without a trailing "/" (the folder need not exist yet);
// empty when the desktop has no such folder or the kind is unknown.
std::string SpecialFolder(int kind);

// The user's home folder ($HOME, else the password database); empty when unknown.
std::string HomeFolder();

}  // namespace tessarine
