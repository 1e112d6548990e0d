/*
 * Opening an archive walks its headers once, from each member's data to the next header, and
 * builds the member list and a name index. Each way of reading a member then goes through Extract,
 * which copies or decompresses the data into a sink and compares the CRC at the end; only
 * CopyStoredData bypasses it. Because the check comes last, a sink has already received the bytes
 * when it fails, so callers must discard their result if Extract throws.
 */
#include "archive/lha_reader.h"

#include "archive/crc16.h"
#include "archive/lha_error.h"
#include "archive/lha_lh5_decoder.h"
#include "archive/lha_temp_file.h"

#include <algorithm>
#include <cstring>

namespace tessarine {
namespace {

constexpr size_t kCopyChunk = 1 << 16;

// Passes bytes on while computing their CRC.
class TCrcSink final : public TLhaSink {
public:
    explicit TCrcSink(TLhaSink& next) : Next_(next) {}
    // Sees the expanded bytes in output order, so the CRC covers the member's contents and not its
    // compressed form.
    void Write(const void* data, size_t size) override {
        Crc_.Update(data, size);
        Next_.Write(data, size);
    }
    uint16_t Value() const { return Crc_.Value(); }

private:
    TLhaSink& Next_;
    TCrc16 Crc_;
};

class TNullSink final : public TLhaSink {
public:
    void Write(const void*, size_t) override {}
};

// Reads exactly `size` bytes at `offset` or reports the archive as cut short.
void CopyRange(const TLhaSource& source, uint64_t offset, uint64_t size, TLhaSink& sink) {
    // A small member gets a buffer of its own size. For an empty one the buffer is empty and the
    // loop does not run.
    std::string chunk(static_cast<size_t>(std::min<uint64_t>(size, kCopyChunk)), '\0');
    while (size > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(size, chunk.size()));
        if (source.ReadAt(offset, chunk.data(), want) != want) throw ELhaError("the archive ends inside the member data");
        sink.Write(chunk.data(), want);
        offset += want;
        size -= want;
    }
}

}  // namespace

TLhaReader::TLhaReader(const std::filesystem::path& path, TLhaLimits limits, size_t expectedMembers)
    : TLhaReader(std::make_unique<TLhaFileSource>(path), limits, expectedMembers) {}

TLhaReader::TLhaReader(std::unique_ptr<TLhaSource> source, TLhaLimits limits, size_t expectedMembers)
    : Source_(std::move(source)), Limits_(limits) {
    // A damaged header makes the constructor throw, so no reader exists with a partial member
    // list.
    ReadHeaders(expectedMembers);
}

namespace {

// Reads the headers of an archive through a window of the file: headers sit
// between the members' data, and two small reads per member (on a project of
// tens of thousands of members) cost far more than reading the file in large
// pieces.
class THeaderWindow {
public:
    explicit THeaderWindow(const TLhaSource& source) : Source_(source) {}

    // `size` bytes at `offset` into `out`; fewer only at the end of the source.
    size_t Read(uint64_t offset, char* out, size_t size) {
        // Reloads when any requested byte lies outside the window, starting at the requested
        // offset. A header that straddles the window's end is thus read again whole. The initial
        // window is empty, so the first read loads it.
        if (offset < Start_ || offset + size > Start_ + Bytes_.size()) {
            Bytes_.resize(std::max(kWindow, size));
            // The second resize cuts the window to what the source delivered, which is how Read
            // notices the end and returns fewer bytes.
            Bytes_.resize(Source_.ReadAt(offset, Bytes_.data(), Bytes_.size()));
            Start_ = offset;
        }
        const size_t available = static_cast<size_t>(std::min<uint64_t>(size, Start_ + Bytes_.size() - offset));
        std::memcpy(out, Bytes_.data() + (offset - Start_), available);
        return available;
    }

private:
    static constexpr size_t kWindow = 1 << 16;
    const TLhaSource& Source_;
    std::string Bytes_;
    uint64_t Start_ = 0;
};

}  // namespace

void TLhaReader::ReadHeaders(size_t expectedMembers) {
    const uint64_t size = Source_->Size();
    // The expected count is only a hint for reserving space, capped so that a wrong one cannot
    // reserve for more members than the limit allows.
    const size_t reserved = std::min(expectedMembers, Limits_.MaxMembers);
    Members_.reserve(reserved);
    FirstByName_.reserve(reserved);
    THeaderWindow window(*Source_);
    uint64_t offset = 0;
    std::string header;
    for (;;) {
        char headerSize = 0;
        if (window.Read(offset, &headerSize, 1) != 1) {
            throw ELhaError("the archive is truncated: it ends without its end mark", {}, offset);
        }
        const auto headerBytes = static_cast<uint8_t>(headerSize);
        if (headerBytes == 0) break;  // the end mark; anything after it is not ours
        if (headerBytes < lha::kFixedHeaderSize - 2) throw ELhaError("the header is too short", {}, offset);
        // The size byte does not count the header's first two bytes: a value of 40 means 42 bytes,
        // read again from the size byte itself.
        header.resize(size_t{headerBytes} + 2);
        if (window.Read(offset, header.data(), header.size()) != header.size()) {
            throw ELhaError("the archive is truncated inside a header", {}, offset);
        }
        TLhaMember member = lha::DecodeHeader(header, offset);
        // Checked while listing, so an archive cut off inside its last member is refused on
        // opening. With 1000 bytes in the archive and data starting at 900, a member may claim at
        // most 100.
        if (member.CompressedSize > size - member.DataOffset) {
            throw ELhaError("the member's size points past the end of the archive (" +
                                std::to_string(member.CompressedSize) + " bytes at offset " +
                                std::to_string(member.DataOffset) + ", archive of " + std::to_string(size) + ")",
                            member.Name, offset);
        }
        // Exactly MaxMembers members are accepted; the error comes when one more header is found.
        if (Members_.size() >= Limits_.MaxMembers) {
            throw ELhaError("the archive has more than " + std::to_string(Limits_.MaxMembers) + " members", {}, offset);
        }
        offset = member.DataOffset + member.CompressedSize;
        // Must precede the push_back: the current size is the index this member is about to get,
        // and its name is moved away below. For names that fold alike try_emplace keeps the first
        // member.
        FirstByName_.try_emplace(lha::FoldName(member.Name), Members_.size());
        Members_.push_back(std::move(member));
    }
}

// Returns null for an unknown name. The pointer leads into Members_, so it is valid no longer than
// the reader.
const TLhaMember* TLhaReader::Find(std::string_view name) const {
    const auto found = FirstByName_.find(lha::FoldName(name));
    return found == FirstByName_.end() ? nullptr : &Members_[found->second];
}

void TLhaReader::Extract(const TLhaMember& member, TLhaSink& sink) const {
    TCrcSink checked(sink);
    try {
        if (member.Method == TLhaMethod::Stored) {
            CopyRange(*Source_, member.DataOffset, member.CompressedSize, checked);
        } else {
            lh5::TLh5Decoder decoder(*Source_, member.DataOffset, member.CompressedSize);
            decoder.Decode(member.OriginalSize, checked);
        }
    } catch (const ELhaError& error) {
        // An error that names a member, such as one from a sink, passes through. The decoder and
        // CopyRange know no member, so theirs are thrown again with name and data offset.
        if (!error.Member().empty()) throw;
        throw ELhaError(error.Detail(), member.Name, member.DataOffset);
    }
    if (checked.Value() != member.Crc) {
        throw ELhaError("the data fails its CRC check", member.Name, member.DataOffset);
    }
}

std::string TLhaReader::ReadToMemory(const TLhaMember& member) const {
    if (member.OriginalSize > Limits_.MaxMemberInMemory) {
        throw ELhaError("the member's size (" + std::to_string(member.OriginalSize) +
                            " bytes) exceeds the memory limit of " + std::to_string(Limits_.MaxMemberInMemory) +
                            " bytes",
                        member.Name, member.HeaderOffset);
    }
    // The header's size is not trusted for more than a modest reservation:
    // a damaged header would otherwise claim gigabytes before a byte is read.
    constexpr uint64_t kMaxReserved = uint64_t{64} << 20;
    std::string bytes;
    // Reserves at most 64 MB up front; a larger member makes the string grow as its data arrives.
    bytes.reserve(static_cast<size_t>(std::min<uint64_t>(member.OriginalSize, kMaxReserved)));
    TLhaStringSink sink(bytes);
    Extract(member, sink);
    return bytes;
}

std::filesystem::path TLhaReader::ExtractToFolder(const TLhaMember& member, const std::filesystem::path& folder,
                                                  std::string_view fileName) const {
    const std::string name(fileName.empty() ? std::string_view(member.Name) : fileName);
    // Checks the name finally chosen, whether the caller's or the archive's, before it becomes
    // part of a path.
    lha::CheckMemberName(name);
    const std::filesystem::path target = folder / name;
    lha::TTempFile temp(target);
    Extract(member, temp.Output());
    // Reached only if Extract returned, so a member that fails to decode or fails its CRC is never
    // committed to the target.
    temp.Commit();
    return target;
}

// Runs the full extraction and drops the bytes; damage shows as the exception from Extract.
void TLhaReader::Test(const TLhaMember& member) const {
    TNullSink sink;
    Extract(member, sink);
}

// Copies the data just as it lies in the archive, so a compressed member comes out still
// compressed. No CRC is compared, since Crc describes the expanded bytes.
void TLhaReader::CopyStoredData(const TLhaMember& member, TLhaSink& sink) const {
    try {
        CopyRange(*Source_, member.DataOffset, member.CompressedSize, sink);
    } catch (const ELhaError& error) {
        if (!error.Member().empty()) throw;
        throw ELhaError(error.Detail(), member.Name, member.DataOffset);
    }
}

}  // namespace tessarine
