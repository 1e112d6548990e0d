// libFuzzer target: the stored-form reader on any bytes, and the round trip
// of page bytes and placeholders through the body encoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/stored_page.h"

namespace {

using namespace tessarine;

void Check(bool condition) {
    if (!condition) std::abort();
}

void ReadAnything(std::string_view input) {
    const TStoredPage page = ReadStoredPage(input);
    const std::string rendered = page.Render([](size_t index) -> std::string_view {
        return index % 2 == 0 ? std::string_view("&\"'<x>") : std::string_view();
    });
    if (!page.HasHeader) Check(rendered == input);
    Check(page.Body.data() >= input.data() && page.Body.data() + page.Body.size() == input.data() + input.size());
}

constexpr size_t kLinks = 16;

// The input read as a recipe: a 0x00 byte followed by b writes placeholder
// b % 20 (numbers from kLinks on have no link and must stay as written),
// a 0x01 byte ends the current write call (so pairs get split across calls),
// every other byte is a page byte.
void EncodeAndReadBack(std::string_view input) {
    std::string body;
    TStoredTextWriter out(body);
    std::string expected;
    std::string pending;
    for (size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        if (c == '\0' && i + 1 < input.size()) {
            out.AppendPage(pending);
            pending.clear();
            const size_t index = static_cast<unsigned char>(input[++i]) % 20;
            out.AppendPlaceholder(index);
            expected += index < kLinks ? "[" + std::to_string(index) + "]" : MakePlaceholder(index);
        } else if (c == '\1') {
            out.AppendPage(pending);
            pending.clear();
        } else {
            pending += c;
            expected += c;
        }
    }
    out.AppendPage(pending);

    std::vector<std::string> urls(kLinks);
    std::vector<TStoredLink> links;
    for (size_t i = 0; i < urls.size(); ++i) {
        urls[i] = "http://www.example.com/" + std::to_string(i) + "\xA4\xA4";
        links.push_back({urls[i], i % 7 == 0});
    }
    const std::string_view pageURL = input.substr(0, input.size() < 16 ? input.size() : 16);
    const std::string stored = ComposeStoredPage(links, pageURL, body);
    const TStoredPage page = ReadStoredPage(stored);
    Check(page.HasHeader && page.Links.size() == urls.size());
    const std::string rendered = page.Render(
        [&](size_t index) -> std::string_view {
            urls[index] = "[" + std::to_string(index) + "]";
            return urls[index];
        },
        TPlaceholderEscape::None);
    const std::string saved = "<!-- saved from url=\"" + std::string(pageURL) + "\" using Tessarine -->\r";
    Check(rendered == saved + expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ReadAnything(input);
    EncodeAndReadBack(input);
    return 0;
}
