// The links of style sheet text: every url(...) and every @import, found in
// one pass over the bytes. Comments and strings are skipped, so a "url(" in
// either names nothing. Plain functions, safe from any thread.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tessarine {

// One link of a style sheet: the URL's bytes are text[Begin, End), without
// the quotes or blanks around it. Links that cannot be taken as written (a
// CSS escape in them, an empty text, a "data:" address) are not reported.
struct TStyleLink {
    size_t Begin = 0;
    size_t End = 0;
    bool Import = false;  // the sheet of an @import (else a picture, font ...)
};

// The links of `text` in order of position.
std::vector<TStyleLink> FindStyleLinks(std::string_view text);

// Whether `contentType` names a style sheet ("text/css", any case, with or
// without parameters).
bool IsStyleSheetType(std::string_view contentType);

}  // namespace tessarine
