// zlib's deflate and inflate as web archives use them: each record written
// as a gzip member of its own, and the bodies of HTTP responses decoded from
// their gzip or deflate content coding.
//
// A TGzipMemberWriter belongs to one thread at a time; the functions are
// safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <zlib.h>

namespace tessarine {

// Compresses what it is given into one gzip member, handing the compressed
// bytes to `sink` as they come.
class TGzipMemberWriter {
public:
    using TSink = std::function<void(std::string_view compressed)>;

    // Throws std::runtime_error when zlib cannot be set up.
    explicit TGzipMemberWriter(TSink sink);
    ~TGzipMemberWriter();
    TGzipMemberWriter(const TGzipMemberWriter&) = delete;
    TGzipMemberWriter& operator=(const TGzipMemberWriter&) = delete;

    void Write(std::string_view data);
    // Ends the member; the writer then starts a new one with the next Write.
    void Finish();

private:
    void Run(std::string_view data, int flush);

    TSink Sink_;
    z_stream Stream_{};
    std::string Out_;
};

// Appends `data` to `out` as one complete gzip member.
void AppendGzipMember(std::string_view data, std::string& out);

enum class TInflateFormat {
    Gzip,     // one or more gzip members
    Deflate,  // the HTTP "deflate" coding: zlib data, or raw deflate data as some servers send it
};

// The inflated bytes of `data`. Throws std::runtime_error when the data is
// damaged or cut short, or would inflate to more than `maxOutput` bytes.
// Bytes after a complete gzip member that do not start another one are
// ignored, as browsers ignore them.
std::string InflateAll(std::string_view data, TInflateFormat format, uint64_t maxOutput);

}  // namespace tessarine
