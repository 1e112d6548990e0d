// One HTTP request by libcurl for the tests, with what they check of the
// answer. The path goes out exactly as written (no "../" folding), no proxy
// from the environment is used and redirections are not followed, so that a
// test sees the server's own answer.
//
// Any thread; every call uses a handle of its own.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tessarine::testing {

// Every field has an initializer, so that a call names only what it sets:
// HttpGet(url, {.Referer = page}).
struct THttpGetOptions {
    std::string Method{};        // empty: GET; "HEAD" asks without a body
    std::string Referer{};       // sent when not empty
    std::string UserPassword{};  // "user:password" for basic authentication, when not empty
    std::string UserAgent{};     // sent when not empty
    bool Decode = false;         // asks for compressed bodies and decodes them
    long TimeoutSeconds = 30;
    // Last word on the handle before the request (a proxy, for example).
    std::function<void(CURL*)> SetUp{};
};

struct THttpGetResult {
    CURLcode Result = CURLE_FAILED_INIT;
    long Status = 0;  // 0 when no answer came
    std::string Body;
    std::string ContentType;
    std::string Location;        // the redirection target, absolute
    int64_t ContentLength = -1;  // as announced; -1 when none
    std::vector<std::pair<std::string, std::string>> Headers;

    bool Ok() const { return Result == CURLE_OK; }
    // The value of a response header (name without regard to case), empty when absent.
    std::string Header(const std::string& name) const;
};

THttpGetResult HttpGet(const std::string& url, const THttpGetOptions& options = {});

}  // namespace tessarine::testing
