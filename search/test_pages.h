// For the search tests and benchmark: putting downloaded pages into a project
// without a crawl, as the engine leaves them (link in the downloaded list,
// status, content type, stored content), and a content search run to its end.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/page_analyzer.h"
#include "project/project.h"

namespace tessarine::testing {

// The stored form of `html` as the page analysis writes it for `url`.
inline std::string StoredFormOf(const std::string& url, std::string_view html) {
    TOvelHTMLElements analyser;
    analyser.SetPage(url);
    return analyser.Analyze(html);
}

// Adds a resource to the engine's list of that document status (Ready by
// default) and its index keys and content to the document; `content` is
// stored as given for a downloaded one. Returns the link's URL.
inline std::string AddDownloaded(TOvelProject& project, const std::string& url, const std::string& contentType,
                                 std::string_view content, uint8_t status = kStatusReady) {
    auto link = std::make_unique<TOvelLink>(url);
    link->SetRawLink(url);
    const std::string name = link->URL();
    project.Engine().AddRestoredLink(std::move(link), status);
    TOvelDocument& document = project.Document();
    document.SetStatus(name, status);
    document.WriteString(name, "ContentType", contentType);
    if (status == 0) document.SaveContent(name, content);
    return name;
}

// A downloaded HTML page, analysed into its stored form.
inline std::string AddPage(TOvelProject& project, const std::string& url, std::string_view html,
                           const std::string& contentType = "text/html") {
    return AddDownloaded(project, url, contentType, StoredFormOf(url, html));
}

}  // namespace tessarine::testing
