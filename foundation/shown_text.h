// Text from outside the program (servers, project files, requests from a
// browser) made fit to print on a terminal line or in a message. A control
// character in a URL, a page title or an error message would otherwise reach
// the terminal as it is: an escape sequence rewrites the screen or the window
// title, a tab or a line break breaks the columns of the listings.
//
// Escaped are the C0 controls, DEL and the C1 controls as UTF-8 (U+0080 to
// U+009F); everything else, non-Latin text included, passes unchanged.
// Plain functions: safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace tessarine {

// A URL with those bytes percent-encoded ("%1B"): it still names the same
// resource and can be pasted into a browser.
std::string ShownURL(std::string_view url);

// Any other text with those bytes written as "\x1b".
std::string ShownText(std::string_view text);

}  // namespace tessarine
