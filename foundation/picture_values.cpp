/*
 * Names picture formats, recognises pictures and looks up slide-show delays. The content type
 * decides first and the URL's extension is the fallback; delay lookups go through
 * ClampSlideShowDelay, so a bad index cannot leave the table.
 */
#include "foundation/picture_values.h"

#include <array>

#include "foundation/ascii_text.h"
#include "foundation/format_text.h"
#include "foundation/image_kind.h"
#include "foundation/url_functions.h"

namespace tessarine {
namespace {

constexpr std::string_view kImagePrefix = "IMAGE/";

// Must hold kSlideShowDelayCount values: a missing one would compile and leave a zero at the end.
constexpr std::array<int64_t, kSlideShowDelayCount> kDelays = {
    0,       30,      100,      500,      1000,     2000,     3000,     4000,     5000,    6000,
    7000,    8000,    9000,     10000,    15000,    20000,    30000,    45000,    60000,   120000,
    180000,  240000,  300000,   360000,   420000,   480000,   540000,   600000,   1200000, 1800000,
    2400000, 3600000, 7200000,  14400000, 28800000, 86400000, 864000000,
};

bool HasImageContentType(std::string_view contentType) {
    return contentType.size() >= kImagePrefix.size() &&
           SameTextNoCase(contentType.substr(0, kImagePrefix.size()), kImagePrefix);
}

}  // namespace

std::string PictureFormatName(std::string_view contentType, std::string_view url) {
    if (!HasImageContentType(contentType)) return AsciiUpperCase(ExtensionOf(url));
    std::string_view rest = contentType.substr(kImagePrefix.size());
    const size_t blank = rest.find(' ');
    if (blank != std::string_view::npos && blank > 0) rest = rest.substr(0, blank);
    // Done after the cut at the blank: "jpeg; charset=x" first becomes "jpeg;" and then "jpeg".
    if (!rest.empty() && rest.back() == ';') rest.remove_suffix(1);
    return std::string(rest);
}

bool IsPictureResource(std::string_view contentType, std::string_view url) {
    return HasImageContentType(contentType) || ImageKindOf(ExtensionOf(url)) < 21;
}

// Takes 64 bits so that a stored value is limited before it is narrowed to int: 5000 gives 36.
int ClampSlideShowDelay(int64_t index) {
    if (index < 0) return 0;
    if (index >= kSlideShowDelayCount) return kSlideShowDelayCount - 1;
    return static_cast<int>(index);
}

int64_t SlideShowDelay(int index) { return kDelays[static_cast<size_t>(ClampSlideShowDelay(index))]; }

std::string SlideShowDelayCaption(int index) {
    // Whole seconds only, so 500 ms divides to 0, and an empty duration is replaced below.
    std::string duration = FormatDuration(SlideShowDelay(index) / 1000);
    if (duration.empty()) duration = "0 seconds";
    return "miliseconds (" + duration + ")";
}

}  // namespace tessarine
