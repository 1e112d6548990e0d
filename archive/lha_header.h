// One member of an LHA archive and its level-0 header:
//   0 header size (bytes after offset 1: 22 + name length), 1 checksum of
//   those bytes, 2 method "-lh5-"/"-lh0-", 7 compressed size, 11 original
//   size, 15 MS-DOS time stamp, 19 attribute, 20 level 0, 21 name length n,
//   22 name, 22+n CRC-16 of the original data; integers little-endian.
// Plain values and free functions; safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tessarine {

enum class TLhaMethod : uint8_t { Stored, Lh5 };  // "-lh0-", "-lh5-"

struct TLhaMember {
    std::string Name;
    TLhaMethod Method = TLhaMethod::Stored;
    uint32_t CompressedSize = 0;
    uint32_t OriginalSize = 0;
    uint32_t DosTime = 0;  // MS-DOS date (high word) and time; 0 when written from memory
    uint8_t Attribute = 0x20;
    uint16_t Crc = 0;
    uint64_t HeaderOffset = 0;  // where the header starts in the archive
    uint64_t DataOffset = 0;    // where the member data starts

    std::string_view MethodId() const { return Method == TLhaMethod::Lh5 ? "-lh5-" : "-lh0-"; }
    // The time stamp as local time; nullopt when none was stored.
    std::optional<std::time_t> TimeStamp() const;
};

namespace lha {

constexpr size_t kFixedHeaderSize = 24;  // a header's bytes besides the name
constexpr size_t kMaxNameLength = 255 - 22;
// The header gives a member's sizes in 32 bits.
constexpr uint64_t kMaxMemberSize = 0xFFFFFFFFu;

// The header bytes of `member` (sizes, time, CRC as they stand). Throws
// ELhaError for a name that cannot be stored.
std::string EncodeHeader(const TLhaMember& member);

// Parses a complete header (`bytes` holds 2 + the size byte of it) found at
// `offset`. Checks checksum, level, method, sizes and name; throws ELhaError.
TLhaMember DecodeHeader(std::string_view bytes, uint64_t offset);

// Throws ELhaError unless `name` is a plain file name: not empty, no "/" or
// "\", no NUL, not "." or "..", and short enough for a level-0 header.
void CheckMemberName(std::string_view name);

// ASCII case folding, the form names are compared in.
std::string FoldName(std::string_view name);
bool SameName(std::string_view a, std::string_view b);

// MS-DOS time stamps (local time, two-second steps, 1980-2107).
uint32_t DosTimeFromUnix(std::time_t time);
std::optional<std::time_t> UnixFromDosTime(uint32_t dosTime);

}  // namespace lha
}  // namespace tessarine
