// The two small enumerations every link carries: the class of its raw text
// and the kind of tag it came from. They live here, beside the URL helpers,
// because ClassifyLink answers with a TOvelLinkKind and the image-viewer
// library compiles the URL helpers without the engine.
#pragma once

#include <cstdint>

namespace tessarine {

// Class of a raw link, as ClassifyLink computes it. Stored as one byte.
enum TOvelLinkKind : uint8_t {
    lkRelative = 0,      // relative to the page's directory
    lkRootRelative = 1,  // begins with "/"
    lkAbsolute = 2,      // begins with a http(s) scheme or the page's own server
    lkMail = 3,          // "mailto:"
    lkFTP = 4,           // "ftp://" or "ftp."
    lkScript = 5,        // "javascript:"
    lkEmpty = 6,         // empty or only a pair of double quotes
    lkAnchor = 7,        // "#name" on the page itself
};

// The tag a link was found in. Stored as one byte; only the members up to
// eptTH are ever written to a project file.
enum TOvelPublishedTagsKind : uint8_t {
    eptAnchor,
    eptApplet,
    eptArea,
    eptBase,
    eptBgSound,
    eptBody,
    eptComment,
    eptEmbed,
    eptForm,
    eptFrame,
    eptIFrame,
    eptImage,
    eptInput,
    eptLayer,
    eptLink,
    eptMeta,
    eptObject,
    eptRedirect,
    eptScript,
    eptSound,
    eptTable,
    eptTD,
    eptTR,
    eptTH,
    eptUnknown,
};

}  // namespace tessarine
