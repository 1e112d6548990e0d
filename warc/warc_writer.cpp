/*
 * Turns a record into bytes at the end of an archive file and reports where they landed. Write
 * first fills in the fields that depend on the block, then formats the head, and sends head, block
 * and end mark through Put, directly or by way of the gzip writer. Put is the one place that
 * writes to the file and advances Size_, so offsets and lengths count the bytes as stored,
 * compressed or not.
 */
#include "warc/warc_writer.h"

#include <cerrno>
#include <system_error>

#include <unistd.h>

#include "foundation/ascii_text.h"
#include "warc/gzip_codec.h"
#include "warc/http_message.h"
#include "warc/warc_digest.h"

namespace tessarine {
namespace {

// Follows the block and is not counted in Content-Length.
constexpr std::string_view kRecordEnd = "\r\n\r\n";

// Compares only the start, so a type with parameters such as "application/http; msgtype=response"
// matches as well.
bool HoldsHttpMessage(const TWarcRecord& record) {
    return AsciiLowerCase(record.Headers.GetOr("Content-Type")).starts_with("application/http");
}

// A line feed (0x0A) becomes "%0A". The cast to unsigned keeps bytes from 0x80 up, as in UTF-8
// text, from comparing as negative and being encoded. A percent sign passes unchanged.
void AppendFieldValue(std::string_view value, std::string& out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
}

}  // namespace

bool IsCompressedWarcName(const std::filesystem::path& path) {
    return SameTextNoCase(path.extension().string(), ".gz");
}

std::string WarcRecordHead(const TWarcRecord& record) {
    std::string head = record.Version + "\r\n";
    // The identifying fields first, the length last, the rest in their order.
    static constexpr std::string_view kFirst[] = {"WARC-Type", "WARC-Record-ID", "WARC-Date"};
    // Content-Length counts as one of these too, or the middle loop would write it a second time.
    const auto isFirst = [](std::string_view name) {
        for (std::string_view first : kFirst) {
            if (SameTextNoCase(name, first)) return true;
        }
        return SameTextNoCase(name, "Content-Length");
    };
    const auto put = [&head](std::string_view name, std::string_view value) {
        AppendFieldValue(name, head);
        head += ": ";
        AppendFieldValue(value, head);
        head += "\r\n";
    };
    for (std::string_view name : kFirst) {
        if (const auto value = record.Headers.Get(name)) put(name, *value);
    }
    for (const auto& [name, value] : record.Headers.Fields()) {
        if (!isFirst(name)) put(name, value);
    }
    if (const auto length = record.Headers.Get("Content-Length")) put("Content-Length", *length);
    return head + "\r\n";
}

// The path is copied, not moved: the order in which arguments are evaluated is open, and a move
// could empty it before its name is looked at.
TWarcWriter::TWarcWriter(std::filesystem::path path) : TWarcWriter(path, IsCompressedWarcName(path)) {}

TWarcWriter::TWarcWriter(std::filesystem::path path, bool compressed)
    : Path_(std::move(path)), Compressed_(compressed) {
    File_ = std::fopen(Path_.c_str(), "ab");
    if (File_ == nullptr) Fail();
    std::error_code error;
    // Starts from what the file already holds, so that offsets of appended records count from the
    // start of the file.
    Size_ = std::filesystem::file_size(Path_, error);
    if (error) {
        // The destructor does not run when this constructor throws, so the file is closed here.
        std::fclose(File_);
        throw std::system_error(error, Path_.string());
    }
    // The callback keeps this pointer, which stays valid because a writer can be neither copied
    // nor moved.
    if (Compressed_) Gzip_ = std::make_unique<TGzipMemberWriter>([this](std::string_view bytes) { Put(bytes); });
}

TWarcWriter::~TWarcWriter() {
    if (File_ != nullptr) std::fclose(File_);
}

// Reads errno, so nothing that may change it can come between the failed call and this one; EIO
// stands in when no cause was set.
void TWarcWriter::Fail() const {
    throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), Path_.string());
}

void TWarcWriter::Complete(TWarcRecord& record) const {
    if (!record.Headers.Has("WARC-Record-ID")) record.Headers.Set("WARC-Record-ID", NewWarcRecordId());
    if (!record.Headers.Has("WARC-Date")) record.Headers.Set("WARC-Date", WarcDate(std::chrono::system_clock::now()));
    record.Headers.Set("Content-Length", std::to_string(record.Block.size()));
    // A copy: setting the digests below may move the headers the view points into.
    const std::string type(record.Type());
    // A warcinfo record gets no block digest.
    if (type != warc_type::kWarcinfo) record.Headers.Set("WARC-Block-Digest", Sha1Digest(record.Block));
    if (type == warc_type::kResponse || type == warc_type::kResource) {
        std::string_view payload = record.Block;
        if (HoldsHttpMessage(record)) {
            const std::optional<size_t> body = HttpBodyOffset(record.Block);
            // An HTTP block without a body offset gets the digest of an empty payload.
            payload = body ? payload.substr(*body) : std::string_view();
        }
        record.Headers.Set("WARC-Payload-Digest", Sha1Digest(payload));
    }
}

TWarcPlacement TWarcWriter::Write(TWarcRecord& record) {
    Complete(record);
    const std::string head = WarcRecordHead(record);
    TWarcPlacement placement{Size_, 0};
    if (Gzip_) {
        Gzip_->Write(head);
        Gzip_->Write(record.Block);
        Gzip_->Write(kRecordEnd);
        // Must come before the length is taken, as ending the member can still put out bytes.
        Gzip_->Finish();
    } else {
        Put(head);
        Put(record.Block);
        Put(kRecordEnd);
    }
    // With Size_ at 1000 before and 1400 after, the placement is offset 1000, length 400.
    placement.Length = Size_ - placement.Offset;
    return placement;
}

void TWarcWriter::Put(std::string_view bytes) {
    errno = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), File_) != bytes.size()) Fail();
    // Includes bytes still in the stdio buffer, so it can run ahead of the size on disk.
    Size_ += bytes.size();
}

// A write error can show up here first, since Put may only have filled the buffer.
void TWarcWriter::Flush() {
    errno = 0;
    if (std::fflush(File_) != 0) Fail();
}

void TWarcWriter::Truncate(uint64_t size) {
    // Buffered bytes must reach the file before the cut, or they would be written after it. No
    // seek is needed afterwards: append mode writes at the new end.
    Flush();
    if (::ftruncate(fileno(File_), static_cast<off_t>(size)) != 0) Fail();
    Size_ = size;
}

}  // namespace tessarine
