// Reads the records of a web archive one after another: plain records, or
// records each in a gzip member of its own (also several in one member, and
// both kinds mixed in one file). The reader trusts nothing it reads: every
// length is checked against what is there before anything is allocated for
// it, a record's block is held in memory only up to a bound, and every fault
// is an EWarcFormatError that names the offset of the record it was found in.
//
// After an error inside a complete gzip member (a record that lacks a field
// or whose Content-Length is wrong) the reader stands at the next member and
// can go on (CanContinue); after a fault it cannot see past (a plain record
// with a wrong length, a damaged or truncated gzip member, a length that
// runs past the end of the file) the next Next() ends the reading.
//
// One thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "warc/warc_record.h"

namespace tessarine {

class EWarcFormatError : public std::runtime_error {
public:
    EWarcFormatError(uint64_t offset, const std::string& message, bool canContinue, bool fileEnds = false);
    // The offset in the file of the record (or gzip member) that is bad.
    uint64_t Offset() const { return Offset_; }
    // The text without the offset.
    const std::string& Message() const { return Message_; }
    bool CanContinue() const { return CanContinue_; }
    // The file ends inside the record (as when its writer was stopped halfway).
    bool FileEnds() const { return FileEnds_; }

private:
    uint64_t Offset_;
    std::string Message_;
    bool CanContinue_;
    bool FileEnds_;
};

struct TWarcReadRecord {
    TWarcRecord Record;
    uint64_t Offset = 0;  // of the record, or of the gzip member that holds it
    uint64_t Length = 0;  // in the file (the member's length when compressed); 0 while the member goes on
    bool Compressed = false;
};

class TWarcInput;
class TWarcRecordBytes;

// Selects the reader of bytes in memory (a file name is text too).
struct TWarcBytesTag {};
inline constexpr TWarcBytesTag kWarcBytes{};

class TWarcReader {
public:
    // The largest block held in memory unless set otherwise.
    static constexpr uint64_t kDefaultMaxBlock = uint64_t{1} << 30;
    // The largest record head (version line and fields).
    static constexpr size_t kMaxHead = 1 << 16;

    // Reads the file; throws std::system_error when it cannot be opened.
    explicit TWarcReader(const std::filesystem::path& path);
    // Reads bytes in memory that outlive the reader.
    TWarcReader(TWarcBytesTag, std::string_view bytes);
    ~TWarcReader();
    TWarcReader(const TWarcReader&) = delete;
    TWarcReader& operator=(const TWarcReader&) = delete;

    void SetMaxBlock(uint64_t bytes) { MaxBlock_ = bytes; }

    // The next record; none at the end of the file (or after an error that
    // cannot be read past). Throws EWarcFormatError; std::system_error when
    // the file cannot be read.
    std::optional<TWarcReadRecord> Next();

    // The offset of the next record in the file, and the file's size.
    uint64_t Position() const;
    uint64_t Size() const;

private:
    void StartRecord();
    void ReadHead(TWarcReadRecord& read);
    // The record's Content-Length once its header has been checked.
    uint64_t DeclaredLength(TWarcReadRecord& read);
    void ReadBlock(TWarcReadRecord& read, uint64_t length);
    void EndRecord(TWarcReadRecord& read);
    // Throws the error for the current record, after moving past it when that can be done.
    [[noreturn]] void Fail(const std::string& message, bool skippable, bool fileEnds = false);

    std::unique_ptr<TWarcInput> Input_;
    std::unique_ptr<TWarcRecordBytes> Bytes_;
    uint64_t MaxBlock_ = kDefaultMaxBlock;
    uint64_t RecordOffset_ = 0;
    bool Stopped_ = false;
};

}  // namespace tessarine
