// Appends records to a web archive file. A file whose name ends in ".gz"
// gets each record as a gzip member of its own (so that a reader can start
// at any record's offset); any other name gets plain records.
//
// The writer completes each record: a WARC-Record-ID and a WARC-Date when it
// has none, and always its Content-Length, its WARC-Block-Digest and, for
// response and resource records, its WARC-Payload-Digest (SHA-1, base32).
// The payload of an HTTP message block is what follows its head, as the
// server sent it; of any other block, the whole block.
//
// One thread at a time. Throws std::system_error naming the file when it
// cannot be opened or written; the records before the failing one stay.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "warc/warc_record.h"

namespace tessarine {

// Where a record went: the offset of its first byte and its length in the
// file (compressed, for a compressed archive).
struct TWarcPlacement {
    uint64_t Offset = 0;
    uint64_t Length = 0;
};

// Whether records in a file of that name are written as gzip members.
bool IsCompressedWarcName(const std::filesystem::path& path);

class TGzipMemberWriter;

class TWarcWriter {
public:
    // Opens the file for appending, creating it when missing; compressed
    // as its name says, or as `compressed` says.
    explicit TWarcWriter(std::filesystem::path path);
    TWarcWriter(std::filesystem::path path, bool compressed);
    ~TWarcWriter();
    TWarcWriter(const TWarcWriter&) = delete;
    TWarcWriter& operator=(const TWarcWriter&) = delete;

    // Completes the record (see above) and appends it.
    TWarcPlacement Write(TWarcRecord& record);
    // Hands what is buffered to the system.
    void Flush();
    // Cuts the file back to `size` bytes (a damaged tail, before appending).
    void Truncate(uint64_t size);

    uint64_t Size() const { return Size_; }
    bool Compressed() const { return Compressed_; }
    const std::filesystem::path& Path() const { return Path_; }

private:
    void Complete(TWarcRecord& record) const;
    void Put(std::string_view bytes);
    [[noreturn]] void Fail() const;

    std::filesystem::path Path_;
    bool Compressed_;
    std::FILE* File_ = nullptr;
    uint64_t Size_ = 0;
    std::unique_ptr<TGzipMemberWriter> Gzip_;
};

// The record's version line and header fields, ending with the blank line;
// bytes of a field value that would break the head (line breaks and other
// control characters) are written percent-encoded.
std::string WarcRecordHead(const TWarcRecord& record);

}  // namespace tessarine
