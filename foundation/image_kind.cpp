/*
 * Looks an extension up in a fixed table by a linear search that ignores case and gives a
 * catch-all code when nothing matches.
 */
#include "foundation/image_kind.h"

#include "foundation/ascii_text.h"

namespace tessarine {

int ImageKindOf(std::string_view extension) {
    struct TKind {
        const char* Extension;
        int Kind;
    };
    static constexpr TKind kKinds[] = {
        {"TIF", 0},  {"TIFF", 0}, {"FAX", 1},  {"BW", 2},   {"RGB", 2},  {"RGBA", 2}, {"SGI", 2},
        {"CEL", 3},  {"PIC", 3},  {"TGA", 4},  {"VST", 4},  {"ICB", 4},  {"VDA", 4},  {"WIN", 4},
        {"PCX", 5},  {"PCC", 5},  {"SCR", 6},  {"PCD", 7},  {"PPM", 8},  {"PGM", 8},  {"PBM", 8},
        {"CUT", 9},  {"PAL", 9},  {"GIF", 10}, {"RLA", 11}, {"RPF", 11}, {"BMP", 12}, {"RLE", 12},
        {"DIB", 12}, {"PSD", 13}, {"PDD", 13}, {"PSP", 14}, {"PNG", 15}, {"ANI", 16}, {"CUR", 16},
        {"EMF", 18}, {"WMF", 18}, {"ICO", 19}, {"JPG", 20}, {"JPEG", 20},
    };
    // The emptiness test must come first, since `front` needs at least one character. Just one dot
    // is removed, so "..jpg" is not recognised.
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    for (const auto& kind : kKinds) {
        if (SameTextNoCase(extension, kind.Extension)) return kind.Kind;
    }
    // The fallback lies above every code in the table, so it cannot be mistaken for a known kind;
    // 17 is not assigned there.
    return 21;
}

}  // namespace tessarine
