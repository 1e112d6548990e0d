/*
 * Turns WARC records into sorted index lines. ScanWarcFile reads an archive record by record and
 * hands each one with its place to CdxjLine, which joins the key from SurtKey, the digits from
 * CdxjTimestamp and a JSON object into one line. WriteCdxjIndex takes such lines from one or more
 * scans, sorts them and writes the file. The functions share no state.
 */
#include "warc/cdxj_index.h"

#include <algorithm>

#include "foundation/ascii_text.h"
#include "foundation/atomic_file.h"
#include "warc/http_message.h"
#include "warc/json_text.h"
#include "warc/warc_reader.h"

namespace tessarine {
namespace {

// Only meaningful for http and https; SurtKey returns before this for other schemes.
std::string_view DefaultPort(std::string_view scheme) { return scheme == "https" ? "443" : "80"; }

// The URL's query arguments sorted, joined by "&".
std::string SortedQuery(std::string_view query) {
    std::vector<std::string_view> arguments;
    while (true) {
        const size_t amp = query.find('&');
        // At the last argument amp is npos, and substr then takes all that is left.
        arguments.push_back(query.substr(0, amp));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    std::sort(arguments.begin(), arguments.end());
    std::string joined;
    for (std::string_view argument : arguments) {
        // Empty arguments sort to the front and add nothing, so "b&&a" becomes "a&b".
        if (!joined.empty()) joined += '&';
        joined += argument;
    }
    return joined;
}

}  // namespace

std::string SurtKey(std::string_view url) {
    // The views below point into this string, so it must live until the key is built. The early
    // returns give back url itself, with its case kept.
    const std::string lower = AsciiLowerCase(url);
    const size_t colon = lower.find("://");
    if (colon == std::string::npos) return std::string(url);
    const std::string_view scheme = std::string_view(lower).substr(0, colon);
    if (scheme != "http" && scheme != "https") return std::string(url);
    std::string_view rest = std::string_view(lower).substr(colon + 3);
    rest = rest.substr(0, rest.find('#'));
    const size_t pathStart = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, pathStart);
    std::string_view path = pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);
    // Drops the user name and password; the last "@" counts, in case the password contains one.
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    std::string_view port;
    const size_t portColon = authority.rfind(':');
    // A colon with "]" after it belongs to an IPv6 address: "[::1]" has no port, while
    // "[::1]:8080" has 8080.
    if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
        host = authority.substr(0, portColon);
        port = authority.substr(portColon + 1);
    }
    // "www.", "www2." and the like name the same site.
    if (host.starts_with("www")) {
        // Starts behind "www" and skips digits. In "www2.example.com" it stops at 4, on the dot,
        // and five characters go; "wwwx.com" has no dot there and stays whole.
        size_t digits = 3;
        while (digits < host.size() && host[digits] >= '0' && host[digits] <= '9') ++digits;
        if (digits < host.size() && host[digits] == '.') host.remove_prefix(digits + 1);
    }
    std::vector<std::string_view> labels;
    while (true) {
        const size_t dot = host.find('.');
        labels.push_back(host.substr(0, dot));
        if (dot == std::string_view::npos) break;
        host.remove_prefix(dot + 1);
    }
    std::string key;
    for (auto label = labels.rbegin(); label != labels.rend(); ++label) {
        if (!key.empty()) key += ',';
        key += *label;
    }
    // Port 443 is dropped for https but kept for http, whose own port is 80.
    if (!port.empty() && port != DefaultPort(scheme)) key += ":" + std::string(port);
    key += ')';
    const size_t question = path.find('?');
    const std::string_view pathOnly = path.substr(0, question);
    key += pathOnly.empty() ? std::string_view("/") : pathOnly;
    // A "?" with nothing after it is left out of the key.
    if (question != std::string_view::npos && question + 1 < path.size()) {
        key += "?" + SortedQuery(path.substr(question + 1));
    }
    return key;
}

std::string CdxjTimestamp(std::string_view warcDate) {
    std::string digits;
    for (char c : warcDate) {
        if (c >= '0' && c <= '9') digits += c;
        // Stops after the seconds, so digits of a fraction are ignored.
        if (digits.size() == 14) break;
    }
    // A shorter date is padded with zeros: "2024-01-02" gives 20240102000000, and an empty one
    // gives fourteen zeros.
    digits.resize(14, '0');
    return digits;
}

std::optional<std::string> CdxjLine(const TWarcRecord& record, const TWarcPlacement& placement,
                                    std::string_view fileName) {
    const std::string_view type = record.Type();
    if (type != warc_type::kResponse && type != warc_type::kResource && type != warc_type::kRevisit)
        return std::nullopt;
    const std::string url(record.TargetURI());
    if (url.empty()) return std::nullopt;
    std::vector<std::pair<std::string_view, std::string>> members{{"url", url}};
    if (type == warc_type::kRevisit) {
        members.emplace_back("mime", "warc/revisit");
    } else if (type == warc_type::kResource) {
        members.emplace_back("mime", MediaTypeOf(record.Headers.GetOr("Content-Type")));
    }
    // A resource record's block is the content itself, without an HTTP head, so it gets no status.
    // A response whose head can't be parsed is still indexed, without mime and status.
    if (type != warc_type::kResource) {
        if (const std::optional<THttpResponseHead> head = ParseHttpResponseHead(record.Block)) {
            if (type == warc_type::kResponse)
                members.emplace_back("mime", MediaTypeOf(head->Field("Content-Type").value_or("")));
            members.emplace_back("status", std::to_string(head->Status));
        }
    }
    if (const auto digest = record.Headers.Get("WARC-Payload-Digest"))
        members.emplace_back("digest", std::string(*digest));
    members.emplace_back("length", std::to_string(placement.Length));
    members.emplace_back("offset", std::to_string(placement.Offset));
    members.emplace_back("filename", std::string(fileName));
    return SurtKey(url) + " " + CdxjTimestamp(record.Headers.GetOr("WARC-Date")) + " " + JsonObject(members);
}

void WriteCdxjIndex(std::vector<std::string> lines, const std::filesystem::path& path) {
    std::sort(lines.begin(), lines.end());
    // std::unique removes only neighbouring duplicates, so it relies on the sort before it.
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    WriteFileAtomically(path.string(), text);
}

std::filesystem::path CdxjPathFor(const std::filesystem::path& archive) {
    std::filesystem::path base = archive;
    // The order matters: "site.warc.gz" loses ".gz" first, which exposes ".warc" to the next line.
    if (SameTextNoCase(base.extension().string(), ".gz")) base.replace_extension();
    if (SameTextNoCase(base.extension().string(), ".warc")) base.replace_extension();
    // Appended rather than set as the extension, so "my.site.warc" gives "my.site.cdxj" and not
    // "my.cdxj".
    return base.string() + ".cdxj";
}

TWarcScan ScanWarcFile(const std::filesystem::path& path, std::string_view fileName) {
    TWarcScan scan;
    // Outside the try block, so an exception from opening the file reaches the caller instead of
    // becoming a Fault.
    TWarcReader reader(path);
    try {
        while (std::optional<TWarcReadRecord> read = reader.Next()) {
            if (read->Length == 0) continue;  // the member holds more records: its end comes later
            if (std::optional<std::string> line = CdxjLine(read->Record, {read->Offset, read->Length}, fileName)) {
                scan.Lines.push_back(std::move(*line));
            }
            // Also moves past records that get no index line, since they are whole too.
            scan.GoodEnd = read->Offset + read->Length;
        }
    } catch (const EWarcFormatError& error) {
        // The lines and GoodEnd gathered before the fault are kept.
        scan.Fault = error.what();
        // True only if the broken record starts exactly where the last whole one ended, so that
        // cutting the file at GoodEnd removes just that record.
        scan.CutShort = error.FileEnds() && error.Offset() == scan.GoodEnd;
    }
    return scan;
}

}  // namespace tessarine
