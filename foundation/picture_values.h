// Values that the picture browser, the thumbnail list and the image viewer
// share: the format name of a stored picture and the slide-show delay table.
// Plain functions, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessarine {

// The format name of a stored picture. For a content type beginning with
// "image/" (any case): the text after it up to the first blank (the whole
// rest when the blank comes first), without a final ";" ("image/jpeg;
// q=1" gives "jpeg"). Otherwise the URL's extension in upper case ("PNG").
std::string PictureFormatName(std::string_view contentType, std::string_view url);

// Whether a stored resource is a picture: an "image/" content type, or an
// extension whose image kind is a picture type (below 21).
bool IsPictureResource(std::string_view contentType, std::string_view url);

// The slide-show delays in milliseconds, indexed 0 .. kSlideShowDelayCount-1.
inline constexpr int kSlideShowDelayCount = 37;
// The delay of `index`; an index below 0 counts as 0 and above the table as the last.
int64_t SlideShowDelay(int index);
// A stored delay index as it is used: below 0 is 0, above the table the last.
int ClampSlideShowDelay(int64_t index);
// The label beside the delay slider: "miliseconds (1m 30s )", the delay in
// whole seconds as FormatDuration writes it, "0 seconds" below one second.
std::string SlideShowDelayCaption(int index);

}  // namespace tessarine
