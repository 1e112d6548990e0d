/*
 * Builds an archive by appending a header and then data for each member to one output, either a
 * temporary file or a memory buffer. AddFile and AddData go through AddFromSource, which writes a
 * provisional header, streams the data, then overwrites the header once sizes and CRC are known.
 * The Prepare functions run that path in a private memory writer and cut out the data, which
 * AddPrepared later appends. After Commit, adding is refused and TakeBytes becomes possible.
 */
#include "archive/lha_writer.h"

#include "archive/crc16.h"
#include "archive/lha_error.h"
#include "archive/lha_reader.h"
#include "archive/lha_temp_file.h"

#include <algorithm>

#include <sys/stat.h>

namespace tessarine {
namespace {

constexpr size_t kChunk = 1 << 16;

// Thrown inside WriteCompressed when the output stops being smaller than the input.
struct TNotSmaller {};

// Counts what the encoder emits and gives up as soon as it reaches `limit`.
class TBoundedSink final : public TLhaSink {
public:
    TBoundedSink(TLhaSink& next, uint64_t limit) : Next_(next), Limit_(limit) {}
    void Write(const void* data, size_t size) override {
        Written_ += size;
        // Reaching the limit exactly also counts, since equal size saves nothing. With a limit of
        // 100 and 90 bytes passed on, a write of 10 throws before it is forwarded, but the 90 are
        // already in the output and the catcher must cut them off.
        if (Written_ >= Limit_) throw TNotSmaller{};
        Next_.Write(data, size);
    }

private:
    TLhaSink& Next_;
    uint64_t Limit_;
    uint64_t Written_ = 0;
};

// Reads the whole source in chunks, handing each to `consume`.
template <class Consumer>
void ReadAll(const TLhaSource& source, const std::string& member, Consumer&& consume) {
    std::string chunk(kChunk, '\0');
    const uint64_t size = source.Size();
    for (uint64_t offset = 0; offset < size;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, size - offset));
        if (source.ReadAt(offset, chunk.data(), want) != want) {
            throw ELhaError("the file shrank while it was being added", member);
        }
        consume(chunk.data(), want);
        offset += want;
    }
}

}  // namespace

// File_ is declared before Output_, so it is already built when its output is taken here; keep
// that order.
TLhaWriter::TLhaWriter(const std::filesystem::path& path, const lh5::TLh5Options& options)
    : Options_(options), File_(std::make_unique<lha::TTempFile>(path)), Output_(&File_->Output()) {}

TLhaWriter::TLhaWriter(const lh5::TLh5Options& options)
    : Options_(options), Memory_(std::make_unique<TLhaMemoryOutput>()), Output_(Memory_.get()) {}

// Defined here because TTempFile is only forward-declared in the header and unique_ptr needs the
// full type to delete it.
TLhaWriter::~TLhaWriter() = default;

void TLhaWriter::CheckOpen() const {
    if (Committed_) throw ELhaError("the archive is already complete");
}

TLhaMember TLhaWriter::AddFile(const std::filesystem::path& file, std::string_view memberName, TLhaMethod method) {
    const std::string name = memberName.empty() ? file.filename().string() : std::string(memberName);
    TLhaFileSource source(file);
    struct stat info {};
    uint32_t dosTime = 0;
    if (::stat(file.c_str(), &info) == 0) dosTime = lha::DosTimeFromUnix(info.st_mtime);
    return AddFromSource(name, source, method, dosTime);
}

TLhaMember TLhaWriter::AddData(std::string_view name, std::string_view data, TLhaMethod method, uint32_t dosTime) {
    TLhaMemorySource source(data);
    return AddFromSource(name, source, method, dosTime);
}

TLhaMember TLhaWriter::AddFromSource(std::string_view name, const TLhaSource& source, TLhaMethod method,
                                     uint32_t dosTime) {
    CheckOpen();
    TLhaMember member;
    member.Name = std::string(name);
    member.DosTime = dosTime;
    if (source.Size() > lha::kMaxMemberSize) {
        throw ELhaError("the member is larger than 4 GiB, which a level-0 header cannot describe", member.Name);
    }
    member.OriginalSize = static_cast<uint32_t>(source.Size());
    member.HeaderOffset = Output_->Position();
    const std::string placeholder = lha::EncodeHeader(member);  // also checks the name
    // The final header is written over these same bytes, so EncodeHeader must give the same length
    // whatever the method, sizes and CRC; a longer one would run into the data.
    Output_->Write(placeholder.data(), placeholder.size());
    member.DataOffset = Output_->Position();
    try {
        // An empty member goes straight to stored, as no compressed form can be smaller than 0
        // bytes.
        bool stored = method == TLhaMethod::Stored || member.OriginalSize == 0;
        if (!stored) {
            try {
                WriteCompressed(source, member, member.DataOffset);
            } catch (const TNotSmaller&) {
                // Drop the partial compressed data; WriteStored then reads the source again from
                // its start, so the source must allow a second pass.
                Output_->Truncate(member.DataOffset);
                stored = true;
            }
        }
        if (stored) WriteStored(source, member);
        const std::string header = lha::EncodeHeader(member);
        Output_->WriteAt(member.HeaderOffset, header.data(), header.size());
    } catch (...) {
        // Leave the archive as it was before this member, so writing can go on.
        Output_->Truncate(member.HeaderOffset);
        throw;
    }
    if (KeepMembers_) Members_.push_back(member);
    return member;
}

void TLhaWriter::WriteCompressed(const TLhaSource& source, TLhaMember& member, uint64_t dataStart) {
    TBoundedSink bounded(*Output_, member.OriginalSize);
    lh5::TLh5Encoder encoder(bounded, Options_);
    TCrc16 crc;
    ReadAll(source, member.Name, [&](const char* data, size_t size) {
        crc.Update(data, size);
        encoder.Write(data, size);
    });
    // Finish may still emit bytes, so it can throw TNotSmaller as well, and the size is measured
    // only after it. The result is below OriginalSize, so it fits in 32 bits.
    encoder.Finish();
    member.Method = TLhaMethod::Lh5;
    member.CompressedSize = static_cast<uint32_t>(Output_->Position() - dataStart);
    member.Crc = crc.Value();
}

void TLhaWriter::WriteStored(const TLhaSource& source, TLhaMember& member) {
    TCrc16 crc;
    ReadAll(source, member.Name, [&](const char* data, size_t size) {
        crc.Update(data, size);
        Output_->Write(data, size);
    });
    member.Method = TLhaMethod::Stored;
    member.CompressedSize = member.OriginalSize;
    member.Crc = crc.Value();
}

namespace {

TLhaPreparedMember TakePrepared(TLhaWriter& writer, const TLhaMember& member) {
    // Commit comes first because TakeBytes refuses an unfinished archive. The cut drops the header
    // before DataOffset and the end mark: with DataOffset 30 and CompressedSize 100 it keeps bytes
    // 30 to 129.
    writer.Commit();
    const std::string bytes = writer.TakeBytes();
    return {member, bytes.substr(static_cast<size_t>(member.DataOffset), member.CompressedSize)};
}

}  // namespace

TLhaPreparedMember TLhaWriter::PrepareFile(const std::filesystem::path& file, std::string_view memberName,
                                           TLhaMethod method, const lh5::TLh5Options& options) {
    TLhaWriter writer(options);
    const TLhaMember member = writer.AddFile(file, memberName, method);
    return TakePrepared(writer, member);
}

TLhaPreparedMember TLhaWriter::PrepareData(std::string_view name, std::string_view data, TLhaMethod method,
                                           const lh5::TLh5Options& options) {
    TLhaWriter writer(options);
    const TLhaMember member = writer.AddData(name, data, method);
    return TakePrepared(writer, member);
}

TLhaPreparedMember TLhaWriter::PrepareSource(std::string_view name, const TLhaSource& source, TLhaMethod method,
                                             uint32_t dosTime, const lh5::TLh5Options& options) {
    TLhaWriter writer(options);
    const TLhaMember member = writer.AddFromSource(name, source, method, dosTime);
    return TakePrepared(writer, member);
}

TLhaMember TLhaWriter::AddPrepared(const TLhaPreparedMember& prepared) {
    CheckOpen();
    TLhaMember member = prepared.Member;
    // The offsets in the prepared record belong to its private archive and are replaced here. The
    // header comes from the record alone, so Data must be exactly CompressedSize bytes, as
    // TakePrepared cuts it.
    member.HeaderOffset = Output_->Position();
    try {
        const std::string header = lha::EncodeHeader(member);
        Output_->Write(header.data(), header.size());
        member.DataOffset = Output_->Position();
        Output_->Write(prepared.Data.data(), prepared.Data.size());
    } catch (...) {
        Output_->Truncate(member.HeaderOffset);
        throw;
    }
    if (KeepMembers_) Members_.push_back(member);
    return member;
}

TLhaMember TLhaWriter::CopyMember(const TLhaReader& reader, const TLhaMember& member) {
    CheckOpen();
    TLhaMember copy = member;
    copy.HeaderOffset = Output_->Position();
    const std::string header = lha::EncodeHeader(copy);
    Output_->Write(header.data(), header.size());
    copy.DataOffset = Output_->Position();
    // Pass `member`, not `copy`: the offsets in `copy` now point into this archive, not the one
    // being read.
    reader.CopyStoredData(member, *Output_);
    if (KeepMembers_) Members_.push_back(copy);
    return copy;
}

void TLhaWriter::Commit() {
    CheckOpen();
    // A zero where the next header's size byte would stand marks the end of the member list.
    const char endMark = 0;
    Output_->Write(&endMark, 1);
    if (File_) File_->Commit(true);
    Committed_ = true;
}

std::string TLhaWriter::TakeBytes() {
    // A writer opened on a path has no Memory_, so it is refused here even after Commit.
    if (!Memory_ || !Committed_) throw ELhaError("the in-memory archive is not complete");
    return Memory_->TakeBytes();
}

}  // namespace tessarine
