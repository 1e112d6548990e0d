/*
 * Performs one blocking libcurl request and gathers the answer into a THttpGetResult. HttpGet sets
 * its own options first, then lets the caller's SetUp change the handle, and starts the transfer.
 * While it runs, libcurl calls the two collectors, which write straight into the Body and Headers
 * of the local result. The remaining fields are read from the handle afterwards, before it is
 * freed.
 */
#include "testsupport/http_get.h"

#include "foundation/ascii_text.h"

namespace tessarine::testing {
namespace {

// Runs once for each piece of the body, so it appends. Returning fewer bytes than were given makes
// libcurl abort the transfer.
size_t CollectBody(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// Header lines "Name: value"; the status line and the blank line carry no colon.
size_t CollectHeader(char* data, size_t size, size_t count, void* out) {
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // Only the first colon splits: "Host: a:80" gives "Host" and "a:80". With nothing but blanks
    // after the colon the value is empty.
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        const size_t value = line.find_first_not_of(" \t", colon + 1);
        auto& headers = *static_cast<std::vector<std::pair<std::string, std::string>>*>(out);
        headers.emplace_back(line.substr(0, colon), value == std::string::npos ? "" : line.substr(value));
    }
    return size * count;
}

void SetText(CURL* curl, CURLoption option, const std::string& text) {
    if (!text.empty()) curl_easy_setopt(curl, option, text.c_str());
}

}  // namespace

std::string THttpGetResult::Header(const std::string& name) const {
    for (const auto& [key, value] : Headers) {
        // The first match wins when a header is repeated; Headers keeps them all in order.
        if (SameTextNoCase(key, name)) return value;
    }
    return {};
}

THttpGetResult HttpGet(const std::string& url, const THttpGetOptions& options) {
    THttpGetResult result;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return result;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, options.TimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.Body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CollectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.Headers);
    // A custom method word alone would leave libcurl waiting for a body that a HEAD answer does
    // not have.
    if (options.Method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (!options.Method.empty() && options.Method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, options.Method.c_str());
    }
    SetText(curl, CURLOPT_REFERER, options.Referer);
    SetText(curl, CURLOPT_USERPWD, options.UserPassword);
    SetText(curl, CURLOPT_USERAGENT, options.UserAgent);
    if (options.Decode) curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (options.SetUp) options.SetUp(curl);

    result.Result = curl_easy_perform(curl);
    // Read after a failed transfer too: a time-out in the middle of the body still leaves the
    // status.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.Status);
    const char* text = nullptr;
    // The text belongs to the handle, so it is copied before the cleanup.
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &text) == CURLE_OK && text != nullptr) result.ContentType = text;
    text = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &text) == CURLE_OK && text != nullptr) result.Location = text;
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) result.ContentLength = length;
    curl_easy_cleanup(curl);
    return result;
}

}  // namespace tessarine::testing
