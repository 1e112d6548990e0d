// The archive component of a project: one LHA archive file that is read by
// member name and changed by adding, replacing and removing members. Every
// change writes a complete new archive beside the file and renames it over
// the file, so the file is always either the old or the new archive; batch
// changes with TLhaEdits to pay for one rewrite. An archive object is used by
// one thread at a time (the document serialises its jobs).
#pragma once

#include "project/lha_lh5_encoder.h"
#include "project/lha_reader.h"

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
    // The path for a new edit of `file`: the previous edit's, when it names
    // the same file.
    std::shared_ptr<const std::filesystem::path> SharedPath(const std::filesystem::path& file);
    enum class TKind : uint8_t { File, FileRange, PackedRange, Data, Remove };
    struct TEdit {
        TKind Kind;
        std::string Name;
        // Shared by the edits that take ranges of the same file: a save adds
        // thousands of members from one spool file.
        std::shared_ptr<const std::filesystem::path> File;
        std::string Data;
        TLhaMethod Method = TLhaMethod::Lh5;
        uint64_t Offset = 0;         // FileRange, PackedRange
        uint64_t Size = 0;           // FileRange, PackedRange (the stored size)
        uint32_t DosTime = 0;        // FileRange, PackedRange
        uint32_t OriginalSize = 0;   // PackedRange
        uint16_t Crc = 0;            // PackedRange
    };
    std::vector<TEdit> Edits_;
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
    // edits are released before the new headers are read, so that a large
    // save does not hold both lists at once.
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
    std::unique_ptr<TLhaReader> Reader_;  // null while the file does not exist
    size_t Workers_;
};

}  // namespace tessarine
