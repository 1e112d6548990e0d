/*
 * Runs a real TStaticSite over temporary folders and fetches from it over HTTP to check status and
 * body, then checks that the constructor throws for a missing folder or a taken port.
 */
#include "cli/static_site.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/http_get.h"
#include "testsupport/test_util.h"

namespace tessarine::cli {
namespace {

namespace fs = std::filesystem;
using tessarine::testing::HttpGet;
using tessarine::testing::TTempDir;
using tessarine::testing::WriteFileBytes;

TEST(StaticSite, ServesOnlyTheFilesInsideItsFolder) {
    TTempDir temp;
    const fs::path root = temp / "site";
    fs::create_directories(root / "sub");
    WriteFileBytes(root / "index.html", "home");
    WriteFileBytes(root / "sub" / "page.html", "page");
    WriteFileBytes(temp / "secret.txt", "secret");
    // The link's name lies inside the root and its target outside, so only the check made after
    // links are resolved can refuse it.
    fs::create_symlink(temp / "secret.txt", root / "link.txt");
    TStaticSite site(root);

    struct TCase {
        std::string Path;
        long Status;
        std::string Body;
    };
    // /sub/ is 404 because that folder has no index.html, and the query in the second case must
    // not become part of the file name.
    const TCase cases[] = {
        {"/", 200, "home"},
        {"/sub/page.html?q=1&x=2", 200, "page"},
        {"/sub/", 404, ""},
        {"/missing.html", 404, ""},
        {"/../secret.txt", 403, ""},
        {"/sub/../../secret.txt", 403, ""},
        {"/%2e%2e/secret.txt", 403, ""},
        {"/link.txt", 403, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        const auto fetched = HttpGet(site.URL(c.Path));
        EXPECT_EQ(fetched.Status, c.Status);
        if (c.Status == 200) {
            EXPECT_EQ(fetched.Body, c.Body);
        }
        EXPECT_EQ(fetched.Body.find("secret"), std::string::npos);
    }
    EXPECT_STREQ(TStaticSite::ContentTypeOf("a/B.PNG"), "image/png");
}

TEST(StaticSite, RefusesAMissingFolderAndAPortInUse) {
    TTempDir temp;
    EXPECT_THROW(TStaticSite(temp / "none"), std::runtime_error);
    TStaticSite first(temp.Path());
    // first still holds its port here, so the second server cannot listen on it.
    EXPECT_THROW(TStaticSite(temp.Path(), first.Port()), std::runtime_error);
}

}  // namespace
}  // namespace tessarine::cli
