/*
 * Builds the list of files for one export run and handles each file's bytes. Add settles index,
 * type and local name once; afterwards a file's content can be loaded and released repeatedly
 * without touching them.
 */
#include "export/deploy_files.h"

#include "foundation/ascii_text.h"

namespace tessarine {

// ContentType is declared before MimeType, so it is made from the parameter before that is moved
// away; swapping the two members would leave it empty.
TOvelDepFile::TOvelDepFile(IOvelDocument* document, TOvelDeployManager* manager, std::string url, int index,
                           std::string mimeType)
    : ContentType(AsciiUpperCase(mimeType)),
      MimeType(std::move(mimeType)),
      Download(document),
      Manager(manager),
      URL(std::move(url)),
      Index(index) {}

bool TOvelDepFile::LoadContent() {
    Content.clear();
    if (Download == nullptr) return true;
    return Download->LoadContent(URL, Content) == kDocOk;
}

void TOvelDepFile::Release() {
    // Swapping with an empty string gives the memory back, where clear would usually keep the
    // capacity.
    std::string().swap(Content);
    std::string().swap(Output);
}

// Searches rather than compares, so a type with parameters, such as text/html; charset=utf-8,
// counts too.
bool TOvelDepFile::IsHtml() const { return ContentType.find("TEXT/HTML") != std::string::npos; }

TOvelDepFile& TOvelDepFiles::Add(IOvelDocument* document, TOvelDeployManager* manager, const std::string& url) {
    std::string contentType;
    if (document != nullptr) document->ReadString(url, "ContentType", contentType);
    const int index = Count();
    auto file = std::make_unique<TOvelDepFile>(document, manager, url, index, std::move(contentType));
    file->LocalName = Names_.Claim(DeployLocalName(url, index, file->ContentType), index);
    // Leaves an existing entry alone, so a URL added at 0 and again at 3 is still found at 0.
    ByURL_.try_emplace(url, index);
    Files_.push_back(std::move(file));
    return *Files_.back();
}

void TOvelDepFiles::Clear() {
    Files_.clear();
    ByURL_.clear();
    Names_.Clear();
    StartIndex = -1;
}

int TOvelDepFiles::IndexOfURL(std::string_view url) const {
    const auto found = ByURL_.find(url);
    return found == ByURL_.end() ? -1 : found->second;
}

}  // namespace tessarine
