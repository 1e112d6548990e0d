// Helpers of the export tests: a project document filled by hand, and
// stored pages made the way the page analysis makes them.
#pragma once

#include "foundation/url_functions.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/html_references.h"
#include "engine/html_tokenizer.h"
#include "engine/stored_page.h"
#include "engine/style_links.h"
#include "document/document.h"
#include "testsupport/test_util.h"

namespace tessarine::testing {

// A stored page of `pageURL` whose body is `pieces`: text, or "@n" (n
// digits only) for the placeholder of link n.
inline std::string StoredPage(const std::string& pageURL, const std::vector<std::string>& links,
                              const std::vector<std::string>& pieces) {
    std::string body;
    TStoredTextWriter writer(body);
    for (const std::string& piece : pieces) {
        if (piece.size() > 1 && piece[0] == '@' && piece.find_first_not_of("0123456789", 1) == std::string::npos) {
            writer.AppendPlaceholder(std::stoul(piece.substr(1)));
        } else {
            writer.AppendPage(piece);
        }
    }
    std::vector<TStoredLink> stored;
    for (const std::string& link : links) {
        const bool mail = link.rfind("mailto:", 0) == 0;
        stored.push_back({mail ? std::string_view(link).substr(7) : std::string_view(link), mail});
    }
    return ComposeStoredPage(stored, pageURL, body);
}

// A document in a folder of its own, filled with resources.
class TFilledDocument {
public:
    TFilledDocument() : Document_(nullptr, nullptr, Cache_.Path().string()) {}

    void Put(const std::string& url, const std::string& contentType, const std::string& content) {
        Document_.WriteString(url, "ContentType", contentType);
        Document_.SaveContent(url, content);
        Document_.WaitForJobs();
    }
    TOvelDocument& Document() { return Document_; }

private:
    TTempDir Cache_;
    TOvelDocument Document_;
};

// Percent escapes decoded (a path as a browser reads a file: URL).
inline std::string PercentDecoded(std::string_view text) { return DecodePercentEscapes(text); }

// Whether a link text starts with a scheme ("http:", "mailto:" ...).
inline bool HasScheme(std::string_view link) {
    const size_t colon = link.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = link[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) return false;
    }
    return true;
}

// What the links of the HTML and CSS files of an exported folder point to:
// href, src, every srcset candidate, and the url() and @import links of
// style attributes, <style> elements and style sheets.
struct TExportedLinks {
    int Local = 0;                           // relative links to files that are there
    int Online = 0;                          // absolute addresses
    std::vector<std::string> Broken;         // relative links to nothing, or out of the folder
    std::vector<std::string> OnlineExported; // absolute addresses of exported files
};

// The link texts of an exported HTML page, read with the program's tokenizer.
inline std::vector<std::string> ExportedPageLinks(const std::string& page) {
    std::vector<std::string> links;
    auto addStyle = [&](std::string_view css) {
        for (const TStyleLink& link : FindStyleLinks(css)) links.emplace_back(css.substr(link.Begin, link.End - link.Begin));
    };
    THtmlTokenizer tokenizer(page);
    bool styleOpen = false;
    while (tokenizer.Next()) {
        const THtmlToken& token = tokenizer.Token();
        if (token.Kind == THtmlTokenKind::RawText && styleOpen) addStyle(token.Source);
        styleOpen = token.Kind == THtmlTokenKind::StartTag && token.Tag == THtmlTag::Style;
        if (token.Kind != THtmlTokenKind::StartTag) continue;
        for (const THtmlAttribute& attribute : token.Attributes) {
            std::string scratch;
            const std::string value(DecodeHtmlAttribute(attribute.Value, scratch));
            if (HtmlNameIs(attribute.Name, "href") || HtmlNameIs(attribute.Name, "src")) {
                links.push_back(value);
            } else if (HtmlNameIs(attribute.Name, "srcset")) {
                size_t at = 0;
                while (at < value.size()) {
                    const size_t comma = value.find(", ", at);
                    const std::string candidate = value.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
                    const size_t begin = candidate.find_first_not_of(' ');
                    if (begin != std::string::npos) links.push_back(candidate.substr(begin, candidate.find(' ', begin) - begin));
                    at = comma == std::string::npos ? value.size() : comma + 2;
                }
            } else if (HtmlNameIs(attribute.Name, "style")) {
                addStyle(value);
            }
        }
    }
    return links;
}

// Walks every .html and .css file under `root`.
inline TExportedLinks CheckExportedLinks(const std::filesystem::path& root, const std::set<std::string>& exportedURLs) {
    namespace fs = std::filesystem;
    TExportedLinks report;
    const fs::path base = fs::canonical(root);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(base)) {
        const bool html = entry.path().extension() == ".html";
        const bool css = entry.path().extension() == ".css";
        if (!entry.is_regular_file() || (!html && !css)) continue;
        const std::string bytes = ReadFileBytes(entry.path());
        std::vector<std::string> links;
        if (html) {
            links = ExportedPageLinks(bytes);
        } else {
            for (const TStyleLink& link : FindStyleLinks(bytes)) links.push_back(bytes.substr(link.Begin, link.End - link.Begin));
        }
        for (const std::string& value : links) {
            const std::string where = entry.path().string() + ": " + value;
            if (value.empty() || value[0] == '#') continue;
            if (HasScheme(value)) {
                if (value.rfind("http", 0) == 0 || value.rfind("ftp", 0) == 0) {
                    ++report.Online;
                    if (exportedURLs.count(value.substr(0, value.find('#')))) report.OnlineExported.push_back(where);
                }
                continue;
            }
            std::string path = value.substr(0, value.find_first_of("#?"));
            const fs::path target = (entry.path().parent_path() / PercentDecoded(path)).lexically_normal();
            const std::string relative = target.lexically_relative(base).string();
            if (relative.empty() || relative.rfind("..", 0) == 0 || !fs::is_regular_file(target)) {
                report.Broken.push_back(where);
            } else {
                ++report.Local;
            }
        }
    }
    return report;
}

// Every regular file under `root` by its path relative to `root`, with its bytes.
inline std::map<std::string, std::string> FolderContents(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[entry.path().lexically_relative(root).string()] = ReadFileBytes(entry.path());
        }
    }
    return files;
}

}  // namespace tessarine::testing
