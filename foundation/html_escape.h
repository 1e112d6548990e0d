// Text placed into generated HTML (a title, an address, an attribute value)
// with the markup characters written as character references, so that what
// a server or a user typed can never open a tag or leave an attribute.
//
// Any thread.
#pragma once

#include <string>
#include <string_view>

namespace tessarine {

// `text` with &, <, >, " and ' written as character references.
std::string EscapeHTML(std::string_view text);

}  // namespace tessarine
