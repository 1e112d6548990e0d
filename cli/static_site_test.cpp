#include "cli/static_site.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/test_util.h"

namespace tessarine::cli {
namespace {

namespace fs = std::filesystem;
using tessarine::testing::TTempDir;
using tessarine::testing::WriteFileBytes;

size_t Collect(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// Status and body of a GET, with the path sent exactly as written.
std::pair<long, std::string> Get(const std::string& url) {
    CURL* curl = curl_easy_init();
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    return {status, body};
}

TEST(StaticSite, ServesOnlyTheFilesInsideItsFolder) {
    TTempDir temp;
    const fs::path root = temp / "site";
    fs::create_directories(root / "sub");
    WriteFileBytes(root / "index.html", "home");
    WriteFileBytes(root / "sub" / "page.html", "page");
    WriteFileBytes(temp / "secret.txt", "secret");
    fs::create_symlink(temp / "secret.txt", root / "link.txt");
    TStaticSite site(root);

    struct TCase {
        std::string Path;
        long Status;
        std::string Body;
    };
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
        const auto [status, body] = Get(site.URL(c.Path));
        EXPECT_EQ(status, c.Status);
        if (c.Status == 200) {
            EXPECT_EQ(body, c.Body);
        }
        EXPECT_EQ(body.find("secret"), std::string::npos);
    }
    EXPECT_STREQ(TStaticSite::ContentTypeOf("a/B.PNG"), "image/png");
}

TEST(StaticSite, RefusesAMissingFolderAndAPortInUse) {
    TTempDir temp;
    EXPECT_THROW(TStaticSite(temp / "none"), std::runtime_error);
    TStaticSite first(temp.Path());
    EXPECT_THROW(TStaticSite(temp.Path(), first.Port()), std::runtime_error);
}

}  // namespace
}  // namespace tessarine::cli
