// libFuzzer target: web archive bytes in memory -> every record, its HTTP
// response decoded and its index line. Damage must surface as an
// EWarcFormatError (or, for a body, a std::runtime_error), never as a crash,
// a hang or a leak.
#include "warc/cdxj_index.h"
#include "warc/http_message.h"
#include "warc/warc_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tessarine;
    constexpr uint64_t kMax = 1 << 20;
    TWarcReader reader(kWarcBytes, std::string_view(reinterpret_cast<const char*>(data), size));
    reader.SetMaxBlock(kMax);
    for (;;) {
        std::optional<TWarcReadRecord> read;
        try {
            read = reader.Next();
        } catch (const EWarcFormatError& error) {
            if (error.Offset() > size) __builtin_trap();
            if (error.CanContinue()) continue;
            break;
        }
        if (!read) break;
        if (read->Offset + read->Length > size || read->Record.Block.size() > kMax) __builtin_trap();
        CdxjLine(read->Record, {read->Offset, read->Length}, "fuzz.warc.gz");
        const std::optional<THttpResponseHead> head = ParseHttpResponseHead(read->Record.Block);
        if (!head) continue;
        if (head->BodyOffset > read->Record.Block.size()) __builtin_trap();
        try {
            const std::string body = RemoveTransferCoding(std::string_view(read->Record.Block).substr(head->BodyOffset),
                                                          head->Field("Transfer-Encoding").value_or(""));
            RemoveContentCoding(body, head->Field("Content-Encoding").value_or(""), kMax);
            ParseHttpDate(head->Field("Last-Modified").value_or(""));
        } catch (const std::runtime_error&) {
        }
    }
    return 0;
}
