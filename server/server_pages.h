// The pages the project server writes itself: the "Page not available
// offline" page for an address the project has no copy of, and the refusal
// sent to a client on another address.
//
// Plain functions: safe from any thread.
#pragma once

#include "foundation/html_escape.h"

#include <string>
#include <string_view>

namespace tessarine {

// The offline page for the requested text `requested` (a project URL, or
// whatever the client asked for). Lines joined by CR LF; the first line,
// "<TESSARINE DOCUMENT CONTENT>", is part of the page. The requested text
// comes from the request: it is shown and linked HTML-escaped, and a scheme
// other than http, https or ftp is never linked as such, so that no link to
// the server can make it run script in its own pages.
std::string OfflinePage(std::string_view requested);

// The whole answer to a refused remote client.
std::string_view AccessDeniedPage();

}  // namespace tessarine
