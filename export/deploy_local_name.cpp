/*
 * Turns a URL into a relative file path, keeps the paths of one export apart, and builds the links
 * between them. DeployLocalName assembles a path from segments cleaned by SafeSegment, and Claim
 * then settles clashes with names given out earlier. RelativeLink and LocalNameHref turn two such
 * paths into the text of an href. The free functions hold no state, while TDeployNames remembers
 * its claims until Clear. Claim may change a folder or a file name, so links have to be built from
 * what it returned.
 */
#include "export/deploy_local_name.h"

#include <cstring>
#include <vector>

#include "foundation/ascii_text.h"
#include "foundation/url_functions.h"

namespace tessarine {
namespace {

// Longer segments are cut: file systems refuse names over 255 bytes.
constexpr size_t kMaxSegment = 200;
// An extension this long or shorter survives the cut.
constexpr size_t kMaxKeptExtension = 16;

// '/' is not in the set because AppendSafePath has already split on it. Bytes from 0x80 up pass,
// so UTF-8 names keep their characters.
bool IsUnsafeByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F || std::strchr("\\:*?\"<>|", c) != nullptr;
}

// The position of the extension's dot in a file name, or npos (a leading dot
// starts a name, not an extension).
size_t ExtensionDot(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view::npos : dot;
}

// Each unsafe byte is replaced by one "_", so the length stays the same. An empty segment becomes
// "_", and one made of dots alone becomes as many underscores: ".." gives "__".
std::string SafeSegment(std::string_view segment) {
    if (segment.empty()) return "_";
    std::string out;
    out.reserve(segment.size());
    bool onlyDots = true;
    for (char c : segment) {
        out += IsUnsafeByte(c) ? '_' : c;
        onlyDots = onlyDots && c == '.';
    }
    if (onlyDots) out.assign(out.size(), '_');
    // With 400 letters and ".html" the dot is at 400 and the extension has 5 bytes, so the stem is
    // cut to 195 and the result is exactly 200. The extension must be copied before resize drops
    // it.
    if (out.size() > kMaxSegment) {
        const size_t dot = ExtensionDot(out);
        const bool keepExtension = dot != std::string::npos && out.size() - dot <= kMaxKeptExtension;
        const std::string extension = keepExtension ? out.substr(dot) : std::string();
        out.resize(kMaxSegment - extension.size());
        out += extension;
    }
    return out;
}

// An empty segment inside the path turns into "_", so "a//b" gives "a/_/b". A leading slash would
// add a "_" folder in the same way, while a trailing one adds nothing.
void AppendSafePath(std::string& out, std::string_view path) {
    size_t start = 0;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (!out.empty()) out += '/';
        out += SafeSegment(path.substr(start, slash - start));
        start = slash + 1;
    }
}

bool EndsWithHtmlExtension(std::string_view name) {
    const size_t dot = ExtensionDot(name);
    if (dot == std::string_view::npos) return false;
    const std::string_view extension = name.substr(dot + 1);
    return SameTextNoCase(extension, "htm") || SameTextNoCase(extension, "html");
}

// Only the text is folded, so the needle must be passed in upper case.
bool ContainsNoCase(std::string_view text, std::string_view upperNeedle) {
    return AsciiUpperCase(text).find(upperNeedle) != std::string::npos;
}

// One leading slash and one trailing empty part are dropped, and an empty path gives no parts.
// Empty parts in the middle stay, so positions still match between two paths.
std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    if (!parts.empty() && parts.back().empty()) parts.pop_back();
    return parts;
}

std::string Folded(std::string_view text) { return AsciiLowerCase(text); }

}  // namespace

std::string DeployLocalName(std::string_view url, int index, std::string_view contentType) {
    std::string name(SchemeName(SchemeKind(url)));
    name += '/';
    name += SafeSegment(ServerOf(url, true, true));

    std::string fileName = FileNameOf(url);
    if (fileName.empty()) fileName = "index.html";
    // The index separates URLs that differ only in their query: page.php?x=1 as file 3 becomes
    // "page.php_pageid=3", and ?x=2 as file 4 becomes "page.php_pageid=4".
    if (!QueryPart(url).empty()) {
        fileName += "_pageid=";
        fileName += std::to_string(index);
    }
    // The test is on the name as exported: a query page keeps a usable
    // extension, and a folder's "index.html" needs none added.
    if (ContainsNoCase(contentType, "TEXT/HTML") && !EndsWithHtmlExtension(fileName)) fileName += ".html";

    std::string path = DirectoryOf(url);
    if (!path.empty() && path.back() != '/') path += '/';
    path += fileName;
    AppendSafePath(name, path);
    return name;
}

std::string RelativeLink(std::string_view from, std::string_view to) {
    const size_t slash = from.rfind('/');
    const std::vector<std::string_view> fromParts =
        SplitPath(slash == std::string_view::npos ? std::string_view() : from.substr(0, slash));
    const std::vector<std::string_view> toParts = SplitPath(to);
    size_t common = 0;
    // The last part of `to` is its file and never counts as shared, hence the + 1. From
    // "http/h/a/x.html" to "http/h/a" the match stops after two parts and gives "../a", not a bare
    // "../".
    while (common < fromParts.size() && common + 1 < toParts.size() && fromParts[common] == toParts[common]) {
        ++common;
    }
    std::string link;
    for (size_t i = common; i < fromParts.size(); ++i) link += "../";
    for (size_t i = common; i < toParts.size(); ++i) {
        if (i > common) link += '/';
        link += toParts[i];
    }
    return link;
}

std::string LocalNameHref(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string href;
    href.reserve(path.size());
    for (char c : path) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                           std::strchr("-._~!$()*+,;=@/", c) != nullptr;
        // strchr also finds the terminating zero of its list, so a zero byte would pass as plain
        // without the second test. '%' is not plain: a name holding "%20" is written "%2520",
        // which a browser decodes once, back to the real name.
        if (plain && u != 0) {
            href += c;
        } else {
            href += '%';
            href += kHex[u >> 4];
            href += kHex[u & 15];
        }
    }
    return href;
}

std::string TDeployNames::Claim(const std::string& name, int index) {
    const std::string tag = "_" + std::to_string(index);
    std::string used;       // folders as they are used
    std::string wanted;     // folded folders as the name asks for them
    size_t start = 0;
    // `wanted` grows with the folders asked for and `used` with those given out. After a file
    // "http/h/x.y", the folder "http/h/x.y/" maps to "http/h/x.y_1/", and later names asking for
    // it in any ASCII case follow it there.
    for (size_t slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1) {
        const std::string_view segment(name.data() + start, slash - start);
        wanted += Folded(segment);
        wanted += '/';
        const auto known = FolderMap_.find(wanted);
        if (known != FolderMap_.end()) {
            used = known->second;
            continue;
        }
        std::string folder = used + std::string(segment);
        // The first retry adds "_" + index, the second "_" + index + "_2", and so on.
        for (int n = 1; Files_.count(Folded(folder)) != 0; ++n) {
            folder = used + std::string(segment) + tag + (n > 1 ? "_" + std::to_string(n) : std::string());
        }
        used = folder + '/';
        FolderMap_.emplace(wanted, used);
        Folders_.insert(Folded(folder));
    }

    const std::string file = name.substr(start);
    const size_t dot = ExtensionDot(file);
    const std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);
    std::string result = used + file;
    // Both sets are searched, since a file may clash with a folder too. If "page_1.html" is taken,
    // file 3 asking for it gets "page_1_3.html".
    for (int n = 1; Files_.count(Folded(result)) != 0 || Folders_.count(Folded(result)) != 0; ++n) {
        result = used + stem + tag + (n > 1 ? "_" + std::to_string(n) : std::string()) + extension;
    }
    Files_.insert(Folded(result));
    return result;
}

// The three containers describe the same claims and must be emptied together; a leftover
// FolderMap_ entry would still send names to a renamed folder.
void TDeployNames::Clear() {
    Files_.clear();
    Folders_.clear();
    FolderMap_.clear();
}

}  // namespace tessarine
