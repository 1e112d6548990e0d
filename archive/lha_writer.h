// Writes a new LHA archive with level-0 headers, member by member, streaming
// each member's data from its file or buffer. Members are compressed with
// -lh5- and stored with -lh0- when that does not make them smaller. An archive
// written to a file appears at its path only on Commit (written beside it,
// then renamed over it); a writer dropped before that leaves nothing behind.
// One thread at a time.
#pragma once

#include "archive/lha_header.h"
#include "archive/lha_io.h"
#include "archive/lha_lh5_encoder.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessarine {

namespace lha {
class TTempFile;
}
class TLhaReader;

// A member compressed ahead of its turn (on any thread) and appended later
// with TLhaWriter::AddPrepared: what AddFile or AddData would have written.
struct TLhaPreparedMember {
    TLhaMember Member;  // name, method, sizes, CRC and time stamp
    std::string Data;   // the member's data as stored in the archive
};

class TLhaWriter {
public:
    // An archive that will replace (or create) the file at `path`.
    explicit TLhaWriter(const std::filesystem::path& path, const lh5::TLh5Options& options = {});
    // An archive built in memory; see TakeBytes.
    explicit TLhaWriter(const lh5::TLh5Options& options = {});
    ~TLhaWriter();
    TLhaWriter(const TLhaWriter&) = delete;
    TLhaWriter& operator=(const TLhaWriter&) = delete;

    // Adds the file under `memberName` (its own file name when empty), with
    // its modification time as the time stamp.
    TLhaMember AddFile(const std::filesystem::path& file, std::string_view memberName = {},
                       TLhaMethod method = TLhaMethod::Lh5);
    // Adds bytes from memory; the time stamp is 0 unless given.
    TLhaMember AddData(std::string_view name, std::string_view data, TLhaMethod method = TLhaMethod::Lh5,
                       uint32_t dosTime = 0);
    // Adds the whole of `source` (which must not change while it is read).
    TLhaMember AddFromSource(std::string_view name, const TLhaSource& source, TLhaMethod method, uint32_t dosTime);
    // What AddFile and AddData would add, made in memory without a writer;
    // any thread.
    static TLhaPreparedMember PrepareFile(const std::filesystem::path& file, std::string_view memberName,
                                          TLhaMethod method, const lh5::TLh5Options& options);
    static TLhaPreparedMember PrepareData(std::string_view name, std::string_view data, TLhaMethod method,
                                          const lh5::TLh5Options& options);
    static TLhaPreparedMember PrepareSource(std::string_view name, const TLhaSource& source, TLhaMethod method,
                                            uint32_t dosTime, const lh5::TLh5Options& options);
    // Appends a prepared member as it is.
    TLhaMember AddPrepared(const TLhaPreparedMember& prepared);
    // Copies a member of another archive as it is stored, without expanding it.
    TLhaMember CopyMember(const TLhaReader& reader, const TLhaMember& member);

    // Ends the archive; a file archive is synced and moved to its path.
    void Commit();
    // The bytes of a committed in-memory archive.
    std::string TakeBytes();

    // The members written so far; empty when the writer was told not to keep
    // them (a writer of an archive that is read back anyway).
    const std::vector<TLhaMember>& Members() const { return Members_; }
    void KeepMembers(bool keep) { KeepMembers_ = keep; }

private:
    void CheckOpen() const;
    // Streams `source` into the output as the member's data; sets sizes and CRC.
    void WriteCompressed(const TLhaSource& source, TLhaMember& member, uint64_t dataStart);
    void WriteStored(const TLhaSource& source, TLhaMember& member);

    lh5::TLh5Options Options_;
    std::unique_ptr<lha::TTempFile> File_;
    std::unique_ptr<TLhaMemoryOutput> Memory_;
    TLhaOutput* Output_ = nullptr;
    std::vector<TLhaMember> Members_;
    bool KeepMembers_ = true;
    bool Committed_ = false;
};

}  // namespace tessarine
