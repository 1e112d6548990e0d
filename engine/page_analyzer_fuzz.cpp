// libFuzzer target: the page analysis on any bytes. The stored form must read
// back with one header line per link, and rendered with the placeholders
// substituted it must tokenize as the input did: the same tokens, every byte
// outside start tags unchanged, tags with the same names and attributes, and
// only the values of link and event attributes changed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/html_tokenizer.h"
#include "engine/page_analyzer.h"
#include "engine/stored_page.h"

namespace {

using namespace tessarine;

void Check(bool condition) {
    if (!condition) std::abort();
}

// Whether the analysis may rewrite attribute `name` of a tag.
bool MayRewrite(const THtmlToken& tag, std::string_view name) {
    static constexpr std::string_view kNames[] = {
        "href",       "src",       "code",       "codebase",  "background", "action",    "img",
        "url",        "value",     "onclick",    "ondblclick", "onfocus",   "onkeydown", "onkeypress",
        "onkeyup",    "onload",    "onmousedown", "onmousemove", "onmouseout", "onmouseover", "onmouseup",
        "onreset",    "onselect",  "onsubmit",   "onunload",
    };
    if (tag.Kind != THtmlTokenKind::StartTag) return false;
    for (std::string_view known : kNames) {
        if (HtmlNameIs(name, known)) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    TOvelHTMLElements analyzer;
    analyzer.SetPage("http://www.example.com/dir/page.htm");
    const TStoredPage stored = ReadStoredPage(analyzer.Analyze(input));
    Check(stored.HasHeader);
    Check(stored.Links.size() == static_cast<size_t>(analyzer.Links().Count()));

    std::string rendered = stored.Render([](size_t index) -> std::string_view {
        return index % 2 == 0 ? std::string_view("L'\"&<>\xA4\xA4") : std::string_view("x.htm");
    });
    const size_t firstLineEnd = rendered.find('\r');
    Check(firstLineEnd != std::string::npos);
    rendered.erase(0, firstLineEnd + 1);

    THtmlTokenizer before(input);
    THtmlTokenizer after(rendered);
    while (before.Next()) {
        Check(after.Next());
        const THtmlToken& a = before.Token();
        const THtmlToken& b = after.Token();
        Check(a.Kind == b.Kind);
        if (a.Kind != THtmlTokenKind::StartTag) {
            Check(a.Source == b.Source);
            continue;
        }
        Check(a.Name == b.Name && a.SelfClosing == b.SelfClosing && a.Attributes.size() == b.Attributes.size());
        for (size_t i = 0; i < a.Attributes.size(); ++i) {
            const THtmlAttribute& x = a.Attributes[i];
            const THtmlAttribute& y = b.Attributes[i];
            Check(x.Name == y.Name);
            if (x.Value != y.Value || x.Quote != y.Quote) Check(MayRewrite(a, x.Name));
        }
    }
    Check(!after.Next());
    return 0;
}
