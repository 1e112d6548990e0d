// The page stored in place of a response that redirects: a page in the
// stored form whose one link is the destination, which refreshes to it at
// once and tells the reader where the server sent them.
//
// Plain functions: safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace tessarine {

// `url` as a browser requests it: control characters, spaces, double quotes,
// "<" and ">" percent-encoded. A redirection target goes through this before
// it becomes a link, so that it can stand in a stored-form header line and
// in the page's text as it is.
std::string BrowserSafeURL(std::string_view url);

// The redirection page, in the stored form, for a fetch of `fetchedURL`
// redirected to `destination` (absolute, browser-safe). Its lines are joined
// by CR LF; link 0 is the URL of a link found on `fetchedURL` with the raw
// text `destination`.
std::string RedirectionPage(const std::string& fetchedURL, const std::string& destination);

}  // namespace tessarine
