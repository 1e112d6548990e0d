// The archive component of a project: one LHA archive file that is read by
// member name and changed by adding, replacing and removing members. Every
// change writes a complete new archive beside the file and renames it over
// the file, so the file is always either the old or the new archive; batch
// changes with TLhaEdits to pay for one rewrite. An archive object is used by
// one thread at a time (the document serialises its jobs).
#pragma once

#include "archive/lha_lh5_encoder.h"
#include "archive/lha_mapped_member.h"
#include "archive/lha_reader.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessarine {

namespace lha {
class TMemberPreparer;
}

// Changes to an archive, applied in order. Adding a member drops every member
// of the same name (without regard to case) and appends the new one, so a read
// by name finds the new content.
class TLhaEdits {
public:
    // The file's bytes under `memberName` (its own file name when empty).
    void AddFile(const std::filesystem::path& file, std::string memberName = {},
                 TLhaMethod method = TLhaMethod::Lh5);
    // Bytes from memory, with no time stamp.
    void AddData(std::string name, std::string data, TLhaMethod method = TLhaMethod::Lh5);
    // `size` bytes of the file from `offset` on, with the time stamp
    // `dosTime`; the file must keep those bytes until the edits are applied.
    void AddFileRange(const std::filesystem::path& file, uint64_t offset, uint64_t size, std::string memberName,
                      uint32_t dosTime, TLhaMethod method = TLhaMethod::Lh5);
    // A member compressed beforehand (TLhaWriter::Prepare...): `member` gives
    // its header (name, method, sizes, CRC, time stamp) and its data is
    // `member.CompressedSize` bytes of the file from `offset` on, added as
    // they are.
    void AddPackedRange(const std::filesystem::path& file, uint64_t offset, const TLhaMember& member);
    // Drops every member of that name.
    void Remove(std::string name);

    // Room for `count` more edits.
    void ReserveMore(size_t count) { Edits_.reserve(Edits_.size() + count); }
    bool Empty() const { return Edits_.empty(); }
    // Members these edits add.
    size_t AddedCount() const;

private:
    friend class TLhaArchive;
    friend class lha::TMemberPreparer;
    enum class TKind : uint8_t { File, FileRange, PackedRange, Data, Remove };
    // 64 bytes: a save adds one edit per stored body, thousands of them, so
    // the file path and the bytes of an edit live apart, in Files_ and Datas_.
    struct TEdit {
        std::string Name;
        uint64_t Offset = 0;         // FileRange, PackedRange
        uint64_t Size = 0;           // FileRange, PackedRange (the stored size)
        uint32_t DosTime = 0;        // FileRange, PackedRange
        uint32_t OriginalSize = 0;   // PackedRange
        uint32_t Source = 0;         // index into Files_ (File, FileRange, PackedRange) or Datas_ (Data)
        uint16_t Crc = 0;            // PackedRange
        TKind Kind = TKind::Remove;
        TLhaMethod Method = TLhaMethod::Lh5;

        // Takes its member from a range of a file (Offset, Size).
        bool IsRange() const { return Kind == TKind::FileRange || Kind == TKind::PackedRange; }
    };
    const std::filesystem::path& FileOf(const TEdit& edit) const { return Files_[edit.Source]; }
    const std::string& DataOf(const TEdit& edit) const { return Datas_[edit.Source]; }
    // The index of `file` in Files_: the last one's, when it is the same file
    // (a save adds thousands of ranges of one spool file).
    uint32_t FileIndex(const std::filesystem::path& file);
    void Add(TKind kind, std::string name, uint32_t source, TLhaMethod method);

    std::vector<TEdit> Edits_;
    std::vector<std::filesystem::path> Files_;
    std::vector<std::string> Datas_;
};

class TLhaArchive {
public:
    // Binds to the archive at `path` and reads its headers; a missing file is
    // an empty archive, created by the first change. Throws ELhaError when the
    // file is damaged.
    explicit TLhaArchive(std::filesystem::path path, TLhaLimits limits = {}, lh5::TLh5Options options = {});

    const std::filesystem::path& Path() const { return Path_; }
    // In archive order; empty while the file does not exist.
    const std::vector<TLhaMember>& Members() const;
    // The first member of that name, without regard to case.
    const TLhaMember* Find(std::string_view name) const;
    bool Contains(std::string_view name) const { return Find(name) != nullptr; }

    // The member's bytes; nullopt when there is no such member.
    std::optional<std::string> ReadMember(std::string_view name) const;
    // The member's bytes mapped from a scratch file in `folder` rather than
    // held on the heap (for members that may be very large); nullopt when
    // there is no such member.
    std::optional<TLhaMappedMember> MapMember(std::string_view name, const std::filesystem::path& folder) const;
    // Writes the member into `folder` under its own name (or `fileName`);
    // nullopt when there is no such member.
    std::optional<std::filesystem::path> ExtractMember(std::string_view name, const std::filesystem::path& folder,
                                                       std::string_view fileName = {}) const;
    // Streams the member into `sink`; false when there is no such member.
    bool ExtractMember(std::string_view name, TLhaSink& sink) const;

    // Single changes, one rewrite each.
    void AddFile(const std::filesystem::path& file, std::string memberName = {});
    void PutData(std::string name, std::string data);
    void Remove(std::string_view name);

    // Applies all `edits` in one rewrite. `progress` is called after each
    // added member with the number added so far and the number to add. The
    // new headers are read on the next use of the archive (which throws
    // ELhaError, as the constructor, should the file not read back).
    void Apply(TLhaEdits edits, const std::function<void(size_t done, size_t total)>& progress = {});

    // How many threads compress the members an Apply adds (1: the writing
    // thread alone). Defaults to the number of cores, at most 4.
    void SetWorkers(size_t workers) { Workers_ = workers == 0 ? 1 : workers; }

    // Reads the headers again (after the file was replaced from outside).
    // `expectedMembers` as for TLhaReader.
    void Reload(size_t expectedMembers = 0);

private:
    std::filesystem::path Path_;
    TLhaLimits Limits_;
    lh5::TLh5Options Options_;
    // Per old member and then per edit of `edits`: whether the new archive
    // leaves it out (replaced, removed, or a removal itself).
    std::vector<bool> DroppedEntries(const TLhaEdits& edits) const;
    // Drops the headers; they are read again on first use.
    void MarkStale(size_t expectedMembers);
    // The file's headers, read again on first use after an Apply.
    const TLhaReader* Reader() const;

    mutable std::unique_ptr<TLhaReader> Reader_;  // null while the file does not exist or while stale
    mutable bool ReaderStale_ = false;
    size_t ExpectedMembers_ = 0;  // for the reading of a stale reader
    size_t Workers_;
};

}  // namespace tessarine
