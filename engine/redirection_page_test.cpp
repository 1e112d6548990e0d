/*
 * Checks the redirection page as text and as a stored page, and the page text for files outside
 * the size bounds. The redirection tests build a page and read it back with ReadStoredPage, so
 * writer and reader are held to the same form. The first also compares the page line by line,
 * which pins its exact wording and CR LF breaks.
 */
#include "engine/redirection_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/connection_info.h"
#include "engine/stored_page.h"

namespace tessarine {
namespace {

// Splits at CR LF pairs only, so a lone CR or LF stays inside its line and shows up as a mismatch.
// The rest after the last pair is always added: "a\r\n" gives "a" and an empty string, so a
// trailing break would be noticed too.
std::vector<std::string> SplitCRLF(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    lines.push_back(text.substr(start));
    return lines;
}

TEST(RedirectionPage, IsTheStoredFormWithTheFixedLines) {
    const std::string page = RedirectionPage("http://www.example.com/old.htm", "http://www.example.com/new/");
    // The same placeholder is expected in the refresh tag and the anchor, while the STRONG text
    // holds the URL itself.
    const std::string ph = MakePlaceholder(0);
    const std::string title = "{font-weight:bold; FONT-SIZE: 20px;COLOR: #003366;FONT-FAMILY: Tahoma,Verdana;}";
    const std::vector<std::string> expected = {
        "<TESSARINE DOCUMENT LINKS>", "<http://www.example.com/new/>", "<TESSARINE DOCUMENT CONTENT>",
        "<html>", "<head>", "<meta NAME=\"GENERATOR\" Content=\"Tessarine\">",
        "<META HTTP-EQUIV =\"refresh\" content=\"0; URL='" + ph + "'\">",
        "<title>Redirected</title>", "<style>", "BODY", "{MARGIN: 0px;}", ".msgtitle", title, ".msgtitle A", title,
        ".msgbody", "{FONT-SIZE: 12px; COLOR: #565656;FONT-FAMILY: Arial,Verdana,Tahoma;}", ".msgbody A",
        "{Font-weight:bold; FONT-SIZE: 12px; COLOR: #2A6FB0;FONT-FAMILY: Arial,Verdana,Tahoma;}", ".msgbody A:hover",
        "{FONT-SIZE: 12px; COLOR: #C0602A;FONT-FAMILY: Arial,Verdana,Tahoma;}", ".msgbody A:visited", "{}",
        ".msgheading", "{Font-weight:bold; FONT-SIZE: 12px; COLOR: #24548F;FONT-FAMILY: Arial,Verdana,Tahoma;}",
        "</style>", "</head>", "<body style=\"BACKGROUND-COLOR: white\" ><!--page content-->", "<br>",
        "<table  border=\"0\" cellpadding=\"20\" width=\"98%\" align=center>", "  <TR bgcolor=#f2f2f2>",
        "    <TD class=msgtitle style=\"PADDING-RIGHT: 5px; PADDING-LEFT: 5px\" vAlign=top",
        "    width=600>&nbsp;<FONT", "      style=\"BACKGROUND-COLOR: #f2f2f2\" color=brown>Tessarine redirection message",
        "    </FONT>  </TD></TR>",
        "<tr valign=\"top\"><td style=\"PADDING-RIGHT: 5px; PADDING-LEFT: 5px\" valign=\"top\" WIDTH=\"600\" "
        "class=\"msgbody\">",
        "             Tessarine was redirected to",
        "      <STRONG>http://www.example.com/new/</STRONG>      while",
        "      trying to access this page.&nbsp;<A href=\"" + ph + "\">Click here</A> to&nbsp;go to the",
        "      new location.&nbsp;", "          <br></td>", "</tr>", "</table><!--/page content-->&nbsp;",
        "</body>", "</html>"};
    EXPECT_EQ(SplitCRLF(page), expected);

    const TStoredPage stored = ReadStoredPage(page);
    ASSERT_TRUE(stored.HasHeader);
    EXPECT_EQ(stored.Links, std::vector<std::string>{"http://www.example.com/new/"});
    // This URL has nothing to escape for an attribute, so it appears in the rendered page exactly
    // as it stands in the header.
    EXPECT_NE(stored.RenderWithLinks().find("URL='http://www.example.com/new/'"), std::string::npos);
}

TEST(RedirectionPage, AHostileDestinationCannotBreakThePage) {
    // The input holds quotes, tags and the very line that ends the header. Once "<" and ">" are
    // encoded, the link line no longer matches that marker.
    const std::string destination = BrowserSafeURL("http://h/<script>\"x\"</script> <TESSARINE DOCUMENT CONTENT>");
    EXPECT_EQ(destination, "http://h/%3Cscript%3E%22x%22%3C/script%3E%20%3CTESSARINE%20DOCUMENT%20CONTENT%3E");
    const std::string page = RedirectionPage("http://h/a.htm", destination);
    const TStoredPage stored = ReadStoredPage(page);
    // Exactly one link, equal to the encoded destination: the header neither ended early nor
    // gained a line.
    EXPECT_EQ(stored.Links, std::vector<std::string>{destination});
}

TEST(IgnoredPage, TellsTheSizeAndLinksTheOnlineCopy) {
    // The size is shown in units of 1024 bytes with one decimal: 2048 becomes "2.0 Kb".
    EXPECT_EQ(IgnoredPageText(2048, "http://h/a.zip"),
              "<HTML><TITLE>Page Ignored</TITLE><BODY><P align=center>Tessarine ignored this page because 2.0 Kb is "
              "not in the size bounds allowed size specified for this kind of file.<br> If you want to browse this "
              "file click <a href=\"http://h/a.zip\">here</a> to get the online copy</P></BODY></HTML>");
    // Inside the href a quote must become &quot; and an ampersand &amp;, or the quote would end
    // the attribute.
    EXPECT_NE(IgnoredPageText(1, "http://h/a\"b&c").find("href=\"http://h/a&quot;b&amp;c\""), std::string::npos);
}

}  // namespace
}  // namespace tessarine
