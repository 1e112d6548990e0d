// Reads an LHA archive with level-0 headers: lists the members, finds one by
// name and expands members into memory, a sink or a file in a folder. Every
// header is checked when the archive is opened; each member's data is checked
// against its CRC when it is expanded. Damage gives ELhaError, never a crash.
// A reader is used by one thread at a time; it keeps only the member list in
// memory, and member data streams through fixed-size buffers.
#pragma once

#include "archive/lha_header.h"
#include "archive/lha_io.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessarine {

// Bounds that keep a hostile archive from taking all memory.
struct TLhaLimits {
    // ReadToMemory refuses larger members. By default every member the writer
    // accepts (and so every body a crawl stores) can be read.
    uint64_t MaxMemberInMemory = lha::kMaxMemberSize;
    size_t MaxMembers = 1'000'000;
};

class TLhaReader {
public:
    // Opens and checks the archive file at `path`. `expectedMembers`, when
    // the caller knows it (it has just written the file), sizes the member
    // list once instead of letting it grow.
    explicit TLhaReader(const std::filesystem::path& path, TLhaLimits limits = {}, size_t expectedMembers = 0);
    // Reads the archive from `source` (a buffer for quick reads and tests).
    explicit TLhaReader(std::unique_ptr<TLhaSource> source, TLhaLimits limits = {}, size_t expectedMembers = 0);

    // In archive order.
    const std::vector<TLhaMember>& Members() const { return Members_; }
    // The first member whose name equals `name` without regard to case.
    const TLhaMember* Find(std::string_view name) const;

    // Streams the member's bytes into `sink`, then checks the CRC (the sink
    // has had the bytes by then; discard them when this throws).
    void Extract(const TLhaMember& member, TLhaSink& sink) const;
    // The member's bytes; refuses members over the memory limit.
    std::string ReadToMemory(const TLhaMember& member) const;
    // Writes the member into `folder` under its own name (or `fileName`, which
    // must be a plain file name too) and returns the path. The file appears
    // complete or not at all, and an existing link of that name is replaced,
    // never followed.
    std::filesystem::path ExtractToFolder(const TLhaMember& member, const std::filesystem::path& folder,
                                          std::string_view fileName = {}) const;
    // Expands the member and checks its CRC, keeping nothing.
    void Test(const TLhaMember& member) const;
    // The member's data as stored (compressed), for copying it unchanged.
    void CopyStoredData(const TLhaMember& member, TLhaSink& sink) const;

private:
    void ReadHeaders(size_t expectedMembers);

    std::unique_ptr<TLhaSource> Source_;
    TLhaLimits Limits_;
    std::vector<TLhaMember> Members_;
    std::unordered_map<std::string, size_t> FirstByName_;  // folded name -> index
};

}  // namespace tessarine
