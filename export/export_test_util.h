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

// What the href and src attributes of the HTML files of an exported folder point to.
struct TExportedLinks {
    int Local = 0;                           // relative links to files that are there
    int Online = 0;                          // absolute addresses
    std::vector<std::string> Broken;         // relative links to nothing, or out of the folder
    std::vector<std::string> OnlineExported; // absolute addresses of exported files
};

// Walks every .html file under `root` with the program's tokenizer.
inline TExportedLinks CheckExportedLinks(const std::filesystem::path& root, const std::set<std::string>& exportedURLs) {
    namespace fs = std::filesystem;
    TExportedLinks report;
    const fs::path base = fs::canonical(root);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(base)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".html") continue;
        const std::string page = ReadFileBytes(entry.path());
        THtmlTokenizer tokenizer(page);
        while (tokenizer.Next()) {
            const THtmlToken& token = tokenizer.Token();
            if (token.Kind != THtmlTokenKind::StartTag) continue;
            for (const THtmlAttribute& attribute : token.Attributes) {
                if (!HtmlNameIs(attribute.Name, "href") && !HtmlNameIs(attribute.Name, "src")) continue;
                std::string scratch;
                const std::string value(DecodeHtmlAttribute(attribute.Value, scratch));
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
