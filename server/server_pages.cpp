/*
 * Builds the server's own pages as text. OfflinePage prepares the two lines that carry the
 * request, one showing it and one linking it, and AppendLines joins them with the fixed markup.
 * LinkTarget decides what the link may point to before anything is escaped. The refusal page is a
 * constant and holds nothing from the request.
 */
#include "server/server_pages.h"

#include <initializer_list>

#include "foundation/ascii_text.h"

namespace tessarine {
namespace {

void AppendLines(std::string& page, std::initializer_list<std::string_view> lines) {
    for (std::string_view line : lines) {
        // The break goes before a line, not after it, so the page neither starts nor ends with CR
        // LF.
        if (!page.empty()) page += "\r\n";
        page += line;
    }
}

// What the offline page links to for `requested`: the text itself when it
// names no scheme (a path) or an http, https or ftp address. Anything else
// before a colon is taken for a host name with a port ("localhost:8080/a")
// and gets "http://" in front, so that no other scheme (javascript:, data:)
// can ever be followed from the page.
std::string LinkTarget(std::string_view requested) {
    const size_t colon = requested.find(':');
    const size_t pathStart = requested.find_first_of("/?#");
    // A colon after the first slash, question mark or hash belongs to the path or query and names
    // no scheme: in "/a?t=1:2" the colon is at 6 and the path starts at 0, so the text stays as it
    // is. An empty request has no colon and comes back empty.
    if (colon == std::string_view::npos || (pathStart != std::string_view::npos && pathStart < colon)) {
        return std::string(requested);
    }
    const std::string_view scheme = requested.substr(0, colon);
    // For "localhost:8080/a" the colon is at 9, before the slash at 14, so "localhost" is
    // compared, matches none of the three and falls through to the prefix.
    if (SameTextNoCase(scheme, "http") || SameTextNoCase(scheme, "https") || SameTextNoCase(scheme, "ftp")) {
        return std::string(requested);
    }
    return "http://" + std::string(requested);
}

}  // namespace

std::string OfflinePage(std::string_view requested) {
    const std::string shown = EscapeHTML(requested);
    // LinkTarget needs the raw text to find the scheme, so escaping comes last and makes the
    // result fit for the quoted href.
    const std::string target = EscapeHTML(LinkTarget(requested));
    const std::string_view titleRule = "{font-weight:bold; FONT-SIZE: 20px;COLOR: #003366;FONT-FAMILY: Tahoma,Verdana;}";
    const std::string strong = "      <STRONG>" + shown + "</STRONG>  ";
    const std::string anchor = "      in offline mode.&nbsp;<A href=\"" + target + "\">Click here</A> to&nbsp; to browse";
    std::string page;
    // The requested text goes in twice, shown and linked. Too low an estimate costs only a
    // reallocation.
    page.reserve(2048 + 2 * shown.size());
    // Each item is one line of the page, and only strong and anchor hold request text, already
    // escaped. Tests compare some of these lines exactly, spaces included.
    AppendLines(page, {
        "<TESSARINE DOCUMENT CONTENT>", "<html>", "<head>", "<meta NAME=\"GENERATOR\" Content=\"Tessarine\">",
        "<title>Page not available offline</title>", "<style>", "BODY", "{MARGIN: 0px;}", ".msgtitle", titleRule,
        ".msgtitle A", titleRule, ".msgbody", "{FONT-SIZE: 12px; COLOR: #565656;FONT-FAMILY: Arial,Verdana,Tahoma;}",
        ".msgbody A", "{Font-weight:bold; FONT-SIZE: 12px; COLOR: #2A6FB0;FONT-FAMILY: Arial,Verdana,Tahoma;}",
        ".msgbody A:hover", "{FONT-SIZE: 12px; COLOR: #C0602A;FONT-FAMILY: Arial,Verdana,Tahoma;}",
        ".msgbody A:visited", "{}", ".msgheading",
        "{Font-weight:bold; FONT-SIZE: 12px; COLOR: #24548F;FONT-FAMILY: Arial,Verdana,Tahoma;}", "</style>",
        "</head>", "<body style=\"BACKGROUND-COLOR: white\" ><!--page content-->", "<br>",
        "<table  border=\"0\" cellpadding=\"20\" width=\"98%\" align=center>", "  <TR bgcolor=#f2f2f2>",
        "    <TD class=msgtitle style=\"PADDING-RIGHT: 5px; PADDING-LEFT: 5px\" vAlign=top", "    width=600>&nbsp;<FONT",
        "      style=\"BACKGROUND-COLOR: #f2f2f2\" color=brown>Page not available offline", "    </FONT>  </TD></TR>",
        "<tr valign=\"top\"><td style=\"PADDING-RIGHT: 5px; PADDING-LEFT: 5px\" valign=\"top\" WIDTH=\"600\" "
        "class=\"msgbody\">",
        "             Tessarine was unable to serve", strong, anchor, "      online.&nbsp;", "          <br></td>",
        "</tr>", "</table><!--/page content-->&nbsp;", "</body>", "</html>"});
    return page;
}

// The view points at a string literal, so it stays valid for the whole run and the caller has
// nothing to release.
std::string_view AccessDeniedPage() {
    return "<html><head><title>Access denied</title></head><body><div align=center>Access denied. Only local access "
           "permited !</div></body></html>";
}

}  // namespace tessarine
