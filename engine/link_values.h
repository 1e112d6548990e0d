// The text work of the page analysis on attribute values: the clean-up every
// value taken for a link goes through, and the scan of script text for quoted
// file names. Plain functions over bytes, safe from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tessarine {

class THtmlAttributeValue;

// `value` with every carriage return and line feed removed, each double space
// replaced by one space (left to right, so three spaces become two), and the
// blanks and control bytes at both ends trimmed. Returns a view of `value`
// itself when nothing changes, otherwise of the cleaned text built in `scratch`.
std::string_view CleanAttributeValue(std::string_view value, std::string& scratch);

// Whether `text` starts with `upperPrefix` without regard to ASCII case.
bool StartsWithNoCase(std::string_view text, std::string_view upperPrefix);

// Registers a raw link found in a script; returns its placeholder number, or
// std::string::npos when the text gives no placeholder.
using TLinkRegistrar = std::function<size_t(std::string_view raw)>;

// How the quoted pieces of a script are read before they are judged.
enum class TScriptSource {
    JavaScriptURL,   // the value of a "javascript:" link: as written
    EventAttribute,  // an event handler: "%xx" escapes and "+" decoded first
};

// Finds the quoted file names in `text` (an attribute value as the page has
// it, character references decoded) and registers them. Inside single quotes,
// a piece without a space that holds a "." and not "DOCUMENT" (any case) is a
// candidate; the part before its first "#" is registered unless it starts
// with "FILE://". When at least one is registered, `out` receives `text` with
// each registered part replaced by its placeholder (the fragment and every
// other byte stay as written) and the result is true; otherwise `out` is left
// alone and the result is false, so that a script without links is never
// rewritten. The quotes that cut the text are those written in it. One text
// gets at most 4096 placeholders; later names stay as written.
bool ScanScript(std::string_view text, TScriptSource source, const TLinkRegistrar& registrar,
                THtmlAttributeValue& out);

}  // namespace tessarine
