// The desktop wallpaper, set through the desktop's own settings command. Only
// GNOME's `gsettings` (org.gnome.desktop.background) is known; elsewhere the
// call reports failure. Any thread; blocks while the command runs.
#pragma once

#include <string>
#include <vector>

namespace tessarine {

// The argument vectors (program first) that set `file` as wallpaper with
// `style`: 0 tiled, 1 and 3 centred (the desktop has no free origin), 2
// stretched, 6 fitted, 10 filled, 22 spanned, anything else centred.
std::vector<std::vector<std::string>> WallpaperCommands(const std::string& file, int style);

// Runs WallpaperCommands; `x` and `y` (the origin for style 3) are not
// supported by the desktop and ignored. True when the picture and its
// placement were set; false without `gsettings` or when it refuses.
bool SetWallpaper(const std::string& file, int style, int x, int y);

}  // namespace tessarine
