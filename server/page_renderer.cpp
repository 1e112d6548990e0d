/*
 * Rendering takes two steps. The links of the stored header are first turned into their final
 * texts, in header order; the page is then rendered with a callback that picks a text by
 * placeholder index. Nothing is kept between calls.
 */
#include "server/page_renderer.h"

#include <vector>

#include "foundation/url_functions.h"
#include "settings/settings_links.h"

namespace tessarine {

TLinkTranslationRule TLinkTranslationRule::Of(const TOvelLinkTranslation& settings) {
    return {settings.Enabled(), settings.Followed(), settings.UnFollowed()};
}

std::string TranslateServedLink(std::string_view link, std::string_view page, std::string_view baseURL,
                                const TLinkTranslationRule& rule, const TIsDownloaded& isDownloaded) {
    if (!rule.Enabled) return std::string(link);
    const TOvelLinkKind kind = ClassifyLink(link, page);
    // Other kinds leave before isDownloaded is called, so the caller's test runs for absolute and
    // FTP links only.
    if (kind != lkAbsolute && kind != lkFTP) return std::string(link);
    const TLinkTranslation translation = isDownloaded(link) ? rule.Followed : rule.UnFollowed;
    if (translation != EltOffline) return std::string(link);
    std::string served;
    served.reserve(baseURL.size() + link.size());
    // Nothing is put between the two, so baseURL has to end in a slash.
    served.append(baseURL).append(link);
    return served;
}

std::string RenderServedPage(const TStoredPage& stored, std::string_view page, std::string_view baseURL,
                             const TLinkTranslationRule& rule, const TIsDownloaded& isDownloaded,
                             TPlaceholderEscape escape) {
    if (!stored.HasHeader) return std::string(stored.Body);
    std::vector<std::string> texts;
    texts.reserve(stored.Links.size());
    for (const std::string& link : stored.Links) {
        texts.push_back(TranslateServedLink(link, page, baseURL, rule, isDownloaded));
    }
    // The views handed out point into texts, which outlives the Render call.
    return stored.Render([&texts](size_t index) -> std::string_view { return texts[index]; }, escape);
}

}  // namespace tessarine
