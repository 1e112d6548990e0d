/*
 * Checks the path from URL to href with literal expected strings: building a local name, linking
 * two names, escaping a link and claiming names. The first three groups call functions without
 * state, so their cases can stand in any order. The two DeployNames tests each use one
 * TDeployNames throughout, and there an expected name depends on the claims made before it.
 */
#include "export/deploy_local_name.h"

#include <gtest/gtest.h>

#include <set>

#include "foundation/ascii_text.h"

namespace tessarine {
namespace {

// Index shows up in Expected only for rows whose URL has a query.
struct TNameCase {
    const char* URL;
    int Index;
    const char* ContentType;
    const char* Expected;
};

TEST(DeployLocalName, FollowsTheUrl) {
    const TNameCase cases[] = {
        {"http://example.com/a/b/page.php?x=1", 3, "TEXT/HTML", "http/www.example.com/a/b/page.php_pageid=3.html"},
        {"http://example.com/a/b/page.php?x=2", 4, "text/html; charset=utf-8",
         "http/www.example.com/a/b/page.php_pageid=4.html"},
        {"http://example.com:8080/x.gif", 0, "IMAGE/GIF", "http/www.example.com_8080/x.gif"},
        {"http://example.com/docs/", 1, "TEXT/HTML", "http/www.example.com/docs/index.html"},
        {"http://example.com", 1, "TEXT/HTML", "http/www.example.com/index.html"},
        {"https://a.b.example.org/Page.HTM", 2, "TEXT/HTML", "https/a.b.example.org/Page.HTM"},
        {"ftp://files.example.org/pub/data.zip", 5, "APPLICATION/ZIP", "ftp/files.example.org/pub/data.zip"},
        {"http://example.com/page.html?q=1", 6, "TEXT/HTML", "http/www.example.com/page.html_pageid=6.html"},
        {"http://example.com/pic.php?id=2", 7, "IMAGE/PNG", "http/www.example.com/pic.php_pageid=7"},
        {"http://example.com/cgi/run", 8, "TEXT/PLAIN", "http/www.example.com/cgi/run/index.html"},
        {"http://example.com/a%20b/c.html", 9, "TEXT/HTML", "http/www.example.com/a%20b/c.html"},
        // Nothing leaves the destination or upsets another file system.
        {"http://example.com/../../etc/passwd.txt", 0, "TEXT/PLAIN", "http/www.example.com/__/__/etc/passwd.txt"},
        {"http://example.com/a/./b/.../x.txt", 0, "TEXT/PLAIN", "http/www.example.com/a/_/b/___/x.txt"},
        {"http://example.com/C:/Windows/x.txt", 0, "TEXT/PLAIN", "http/www.example.com/C_/Windows/x.txt"},
        {"http://example.com/a\\..\\b/x.txt", 0, "TEXT/PLAIN", "http/www.example.com/a_.._b/x.txt"},
        {"http://example.com/a//b/x\x01y.txt", 0, "TEXT/PLAIN", "http/www.example.com/a/_/b/x_y.txt"},
        {"http://example.com/we*ird<>|\".txt", 0, "TEXT/PLAIN", "http/www.example.com/we_ird____.txt"},
        {"http://[::1]:8080/x.gif", 0, "IMAGE/GIF", "http/[__1]_8080/x.gif"},
    };
    // The URL is streamed into the message so that a failing row can be told from the others.
    for (const TNameCase& c : cases) {
        EXPECT_EQ(DeployLocalName(c.URL, c.Index, c.ContentType), c.Expected) << c.URL;
    }
}

TEST(DeployLocalName, CutsSegmentsThatNoFileSystemTakes) {
    const std::string longName(400, 'n');
    // The file name has 405 bytes before the cut: 195 letters and the 5 bytes of ".html" must
    // remain.
    const std::string name = DeployLocalName("http://example.com/" + longName + ".html", 0, "TEXT/HTML");
    const std::string file = name.substr(name.rfind('/') + 1);
    EXPECT_EQ(file.size(), 200u);
    EXPECT_EQ(file.substr(file.size() - 5), ".html");
}

TEST(RelativeLink, StepsUpAndDown) {
    EXPECT_EQ(RelativeLink("http/h/a/x.html", "http/h/b/y.gif"), "../b/y.gif");
    EXPECT_EQ(RelativeLink("http/h/a/x.html", "http/h/a/y.gif"), "y.gif");
    // A link from a file to itself is its own name, never an empty string.
    EXPECT_EQ(RelativeLink("http/h/a/x.html", "http/h/a/x.html"), "x.html");
    EXPECT_EQ(RelativeLink("http/h/x.html", "http/h/a/b/y.gif"), "a/b/y.gif");
    // Not even the scheme folder is shared, so all four folders of the first path are left.
    EXPECT_EQ(RelativeLink("http/h/a/b/x.html", "https/g/y.gif"), "../../../../https/g/y.gif");
    // A file named like a folder of the other path is still a file.
    EXPECT_EQ(RelativeLink("http/h/a/x.html", "http/h/a"), "../a");
}

TEST(LocalNameHref, EscapesWhatAUrlWouldRead) {
    EXPECT_EQ(LocalNameHref("../b/page.php_pageid=3.html"), "../b/page.php_pageid=3.html");
    // The "%" in the stored name is itself escaped to "%25"; otherwise a browser would look for a
    // file named "a b".
    EXPECT_EQ(LocalNameHref("a%20b/c d#e?f.html"), "a%2520b/c%20d%23e%3Ff.html");
    // Escaping goes byte by byte, so the two UTF-8 bytes of one letter give two escapes. Quotes
    // and "&" are escaped as well.
    EXPECT_EQ(LocalNameHref("caf\xC3\xA9/'x'&y.html"), "caf%C3%A9/%27x%27%26y.html");
}

// The claims build on each other, so a line added in between can change the results below it.
TEST(DeployNames, KeepsFilesApartAlsoWithoutCase) {
    TDeployNames names;
    EXPECT_EQ(names.Claim("http/h/a/Page.html", 0), "http/h/a/Page.html");
    EXPECT_EQ(names.Claim("http/h/a/page.html", 1), "http/h/a/page_1.html");
    EXPECT_EQ(names.Claim("http/h/A/PAGE.HTML", 2), "http/h/a/PAGE_2.HTML");  // folder "A" is folder "a"
    // This asks for exactly the name that file 1 was given, so the tag goes on top of the earlier
    // one.
    EXPECT_EQ(names.Claim("http/h/a/page_1.html", 3), "http/h/a/page_1_3.html");
    EXPECT_EQ(names.Claim("http/h/noext", 4), "http/h/noext");
    EXPECT_EQ(names.Claim("http/h/NOEXT", 5), "http/h/NOEXT_5");
}

TEST(DeployNames, KeepsFilesAndFoldersApart) {
    TDeployNames names;
    // A file where a later name wants a folder ...
    EXPECT_EQ(names.Claim("http/h/x.y", 0), "http/h/x.y");
    // The file "http/h/x.y" exists already, so the folder has to give way and takes the tag of the
    // name that first wanted it.
    EXPECT_EQ(names.Claim("http/h/x.y/z.html", 1), "http/h/x.y_1/z.html");
    EXPECT_EQ(names.Claim("http/h/X.Y/w.html", 2), "http/h/x.y_1/w.html");  // the same folder for its siblings
    // ... and a folder where a later name wants a file.
    EXPECT_EQ(names.Claim("http/h/d/f.html", 3), "http/h/d/f.html");
    // "D" folds to the folder "http/h/d", so here the file gives way.
    EXPECT_EQ(names.Claim("http/h/D", 4), "http/h/D_4");

    // The names returned above are repeated here in lower case; insert reports false if two of
    // them would be one file on a case-insensitive system.
    std::set<std::string> folded;
    for (const char* name : {"http/h/x.y", "http/h/x.y_1/z.html", "http/h/x.y_1/w.html", "http/h/d/f.html", "http/h/D_4"}) {
        EXPECT_TRUE(folded.insert(AsciiLowerCase(name)).second) << name;
    }
}

}  // namespace
}  // namespace tessarine
