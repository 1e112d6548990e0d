/*
 * Turns a bookmark tree into the text lines of an export file, and gathers the downloaded pages
 * its offline bookmarks need. The output is either a script-driven HTML page, with one addItem
 * call per node followed by a fixed template, or a help contents file of nested lists. Both
 * writers walk the tree depth first and append to the caller's line vector, replacing offline
 * addresses with the exported file where there is one. Text passes through an escaping function
 * suited to its place, since captions and URLs can hold any characters.
 */
#include "export/bookmarks_page.h"

#include <cstdint>

#include "engine/stored_page.h"
#include "export/deploy_local_name.h"
#include "foundation/html_escape.h"

namespace tessarine {
namespace {

// In resource mode a file is linked by number, this base plus its index: file 3 becomes "2003".
constexpr int kResourceBase = 2000;

// The rest of the bookmarks page after the generated lines: the end of
// construct(), the tree's behaviour, its styles and the body.
constexpr std::string_view kPageTemplate = R"page(  var pictures = document.getElementsByTagName("img");
  for (var i = 0; i < pictures.length; i++) {
    var picture = pictures[i];
    if (picture.id.indexOf("img-exp") != 0) continue;
    var sub = document.getElementById("div_sub_" + picture.id.substring(8));
    if (sub && !sub.hasChildNodes()) {
      picture.src = imgMinus;
      picture.parentNode.style.cursor = "default";
    }
  }
}

function exp(id) {
  var item = document.getElementById("div_" + id);
  if (!item || item.childNodes.length <= 2) return;
  var sub = document.getElementById("div_sub_" + id);
  var open = sub.style.display != "block";
  sub.style.display = open ? "block" : "none";
  document.getElementById("img-exp_" + id).src = open ? imgMinus : imgPlus;
  document.getElementById("img-bok_" + id).src = open ? imgBookOpen : imgBook;
}

function selpage(id, link) {
  var spans = document.getElementsByTagName("span");
  for (var i = 0; i < spans.length; i++) {
    if (spans[i].className == "pagesel") spans[i].className = "pageunsel";
  }
  document.getElementById("spn_" + id).className = "pagesel";
  if (link != "none") window.location.href = link;
}

function picture(id, src) {
  var element = document.createElement("img");
  element.id = id;
  element.src = src;
  element.alt = "";
  return element;
}

function addItem(id, childOf, content, link) {
  var item = document.createElement("div");
  item.id = "div_" + id;
  var text = document.createElement("span");
  text.id = "spn_" + id;
  text.className = "pageunsel";
  text.appendChild(document.createTextNode(content));
  if (link == "none") {
    item.className = "mainmenu";
    var expander = picture("img-exp_" + id, imgPlus);
    var book = picture("img-bok_" + id, imgBook);
    expander.onclick = function () { exp(id); };
    book.onclick = function () { exp(id); };
    text.onclick = function () { selpage(id, "none"); };
    text.ondblclick = function () { exp(id); };
    var sub = document.createElement("div");
    sub.id = "div_sub_" + id;
    sub.className = "submenu";
    sub.style.display = "none";
    item.appendChild(expander);
    item.appendChild(book);
    item.appendChild(text);
    item.appendChild(sub);
  } else {
    item.className = "submenu";
    text.title = content;
    text.onclick = function () { selpage(id, link); return false; };
    item.appendChild(picture("img-pg_" + id, imgPage));
    item.appendChild(text);
  }
  document.getElementById(childOf).appendChild(item);
}
</script>
<style type="text/css">
.mainmenu, .submenu, .pageunsel, .pagesel {
  font-family: Tahoma, Verdana, sans-serif;
  font-size: 11px;
  cursor: pointer;
}
.submenu { padding-left: 15px; }
.pageunsel, .pagesel { height: 15px; padding-top: 1px; padding-bottom: 1px; }
.pagesel { color: white; background-color: navy; }
img { vertical-align: middle; border: 0; }
</style>
</HEAD>
<BODY onload="construct()">
<div id="parentdiv"></div><br>
</BODY>
</HTML>)page";

constexpr std::string_view kPageHead[] = {
    "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">",
    "<HTML>",
    "<HEAD>",
    "<meta name=\"GENERATOR\" content=\"Brackenmoor Tessarine\">",
};

// One code point of UTF-8 text at `at` (advanced past it); a byte that
// starts no valid sequence stands for itself (as in Latin-1).
uint32_t NextCodePoint(std::string_view text, size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The top bits of the lead byte give the sequence length; 0 marks a byte that cannot start
    // one, such as a stray continuation byte. For C3 A9 the lead gives length 2 and the bits 3,
    // and the next byte adds 29 hexadecimal, making E9.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    uint32_t code = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    // The length is checked against the text first, so the loop never reads past its end.
    bool valid = length != 0 && at + length <= text.size();
    for (size_t i = 1; valid && i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        valid = (next >> 6) == 2;
        code = (code << 6) | (next & 0x3F);
    }
    // The smallest code point that needs each length, indexed by length. It rejects overlong
    // forms: C0 80 decodes to 0, below 0x80. Surrogates and values above 0x10FFFF are refused on
    // the next line.
    static constexpr uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && code >= kShortest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (!valid) {
        // Moves on by one byte only, so a valid sequence right after the bad byte is still
        // recognised and the callers' loops always advance.
        ++at;
        return lead;
    }
    at += length;
    return code;
}

// Writes exactly four digits, the highest first: E9 becomes 00E9. The value must fit in 16 bits,
// because higher bits are dropped.
void AppendHex4(std::string& out, uint32_t value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 15];
}

// A double-quoted script string that reads back as `text`; ASCII only, and
// nothing in it can end the script element.
std::string ScriptString(std::string_view text) {
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        const uint32_t code = NextCodePoint(text, at);
        // Markup characters are escaped too, although a script string could hold them: a caption
        // with "</script>" would otherwise end the element early.
        if (code >= 0x20 && code < 0x7F && code != '"' && code != '\\' && code != '<' && code != '>' &&
            code != '&' && code != '\'') {
            out += static_cast<char>(code);
        } else if (code > 0xFFFF) {
            out += "\\u";
            // A script escape holds 16 bits, so larger code points become a surrogate pair. For
            // 1F600 the remainder is F600; its upper part 3D gives D83D and its lower ten bits 200
            // give DE00.
            AppendHex4(out, 0xD800 + ((code - 0x10000) >> 10));
            out += "\\u";
            AppendHex4(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += "\\u";
            AppendHex4(out, code);
        }
    }
    out += '"';
    return out;
}

// Text for an HTML element or attribute, ASCII only.
std::string HtmlText(std::string_view text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const uint32_t code = NextCodePoint(text, at);
        if (code >= 0x20 && code < 0x7F && code != '"' && code != '<' && code != '>' && code != '&') {
            out += static_cast<char>(code);
        } else {
            // A decimal reference reads the same in whatever encoding the browser assumes, and the
            // page declares none: an e with acute accent becomes "&#233;".
            out += "&#" + std::to_string(code) + ";";
        }
    }
    return out;
}

// Text for an attribute of the help contents file: the bytes as they are,
// only the markup characters written as references.
std::string ContentsAttribute(std::string_view text) { return EscapeHTML(text); }

// substr shortens its count for an address smaller than the prefix, so an empty address is simply
// not offline.
bool IsOffline(std::string_view address) { return address.substr(0, kOfflineBookmarkPrefix.size()) == kOfflineBookmarkPrefix; }

// The exported file an offline address names, or -1; `projectURL` gets the URL.
int OfflineFile(std::string_view address, const TOvelDepFiles& files, std::string_view& projectURL) {
    // The address must have passed IsOffline. The resulting view points into it, so it is valid
    // only as long as the address string.
    projectURL = address.substr(kOfflineBookmarkPrefix.size());
    return files.IndexOfURL(projectURL);
}

std::string ContentTypeOf(IOvelDocument& document, const std::string& url) {
    std::string type;
    document.ReadString(url, "ContentType", type);
    // Upper-cased so that callers can search for "TEXT/HTML" whatever the case; they look for a
    // part of the text because parameters such as a charset may follow.
    return AsciiUpperCase(type);
}

void CollectFrom(const std::vector<TOvelBookmarkNode>& nodes, const TDownloadedURLs& downloaded,
                 IOvelDocument& document, bool includeLinked, std::vector<std::string>& urls) {
    for (const TOvelBookmarkNode& node : nodes) {
        if (node.Folder) {
            CollectFrom(node.Children, downloaded, document, includeLinked, urls);
            continue;
        }
        if (!IsOffline(node.URL)) continue;
        // A bookmark may name a page that was never downloaded or is gone; it is left out.
        // Otherwise the URL is added in the form the downloaded list holds.
        const std::string* page = downloaded.Find(std::string_view(node.URL).substr(kOfflineBookmarkPrefix.size()));
        if (page == nullptr) continue;
        urls.push_back(*page);
        if (!includeLinked || ContentTypeOf(document, *page).find("TEXT/HTML") == std::string::npos) continue;
        std::string stored;
        // If the content cannot be loaded, the page itself stays in the list and only its links
        // are missed.
        if (document.LoadContent(*page, stored) != kDocOk) continue;
        for (const std::string& link : ReadStoredPage(stored).Links) {
            const std::string* linked = downloaded.Find(link);
            // Linked HTML pages are left out, so this adds the files a page uses, such as
            // pictures, and goes no further than one step. Nothing removes duplicates: a picture
            // linked from two bookmarked pages appears twice.
            if (linked != nullptr && ContentTypeOf(document, *linked).find("TEXT/HTML") == std::string::npos) {
                urls.push_back(*linked);
            }
        }
    }
}

// Writes the addItem calls of the script page. One instance must serve the whole tree, because
// NextId keeps the element ids unique across the recursion.
struct TPageWriter {
    const TOvelDepFiles& Files;
    std::vector<std::string>& Lines;
    int NextId = 0;

    std::string LinkOf(const TOvelBookmarkNode& node) const {
        if (!IsOffline(node.URL)) return node.URL;
        std::string_view projectURL;
        const int file = OfflineFile(node.URL, Files, projectURL);
        // The page is not part of this export, so the link goes to its project URL without the
        // offline prefix.
        if (file < 0) return std::string(projectURL);
        if (Files.ResourceMode) return std::to_string(kResourceBase + file);
        return LocalNameHref(Files.Get(file).LocalName);
    }

    void Write(const std::vector<TOvelBookmarkNode>& nodes, int parentId) {
        for (const TOvelBookmarkNode& node : nodes) {
            // Ids are given in writing order, a folder before its children. The script needs this
            // order, since addItem looks up the parent's element and it must exist by then. A
            // top-level folder 0 with one link yields an item 0 under "parentdiv" and an item 1
            // under "div_sub_0".
            const int id = NextId++;
            const std::string parent = parentId < 0 ? "\"parentdiv\"" : "\"div_sub_" + std::to_string(parentId) + "\"";
            // The script treats the link "none" as the mark of a folder, so a folder's own URL is
            // not used.
            const std::string link = node.Folder ? "\"none\"" : ScriptString(LinkOf(node));
            Lines.push_back("addItem(" + std::to_string(id) + ", " + parent + ", " + ScriptString(node.Caption) +
                            ", " + link + ");");
            if (node.Folder) Write(node.Children, id);
        }
    }
};

// Writes the help contents entries. Each node gets a list of its own, and a folder's children are
// written before its list is closed, which is what nests them.
struct TContentsWriter {
    const TOvelDepFiles& Files;
    std::vector<std::string>& Lines;

    void Write(const std::vector<TOvelBookmarkNode>& nodes) {
        for (const TOvelBookmarkNode& node : nodes) {
            Lines.push_back("<UL>");
            Lines.push_back(node.Folder ? "<LI> <OBJECT type=\"text/sitemap\">" : "<LI><OBJECT type=\"text/sitemap\">");
            Lines.push_back("<param name=\"Name\" value=\"" + ContentsAttribute(node.Caption) + "\">");
            if (node.Folder) {
                Lines.push_back("</OBJECT>");
                Write(node.Children);
            } else {
                std::string local = node.URL;
                if (IsOffline(node.URL)) {
                    std::string_view projectURL;
                    const int file = OfflineFile(node.URL, Files, projectURL);
                    // The local name goes in as it is, whereas the script page uses LocalNameHref
                    // to make a link of it.
                    local = file < 0 ? std::string(projectURL) : Files.Get(file).LocalName;
                }
                Lines.push_back("<param name=\"Local\" value=\"" + ContentsAttribute(local) + "\">");
                Lines.push_back("</OBJECT>");
            }
            Lines.push_back("</UL>");
        }
    }
};

}  // namespace

// The result follows tree order, each page directly before the files collected from it.
std::vector<std::string> CollectOfflineUrls(const TOvelBookmarkTree& tree, const TDownloadedURLs& downloaded,
                                            IOvelDocument& document, bool includeLinked) {
    std::vector<std::string> urls;
    CollectFrom(tree.Nodes(), downloaded, document, includeLinked, urls);
    return urls;
}

// With pageForm false the result is the help contents file, which uses neither the project name
// nor the script template.
std::vector<std::string> BuildBookmarksPage(const TOvelBookmarkTree& tree, std::string_view projectName,
                                            const TOvelDepFiles& files, bool pageForm) {
    std::vector<std::string> lines(std::begin(kPageHead), std::end(kPageHead));
    if (!pageForm) {
        for (const char* line :
             {"<!-- Sitemap 1.0 -->", "</HEAD><BODY>", "<OBJECT type=\"text/site properties\">", "</OBJECT>"}) {
            lines.emplace_back(line);
        }
        TContentsWriter{files, lines}.Write(tree.Nodes());
        lines.emplace_back("</UL>");
        lines.emplace_back("</BODY></HTML>");
        return lines;
    }

    lines.push_back("<TITLE>" + HtmlText(projectName) + " Bookrmarks</TITLE>");
    lines.emplace_back("<script type=\"text/javascript\">");
    // These variable names are used by the script in the template, so both branches must define
    // the same five. In resource mode the pictures are named by number, otherwise by file.
    if (files.ResourceMode) {
        for (const char* line : {"var imgBook      = '995'", "var imgBookOpen  = '994'", "var imgPlus      = '998'",
                                 "var imgMinus     = '996'", "var imgPage      = '997'"}) {
            lines.emplace_back(line);
        }
    } else {
        for (const char* line : {"var imgBook      = 'book.gif'", "var imgBookOpen  = 'bookopen.gif'",
                                 "var imgPlus      = 'plus.gif'", "var imgMinus     = 'minus.gif'",
                                 "var imgPage      = 'page.gif'"}) {
            lines.emplace_back(line);
        }
    }
    // The function is left open here: the addItem calls become its body, and the first lines of
    // the template finish and close it.
    lines.emplace_back("function construct() {");
    // The parent id -1 puts the top-level nodes under "parentdiv".
    TPageWriter{files, lines}.Write(tree.Nodes(), -1);
    size_t start = 0;
    // Splits the template so that it joins the generated lines one by one. The last piece has no
    // line break after it; there end becomes the template's size, start goes one past it and the
    // loop stops.
    while (start <= kPageTemplate.size()) {
        size_t end = kPageTemplate.find('\n', start);
        if (end == std::string_view::npos) end = kPageTemplate.size();
        lines.emplace_back(kPageTemplate.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        // Every line gets a CR LF, the last one too; an empty vector gives an empty text.
        text += "\r\n";
    }
    return text;
}

}  // namespace tessarine
