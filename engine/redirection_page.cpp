/*
 * Builds the page stored for a redirected fetch and encodes the URLs that go into it. The
 * destination is resolved as a link on the fetched page, and the result is written as the single
 * header line, which makes it link 0. The body then goes through a TStoredTextWriter that appends
 * to the same string, with placeholder 0 in the refresh tag and in the anchor. The header is
 * written without escaping, so the destination must have been through BrowserSafeURL first.
 */
#include "engine/redirection_page.h"

#include <initializer_list>

#include "engine/link.h"
#include "engine/stored_page.h"

namespace tessarine {
namespace {

constexpr std::string_view kLineBreak = "\r\n";

// Appends page lines, each but the first after a line break.
void AppendLines(TStoredTextWriter& writer, std::initializer_list<std::string_view> lines) {
    // The break goes before every line, the first included, so a call ends the line already
    // written and leaves its own last line open for more text.
    for (std::string_view line : lines) {
        writer.AppendPage(kLineBreak);
        writer.AppendPage(line);
    }
}

}  // namespace

std::string BrowserSafeURL(std::string_view url) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (char c : url) {
        // Through unsigned char, bytes from 0x80 up compare as large values and are copied
        // unchanged; as a negative char they would pass the <= 0x20 test. A space, 0x20, becomes
        // "%20". "%" itself is kept, so existing escapes are not encoded twice.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || c == '"' || c == '<' || c == '>') {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::string RedirectionPage(const std::string& fetchedURL, const std::string& destination) {
    TOvelLink target(fetchedURL);
    target.SetRawLink(destination);
    // A reference into `target`, which therefore has to outlive its uses below.
    const std::string& newURL = target.URL();

    std::string page = "<TESSARINE DOCUMENT LINKS>\r\n<" + newURL + ">\r\n<TESSARINE DOCUMENT CONTENT>\r\n";
    TStoredTextWriter writer(page);
    writer.AppendPage("<html>");
    AppendLines(writer, {"<head>", "<meta NAME=\"GENERATOR\" Content=\"Tessarine\">",
                         "<META HTTP-EQUIV =\"refresh\" content=\"0; URL='"});
    // AppendPage would escape the 0xA4 bytes of the mark, so placeholders have their own call. The
    // text after it continues the same line.
    writer.AppendPlaceholder(0);
    writer.AppendPage("'\">");
    const std::string_view titleRule = "{font-weight:bold; FONT-SIZE: 20px;COLOR: #003366;FONT-FAMILY: Tahoma,Verdana;}";
    AppendLines(writer, {
        "<title>Redirected</title>", "<style>", "BODY", "{MARGIN: 0px;}", ".msgtitle", titleRule,
        ".msgtitle A", titleRule, ".msgbody",
        "{FONT-SIZE: 12px; COLOR: #565656;FONT-FAMILY: Arial,Verdana,Tahoma;}", ".msgbody A",
        "{Font-weight:bold; FONT-SIZE: 12px; COLOR: #2A6FB0;FONT-FAMILY: Arial,Verdana,Tahoma;}",
        ".msgbody A:hover", "{FONT-SIZE: 12px; COLOR: #C0602A;FONT-FAMILY: Arial,Verdana,Tahoma;}",
        ".msgbody A:visited", "{}", ".msgheading",
        "{Font-weight:bold; FONT-SIZE: 12px; COLOR: #24548F;FONT-FAMILY: Arial,Verdana,Tahoma;}", "</style>",
        "</head>", "<body style=\"BACKGROUND-COLOR: white\" ><!--page content-->", "<br>",
        "<table  border=\"0\" cellpadding=\"20\" width=\"98%\" align=center>", "  <TR bgcolor=#f2f2f2>",
        "    <TD class=msgtitle style=\"PADDING-RIGHT: 5px; PADDING-LEFT: 5px\" vAlign=top", "    width=600>&nbsp;<FONT",
        "      style=\"BACKGROUND-COLOR: #f2f2f2\" color=brown>Tessarine redirection message",
        "    </FONT>  </TD></TR>",
        "<tr valign=\"top\"><td style=\"PADDING-RIGHT: 5px; PADDING-LEFT: 5px\" valign=\"top\" WIDTH=\"600\" "
        "class=\"msgbody\">",
        "             Tessarine was redirected to", "      <STRONG>"});
    // Here the URL is visible text, not a placeholder, so it is written as page bytes.
    writer.AppendPage(newURL);
    writer.AppendPage("</STRONG>      while");
    AppendLines(writer, {"      trying to access this page.&nbsp;<A href=\""});
    writer.AppendPlaceholder(0);
    writer.AppendPage("\">Click here</A> to&nbsp;go to the");
    AppendLines(writer, {"      new location.&nbsp;", "          <br></td>", "</tr>",
                         "</table><!--/page content-->&nbsp;", "</body>", "</html>"});
    return page;
}

}  // namespace tessarine
