/*
 * Sets the desktop picture by running a fixed series of `gsettings` commands. WallpaperCommands
 * turns the file into a URI and the style number into the desktop's word for it, and SetWallpaper
 * runs the resulting commands one after another, giving up at the first failure that matters.
 * Nothing is rolled back, so a failure at the second command leaves the new picture in place.
 */
#include "foundation/desktop_wallpaper.h"

#include <filesystem>

#include "foundation/run_program.h"

namespace tessarine {
namespace {

const char* const kSchema = "org.gnome.desktop.background";

// "file://" and the absolute path with every byte outside the unreserved
// characters and "/" percent-encoded.
std::string FileUri(const std::string& file) {
    // With an error code passed in, `absolute` reports a failure there and does not throw a
    // filesystem error.
    std::error_code error;
    const std::string path = std::filesystem::absolute(file, error).string();
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (char c : path) {
        // Plain char may be signed, and a negative value would give a negative index into kHex
        // below. A blank, 0x20, becomes "%20".
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            std::string_view("-._~/").find(c) != std::string_view::npos) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[b >> 4];
            uri += kHex[b & 15];
        }
    }
    return uri;
}

const char* PictureOption(int style) {
    switch (style) {
        case 0: return "wallpaper";
        case 2: return "stretched";
        case 6: return "scaled";
        case 10: return "zoom";
        case 22: return "spanned";
        default: return "centered";
    }
}

}  // namespace

// The order matters: SetWallpaper treats the last command as optional, so a required one must be
// placed before it.
std::vector<std::vector<std::string>> WallpaperCommands(const std::string& file, int style) {
    const std::string uri = FileUri(file);
    return {
        {"gsettings", "set", kSchema, "picture-uri", uri},
        {"gsettings", "set", kSchema, "picture-options", PictureOption(style)},
        {"gsettings", "set", kSchema, "picture-uri-dark", uri},  // only newer desktops have it
    };
}

bool SetWallpaper(const std::string& file, int style, int /*x*/, int /*y*/) {
    const auto commands = WallpaperCommands(file, style);
    for (size_t i = 0; i < commands.size(); ++i) {
        const std::vector<std::string> arguments(commands[i].begin() + 1, commands[i].end());
        int exitCode = -1;
        try {
            exitCode = RunAndWait(commands[i].front(), arguments);
        } catch (const ERunProgramError&) {
            return false;
        }
        // A refusal of the last command is ignored because the dark-mode key may not exist.
        // Failing to start the program at all still returns false, for any of the commands.
        if (exitCode != 0 && i + 1 < commands.size()) return false;
    }
    return true;
}

}  // namespace tessarine
