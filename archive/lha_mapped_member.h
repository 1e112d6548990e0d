// A member's bytes expanded into an unnamed file of a scratch folder and
// mapped read-only into memory. The bytes live in the page cache, not on the
// heap, so a member of any size the writer accepts (a project's index of
// millions of links, say) can be read as one text without the process
// holding it twice or hitting a bound on memory. The file is unlinked as soon
// as it is written; the mapping keeps it alive until the object goes.
// Owned and used by one thread; the view is valid while the object lives.
#pragma once

#include "archive/lha_reader.h"

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace tessarine {

class TLhaMappedMember {
public:
    // Expands `member` (its CRC checked) into `folder`; throws ELhaError when
    // the member is damaged or the folder cannot take it.
    TLhaMappedMember(const TLhaReader& reader, const TLhaMember& member, const std::filesystem::path& folder);
    ~TLhaMappedMember();
    TLhaMappedMember(TLhaMappedMember&& other) noexcept;
    TLhaMappedMember& operator=(TLhaMappedMember&&) = delete;
    TLhaMappedMember(const TLhaMappedMember&) = delete;
    TLhaMappedMember& operator=(const TLhaMappedMember&) = delete;

    std::string_view Bytes() const { return {static_cast<const char*>(Data_), Size_}; }

private:
    void* Data_ = nullptr;
    size_t Size_ = 0;
};

}  // namespace tessarine
