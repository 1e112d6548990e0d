/*
 * Reads WARC records one at a time from a file or from bytes in memory, plain or gzip-compressed.
 * Data passes through two layers: a buffered raw input, and above it one that hands raw bytes on
 * or inflates a gzip member, so that parsing is the same for both. Next takes a record in fixed
 * order: find its start, read the head, check the declared length, read the block, take the
 * closing line breaks. A fault becomes an exception that tells whether a further Next can go on;
 * otherwise the reader stops and returns nothing more.
 */
#include "warc/warc_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "foundation/ascii_text.h"

namespace tessarine {

// what() carries the offset and the message together, while Message_ keeps the bare text for
// callers that word the place themselves.
EWarcFormatError::EWarcFormatError(uint64_t offset, const std::string& message, bool canContinue, bool fileEnds)
    : std::runtime_error("record at offset " + std::to_string(offset) + ": " + message),
      Offset_(offset),
      Message_(message),
      CanContinue_(canContinue),
      FileEnds_(fileEnds) {}

namespace {

// The file ends inside a gzip member.
class EInputEnds : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace

// ---------------------------------------------------------------- raw input

// The file's bytes (or bytes in memory) through a buffer: Peek shows what is
// buffered, refilling it when empty; Consume moves on.
class TWarcInput {
public:
    static constexpr size_t kBuffer = 1 << 18;

    explicit TWarcInput(const std::filesystem::path& path)
        : Path_(path.string()), File_(std::fopen(path.c_str(), "rb")) {
        if (File_ == nullptr) throw std::system_error(errno, std::generic_category(), Path_);
        std::error_code error;
        Size_ = std::filesystem::file_size(path, error);
        if (error) {
            // A constructor that throws gets no destructor call, so the file has to be closed by
            // hand here.
            std::fclose(File_);
            throw std::system_error(error, Path_);
        }
        Buffer_.resize(kBuffer);
    }
    // Keeps a view, not a copy: the caller's bytes must outlive this object. File_ stays null,
    // which is how the other methods tell memory from a file.
    explicit TWarcInput(std::string_view bytes) : Memory_(bytes), Size_(bytes.size()) {}
    ~TWarcInput() {
        if (File_ != nullptr) std::fclose(File_);
    }
    TWarcInput(const TWarcInput&) = delete;
    TWarcInput& operator=(const TWarcInput&) = delete;

    // An empty result means the end of the input. The buffer is refilled only once it is used up,
    // so a view can end in the middle of a line, and it is valid only until the next refill.
    std::string_view Peek() {
        if (File_ == nullptr) return Memory_.substr(static_cast<size_t>(Position_));
        if (Begin_ == End_) {
            Begin_ = 0;
            End_ = std::fread(Buffer_.data(), 1, Buffer_.size(), File_);
            // fread returns 0 both at the end and on an error; without this test a failing disk
            // would look like the end of the archive.
            if (End_ == 0 && std::ferror(File_)) throw std::system_error(EIO, std::generic_category(), Path_);
        }
        return std::string_view(Buffer_.data() + Begin_, End_ - Begin_);
    }
    // The count must not exceed what Peek last showed, as nothing is checked here.
    void Consume(size_t count) {
        Position_ += count;
        if (File_ != nullptr) Begin_ += count;
    }
    // Moves on by `count` bytes, which the file is known to hold.
    void Skip(uint64_t count) {
        const uint64_t buffered = End_ - Begin_;
        if (File_ == nullptr || count <= buffered) {
            Consume(static_cast<size_t>(count));
            return;
        }
        // The stdio position is already past the buffered bytes, so the seek goes to an absolute
        // offset and the buffer is dropped. With Position_ 500, 100 bytes buffered and 1000 to
        // skip, the seek goes to 1500. Seeking beyond the end would not fail, hence the need for a
        // count checked beforehand.
        Position_ += count;
        Begin_ = End_ = 0;
        if (fseeko(File_, static_cast<off_t>(Position_), SEEK_SET) != 0) {
            throw std::system_error(errno, std::generic_category(), Path_);
        }
    }
    uint64_t Position() const { return Position_; }
    uint64_t Size() const { return Size_; }
    // Size_ is taken once at opening; if the file has grown since, Position_ can pass it, and a
    // plain subtraction would wrap round to a huge number.
    uint64_t Left() const { return Size_ > Position_ ? Size_ - Position_ : 0; }

private:
    std::string Path_;
    std::FILE* File_ = nullptr;
    std::string_view Memory_;
    std::string Buffer_;
    size_t Begin_ = 0;
    size_t End_ = 0;
    // The offset of the next unconsumed byte, not that of the stdio stream, which runs ahead by
    // what is buffered.
    uint64_t Position_ = 0;
    uint64_t Size_ = 0;
};

// ---------------------------------------------------------------- record bytes

// The bytes of the records: the raw input itself, or what a gzip member
// inflates to. Peek shows what is at hand (empty at the end of the file or
// of the member); Consume moves on.
class TWarcRecordBytes {
public:
    static constexpr size_t kStep = 1 << 16;

    explicit TWarcRecordBytes(TWarcInput& input) : Input_(input) {}
    ~TWarcRecordBytes() {
        // Inflating_ is set only after inflateInit2 has succeeded, so this releases zlib's state
        // exactly when there is one.
        if (Inflating_) inflateEnd(&Stream_);
    }
    TWarcRecordBytes(const TWarcRecordBytes&) = delete;
    TWarcRecordBytes& operator=(const TWarcRecordBytes&) = delete;

    // At the raw input's position: a gzip member starts there, or plain bytes.
    void Begin() {
        const std::string_view raw = Input_.Peek();
        Member_ = raw.size() >= 2 && raw[0] == '\x1F' && raw[1] == '\x8B';
        if (!Member_) return;
        if (Inflating_) {
            // Reuses the state allocated for an earlier member; an archive may hold one member per
            // record, and a new allocation for each would be wasteful.
            inflateReset(&Stream_);
        } else {
            // 15 is zlib's largest window; adding 16 makes it expect a gzip header and trailer
            // instead of a zlib one.
            if (inflateInit2(&Stream_, 15 + 16) != Z_OK) throw std::runtime_error("zlib cannot inflate");
            Inflating_ = true;
        }
        Ended_ = false;
        Out_.clear();
        OutAt_ = 0;
    }
    bool InMember() const { return Member_; }
    // The member has been inflated to its end and all of it consumed.
    bool MemberDone() { return Member_ && Peek().empty(); }
    // The raw offset after the member, once it has ended.
    uint64_t MemberEnd() const { return MemberEnd_; }

    std::string_view Peek() {
        if (!Member_) return Input_.Peek();
        // More is inflated only when everything shown has been consumed. Inflate returns with at
        // least one byte or at the member's end, so an empty view means the end and nothing else.
        if (OutAt_ == Out_.size() && !Ended_) Inflate();
        return std::string_view(Out_).substr(OutAt_);
    }
    void Consume(size_t count) {
        if (Member_) {
            OutAt_ += count;
        } else {
            Input_.Consume(count);
        }
    }
    // Reads and drops the rest of the member.
    void SkipMember() {
        while (!Peek().empty()) Consume(Peek().size());
    }

private:
    void Inflate() {
        Out_.resize(kStep);
        OutAt_ = 0;
        size_t produced = 0;
        // One call can use up input without giving output, for example while it reads the gzip
        // header. Returning then would show an empty view, which callers take for the end of the
        // member.
        while (produced == 0 && !Ended_) {
            const std::string_view raw = Input_.Peek();
            if (raw.empty()) throw EInputEnds("the gzip member is cut short (the file ends inside it)");
            Stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
            Stream_.avail_in = static_cast<uInt>(std::min<size_t>(raw.size(), UINT32_MAX));
            Stream_.next_out = reinterpret_cast<Bytef*>(Out_.data());
            Stream_.avail_out = static_cast<uInt>(Out_.size());
            const int result = inflate(&Stream_, Z_NO_FLUSH);
            Input_.Consume(raw.size() - Stream_.avail_in);
            produced = Out_.size() - Stream_.avail_out;
            if (result == Z_STREAM_END) {
                Ended_ = true;
                // Kept for EndRecord, which works out the record's compressed length from it.
                MemberEnd_ = Input_.Position();
            } else if (result != Z_OK && result != Z_BUF_ERROR) {
                // Z_BUF_ERROR only says that no progress was possible with the bytes at hand, so
                // the loop goes on. Other results, such as corrupt data or a checksum that does
                // not match the trailer, end up here.
                throw std::runtime_error(std::string("the gzip member is damaged (") +
                                         (Stream_.msg != nullptr ? Stream_.msg : "zlib error") + ")");
            }
        }
        // Cut down to the bytes produced, because Peek compares OutAt_ with this size.
        Out_.resize(produced);
    }

    // Not owned: the input has to outlive this object.
    TWarcInput& Input_;
    bool Member_ = false;
    bool Inflating_ = false;
    bool Ended_ = false;
    uint64_t MemberEnd_ = 0;
    z_stream Stream_{};
    std::string Out_;
    size_t OutAt_ = 0;
};

// ---------------------------------------------------------------- the reader

namespace {

// Takes the next line (up to and with its LF) out of `bytes` into `line`;
// false when no LF comes within `limit` bytes or before the end.
bool TakeLine(TWarcRecordBytes& bytes, std::string& line, size_t limit) {
    line.clear();
    for (;;) {
        const std::string_view at = bytes.Peek();
        if (at.empty()) return false;
        const size_t lf = at.find('\n');
        const size_t take = lf == std::string_view::npos ? at.size() : lf + 1;
        // Checked before appending, so the line never grows past the limit. The bytes at hand stay
        // unconsumed, which lets ReadHead tell this case from the end of the data by a Peek that
        // is not empty.
        if (line.size() + take > limit) return false;
        line.append(at.substr(0, take));
        bytes.Consume(take);
        if (lf != std::string_view::npos) return true;
    }
}

// Takes off LF and CRLF alike, so a blank line becomes empty, the sign that ends a head. The
// result points into the argument's text and lasts no longer than that.
std::string_view WithoutLineBreak(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

std::optional<uint64_t> ParseLength(std::string_view text) {
    text = TrimBlanks(text);
    // Nineteen digits reach at most 9999999999999999999, which fits in 64 bits, so the sum below
    // cannot overflow. Longer text is refused even if it only has leading zeros.
    if (text.empty() || text.size() > 19) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

}  // namespace

TWarcReader::TWarcReader(const std::filesystem::path& path)
    : Input_(std::make_unique<TWarcInput>(path)), Bytes_(std::make_unique<TWarcRecordBytes>(*Input_)) {}

// The view is passed on without a copy, so the bytes must stay alive as long as the reader.
TWarcReader::TWarcReader(TWarcBytesTag, std::string_view bytes)
    : Input_(std::make_unique<TWarcInput>(bytes)), Bytes_(std::make_unique<TWarcRecordBytes>(*Input_)) {}

// Defined here because the two layers are complete types only in this file, which the owning
// pointers need in order to delete them.
TWarcReader::~TWarcReader() = default;

// A position in the raw input: for a compressed archive it counts compressed bytes.
uint64_t TWarcReader::Position() const { return Input_->Position(); }
uint64_t TWarcReader::Size() const { return Input_->Size(); }

// Leaves by throwing in every case. Inside a gzip member the rest can be inflated and dropped, so
// the next call starts at the following member; further records in the same member are lost with
// it. Between plain bytes there is no such landmark, and the reader stops.
void TWarcReader::Fail(const std::string& message, bool skippable, bool fileEnds) {
    bool canContinue = false;
    if (skippable && Bytes_->InMember()) {
        try {
            Bytes_->SkipMember();
            canContinue = true;
        } catch (const std::runtime_error&) {
            // The member itself is bad: nothing after it can be found.
        }
    }
    Stopped_ = !canContinue;
    // fileEnds is reported only when reading cannot go on.
    throw EWarcFormatError(RecordOffset_, message, canContinue, fileEnds && !canContinue);
}

std::optional<TWarcReadRecord> TWarcReader::Next() {
    if (Stopped_) return std::nullopt;
    try {
        StartRecord();
        // No byte at the place where a record would start is the ordinary end, not a fault.
        if (Bytes_->Peek().empty()) return std::nullopt;
        TWarcReadRecord read;
        read.Offset = RecordOffset_;
        read.Compressed = Bytes_->InMember();
        ReadHead(read);
        ReadBlock(read, DeclaredLength(read));
        EndRecord(read);
        return read;
    } catch (const EWarcFormatError&) {
        // This handler and the next must stay ahead of the general one: both types derive from
        // std::runtime_error, and there a fault that can be stepped over would be turned into a
        // final one.
        throw;
    } catch (const std::system_error&) {
        Stopped_ = true;
        throw;
    } catch (const EInputEnds& error) {
        Stopped_ = true;
        throw EWarcFormatError(RecordOffset_, error.what(), false, true);
    } catch (const std::runtime_error& error) {
        // The gzip stream itself failed: nothing after it can be found.
        Stopped_ = true;
        throw EWarcFormatError(RecordOffset_, error.what(), false);
    }
}

void TWarcReader::StartRecord() {
    // RecordOffset_ is left as it is, so records that share a member all report the offset at
    // which the member starts.
    if (Bytes_->InMember() && !Bytes_->MemberDone()) return;  // another record in the same member
    // Blank lines between plain records are tolerated.
    for (;;) {
        const std::string_view raw = Input_->Peek();
        if (raw.empty() || (raw[0] != '\r' && raw[0] != '\n')) break;
        Input_->Consume(1);
    }
    // Taken after the blank lines, so the offset points at the record or gzip member itself.
    RecordOffset_ = Input_->Position();
    Bytes_->Begin();
}

void TWarcReader::ReadHead(TWarcReadRecord& read) {
    std::string line;
    if (!TakeLine(*Bytes_, line, kMaxHead) || !line.starts_with("WARC/")) {
        // What was read may be the beginning of a version line that the file cuts off: "WAR" at
        // the end counts as a cut file, "xyz" as foreign bytes.
        const bool ends = Bytes_->Peek().empty() && std::string_view("WARC/").starts_with(line.substr(0, 5));
        Fail("no record starts here (no \"WARC/\" version line)", true, ends && !Bytes_->InMember());
    }
    size_t headSize = line.size();
    read.Record.Version = std::string(WithoutLineBreak(line));
    for (;;) {
        // The limit covers the head as a whole. Earlier calls kept headSize within kMaxHead, so
        // the subtraction cannot wrap.
        if (!TakeLine(*Bytes_, line, kMaxHead - headSize)) {
            const bool ends = Bytes_->Peek().empty();
            Fail(ends ? "the record's header is cut short"
                      : "the record's header is longer than " + std::to_string(kMaxHead) + " bytes",
                 true, ends && !Bytes_->InMember());
        }
        headSize += line.size();
        const std::string_view field = WithoutLineBreak(line);
        if (field.empty()) break;
        // An indented line continues the value before it. With no field yet there is nothing to
        // continue, and the line has to pass as a field of its own.
        if ((field.front() == ' ' || field.front() == '\t') && !read.Record.Headers.Fields().empty()) {
            read.Record.Headers.ContinueLast(TrimBlanks(field));
            continue;
        }
        const size_t colon = field.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            Fail("a header line has no field name: " + std::string(field.substr(0, 80)), true);
        }
        read.Record.Headers.Add(std::string(TrimBlanks(field.substr(0, colon))),
                                std::string(TrimBlanks(field.substr(colon + 1))));
    }
}

uint64_t TWarcReader::DeclaredLength(TWarcReadRecord& read) {
    const TWarcHeaders& headers = read.Record.Headers;
    const std::optional<std::string_view> lengthText = headers.Get("Content-Length");
    // Without a length the record's end is unknown.
    if (!lengthText) Fail("the record has no Content-Length", true);
    const std::optional<uint64_t> length = ParseLength(*lengthText);
    if (!length) Fail("the Content-Length \"" + std::string(lengthText->substr(0, 40)) + "\" is not a number", true);
    // Checked only for plain records: inside a member the length counts inflated bytes and cannot
    // be compared with the raw bytes left.
    if (!Bytes_->InMember() && *length > Input_->Left()) {
        Stopped_ = true;
        throw EWarcFormatError(RecordOffset_,
                               "the Content-Length " + std::to_string(*length) + " runs past the end of the file (" +
                                   std::to_string(Input_->Left()) + " bytes left after the header)",
                               false, true);
    }
    // From here on the length is usable, so a refusal is noted first and thrown once the record
    // has been stepped over. The first reason found is the one reported.
    std::string refusal;
    if (*length > MaxBlock_) {
        refusal = "the record's block of " + std::to_string(*length) + " bytes is larger than the " +
                  std::to_string(MaxBlock_) + " bytes read here";
    }
    for (std::string_view required : {"WARC-Type", "WARC-Record-ID", "WARC-Date"}) {
        if (refusal.empty() && !headers.Has(required))
            refusal = "the record has no " + std::string(required) + " field";
    }
    if (refusal.empty()) return *length;
    if (!Bytes_->InMember()) {
        // The length fits in the file: the record can be stepped over.
        Input_->Skip(*length);
        // Takes the closing line breaks so that the next call starts on the next record. If they
        // are missing, its own error is thrown instead of the refusal.
        EndRecord(read);
        throw EWarcFormatError(RecordOffset_, refusal, true);
    }
    Fail(refusal, true);
}

void TWarcReader::ReadBlock(TWarcReadRecord& read, uint64_t length) {
    std::string& block = read.Record.Block;
    // Grown as bytes arrive, never reserved from the declared length alone.
    while (block.size() < length) {
        const std::string_view at = Bytes_->Peek();
        if (at.empty()) {
            // A plain record's length was already checked against the file, so this mostly
            // concerns a member that ends early; the reader can then go on with the next member.
            Fail("the record is cut short: its Content-Length is " + std::to_string(length) + " but only " +
                     std::to_string(block.size()) + " bytes follow",
                 true, !Bytes_->InMember());
        }
        // Stops at the declared length and leaves the closing line breaks to EndRecord. A length
        // of 0 never enters the loop.
        const size_t take = static_cast<size_t>(std::min<uint64_t>(at.size(), length - block.size()));
        block.append(at.substr(0, take));
        Bytes_->Consume(take);
    }
}

void TWarcReader::EndRecord(TWarcReadRecord& read) {
    // The two line breaks after the block; a missing one at the very end of
    // the file or member is forgiven.
    for (int breaks = 0; breaks < 2; ++breaks) {
        std::string_view at = Bytes_->Peek();
        if (at.empty()) break;
        if (at[0] == '\r') {
            Bytes_->Consume(1);
            // Looked up again because the LF may come only with the next buffer.
            at = Bytes_->Peek();
        }
        if (!at.empty() && at[0] == '\n') {
            Bytes_->Consume(1);
            continue;
        }
        if (!at.empty()) {
            // With a declared length of 5 for a block of 7 bytes, the sixth byte stands where a
            // line break belongs and leads here.
            Fail("the record does not end where its Content-Length says (wrong Content-Length?)", true);
        }
    }
    if (Bytes_->InMember()) {
        // Asking whether the member is done also inflates what remains, so damage found there
        // refuses this record too. When several records share a member, only the last gets a
        // length, that of the whole member.
        if (Bytes_->MemberDone()) read.Length = Bytes_->MemberEnd() - read.Offset;
    } else {
        read.Length = Input_->Position() - read.Offset;
    }
}

}  // namespace tessarine
