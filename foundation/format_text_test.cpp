/*
 * Checks the size and duration texts and the image-kind codes with tables of inputs and expected
 * results, chosen mainly at the edges where the answer changes.
 */
#include "foundation/format_text.h"
#include "foundation/image_kind.h"

#include <gtest/gtest.h>

namespace tessarine {
namespace {

TEST(FormatSize, CutsToOneDecimalOfTheLargestUnitExceeded) {
    // Each unit is tried at its exact size and one byte above, because only the latter switches to
    // it. The row of 2047 leaves 1023 * 10 / 1024 = 9 tenths, and the last row shows that sizes
    // beyond the largest unit just get a longer number.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0 Bytes"},
        {1024, "1024 Bytes"},         // not above 1024
        {1025, "1.0 Kb"},
        {1536, "1.5 Kb"},
        {2047, "1.9 Kb"},             // cut, not rounded
        {1048576, "1024.0 Kb"},
        {1048577, "1.0 Mb"},
        {1073741824, "1024.0 Mb"},
        {1073741825, "1.0 Gb"},
        {5368709120 + 966367641, "5.8 Gb"},  // 5.8999...: cut
        {int64_t{1} << 50, "1048576.0 Gb"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatSize(bytes), text) << bytes;
}

TEST(FormatDuration, ListsTheNonZeroParts) {
    // 86401 has zero hours and minutes between two non-zero parts, so it shows that inner zeros
    // are left out as well.
    const std::pair<int64_t, const char*> cases[] = {
        {0, ""},         {-5, ""},           {1, "1s "},      {60, "1m "},
        {3661, "1h 1m 1s "}, {86400, "1d "}, {90061, "1d 1h 1m 1s "}, {86401, "1d 1s "},
        {3 * 86400 + 7200, "3d 2h "},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatDuration(seconds), text) << seconds;
}

TEST(ImageKindOf, MapsExtensionsWithoutRegardToCase) {
    // "jp" is the start of a known extension and must still fall to 21, so a match takes the whole
    // text.
    const std::pair<const char*, int> cases[] = {
        {"tif", 0},  {"TIFF", 0}, {"fax", 1},  {"Rgba", 2}, {"pic", 3},  {"win", 4},  {"pcc", 5},
        {"scr", 6},  {"pcd", 7},  {"pbm", 8},  {"pal", 9},  {"GIF", 10}, {"rpf", 11}, {"dib", 12},
        {"pdd", 13}, {"psp", 14}, {"png", 15}, {"cur", 16}, {"wmf", 18}, {"ico", 19}, {"jpeg", 20},
        {".JPG", 20}, {"webp", 21}, {"", 21},  {"jp", 21},
    };
    for (const auto& [extension, kind] : cases) EXPECT_EQ(ImageKindOf(extension), kind) << extension;
}

}  // namespace
}  // namespace tessarine
