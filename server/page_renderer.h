// How the project server turns a stored page back into HTML: every link
// placeholder is replaced by the link's online address or by its address on
// the server, as the project's link translation says.
//
// Plain functions and value types: safe from any thread (the downloaded test
// is the caller's, and runs on the calling thread).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/stored_page.h"
#include "settings/settings_types.h"

namespace tessarine {

class TOvelLinkTranslation;

// The three values of a project's link translation that rendering reads,
// taken together so that a page is rendered with one consistent set.
struct TLinkTranslationRule {
    bool Enabled = true;
    TLinkTranslation Followed = EltOffline;   // links to downloaded resources
    TLinkTranslation UnFollowed = eltOnline;  // links to everything else

    static TLinkTranslationRule Of(const TOvelLinkTranslation& settings);
    bool operator==(const TLinkTranslationRule&) const = default;
};

// Whether the project holds a downloaded copy of `url`.
using TIsDownloaded = std::function<bool(std::string_view url)>;

// The text that replaces the placeholder of header link `link` on the page
// `page` served under `baseURL`: with the translation enabled, an absolute
// link (http, https, ftp, or the page's own server) becomes baseURL + link
// when its case (downloaded or not) is set to EltOffline; every other link,
// mail addresses included, stays as it is.
std::string TranslateServedLink(std::string_view link, std::string_view page, std::string_view baseURL,
                                const TLinkTranslationRule& rule, const TIsDownloaded& isDownloaded);

// The page (or style sheet) with every placeholder replaced by its
// translated link, written as `escape` says, in one pass; a text that is not
// in the stored form comes back unchanged.
std::string RenderServedPage(const TStoredPage& stored, std::string_view page, std::string_view baseURL,
                             const TLinkTranslationRule& rule, const TIsDownloaded& isDownloaded,
                             TPlaceholderEscape escape = TPlaceholderEscape::Attribute);

}  // namespace tessarine
