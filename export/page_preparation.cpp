/*
 * Produces the output of one export file. Content not kept in the stored form passes through
 * unchanged; a stored page has its link texts copied, translated where the target is exported too,
 * and put back in place of the placeholders.
 */
#include "export/page_preparation.h"

#include <exception>
#include <vector>

#include "engine/stored_page.h"
#include "foundation/ascii_text.h"

namespace tessarine {
namespace {

constexpr int kResourceBase = 2000;

std::string_view Unquoted(std::string_view text) {
    if (!text.empty() && text.front() == '"') text.remove_prefix(1);
    if (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameTextNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

bool IsAbsoluteLinkText(std::string_view text) {
    text = Unquoted(text);
    return StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://") ||
           StartsWithNoCase(text, "ftp://") || StartsWithNoCase(text, "ftp.");
}

void PrepareContent(TOvelDepFile& file, const TOvelDepFiles& files, const TDeployTranslation& translation,
                    const std::function<void(const std::string& message)>& translationError) {
    if (!KeptInStoredForm(file.ContentType) || file.Content.empty()) {
        // The text is moved, not copied, so Content is empty afterwards; the clear makes that
        // certain, as a moved-from string may hold anything.
        file.Output = std::move(file.Content);
        file.Content.clear();
        return;
    }
    const TStoredPage page = ReadStoredPage(file.Content);
    std::vector<std::string> texts = page.Links;
    if (translation.Enabled) {
        // The try surrounds the whole loop: if the third link throws, the first two stay
        // translated and the rest keep their addresses.
        try {
            for (std::string& text : texts) {
                if (!IsAbsoluteLinkText(text)) continue;
                const int target = files.IndexOfURL(Unquoted(text));
                if (target < 0) continue;  // not exported: the online address stays
                if (files.ResourceMode) {
                    // The file with index 3 becomes "2003".
                    text = std::to_string(kResourceBase + target);
                } else if (translation.Followed == EltOffline) {
                    text = LocalNameHref(RelativeLink(file.LocalName, files.Get(target).LocalName));
                }
            }
        } catch (const std::exception& e) {
            if (translationError) translationError(e.what());
        }
    }
    // `texts` keeps the order and size of page.Links, so a placeholder's index still finds its own
    // link.
    file.Output = page.Render([&texts](size_t index) -> std::string_view { return texts[index]; },
                              PlaceholderEscapeFor(file.ContentType));
}

}  // namespace tessarine
