/*
 * Converts between TLhaMember and the bytes of a level-0 header, and between Unix and MS-DOS time.
 * Encoding and decoding share the name check, the checksum and the little-endian helpers, so both
 * directions keep the same rules. Decoding turns down bad input step by step with ELhaError, and
 * the order matters: the length checks come before the reads that depend on them. The functions
 * keep no state of their own.
 */
#include "archive/lha_header.h"

#include "foundation/shown_text.h"
#include "archive/lha_error.h"

#include <algorithm>

namespace tessarine {
namespace lha {
namespace {

// Overwrites bytes in place, so `out` must already reach at + bytes.
void PutLittleEndian(std::string& out, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

uint32_t GetLittleEndian(std::string_view in, size_t at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(in[at + static_cast<size_t>(i)]);
    return value;
}

// Bytes 0 and 1, the size and the checksum itself, are left out; the sum is kept modulo 256.
uint8_t HeaderChecksum(std::string_view header) {
    unsigned sum = 0;
    for (size_t i = 2; i < header.size(); ++i) sum += static_cast<uint8_t>(header[i]);
    return static_cast<uint8_t>(sum);
}

}  // namespace

void CheckMemberName(std::string_view name) {
    const std::string shown = ShownText(name);
    if (name.empty()) throw ELhaError("a member has an empty name");
    if (name.size() > kMaxNameLength) {
        throw ELhaError("the name is longer than " + std::to_string(kMaxNameLength) + " bytes", shown);
    }
    if (name == "." || name == "..") throw ELhaError("the name is not a file name", shown);
    // The explicit length 3 makes the NUL part of the searched set; a plain literal would end
    // before it.
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
        throw ELhaError("the name contains a path", shown);
    }
}

std::string FoldName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

// Folding keeps the length, so names of different size can be told apart without making the folded
// copies.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && FoldName(a) == FoldName(b);
}

std::string EncodeHeader(const TLhaMember& member) {
    // This must come first: it limits n to 233, so that 22 + n is at most 255 and fits the size
    // byte.
    CheckMemberName(member.Name);
    const size_t n = member.Name.size();
    std::string header(kFixedHeaderSize + n, '\0');
    header[0] = static_cast<char>(22 + n);
    header.replace(2, 5, member.MethodId());
    PutLittleEndian(header, 7, member.CompressedSize, 4);
    PutLittleEndian(header, 11, member.OriginalSize, 4);
    PutLittleEndian(header, 15, member.DosTime, 4);
    header[19] = static_cast<char>(member.Attribute);
    header[20] = 0;
    header[21] = static_cast<char>(n);
    header.replace(22, n, member.Name);
    PutLittleEndian(header, 22 + n, member.Crc, 2);
    // The checksum goes in last because it covers every field from byte 2 on.
    header[1] = static_cast<char>(HeaderChecksum(header));
    return header;
}

TLhaMember DecodeHeader(std::string_view bytes, uint64_t offset) {
    if (bytes.size() < kFixedHeaderSize) throw ELhaError("the header is too short", {}, offset);
    const size_t n = static_cast<uint8_t>(bytes[21]);
    // The name is cut to what is there because n is not yet checked against the header's length;
    // at this point it only serves the error messages.
    const std::string name = ShownText(bytes.substr(22, std::min(n, bytes.size() - 22)));
    if (HeaderChecksum(bytes) != static_cast<uint8_t>(bytes[1])) {
        throw ELhaError("the header checksum is wrong", name, offset);
    }
    if (bytes[20] != 0) {
        throw ELhaError("header level " + std::to_string(static_cast<uint8_t>(bytes[20])) + " is not supported",
                        name, offset);
    }
    // The header may carry extension bytes after the CRC; the name and CRC
    // must fit inside it.
    if (kFixedHeaderSize + n > bytes.size()) throw ELhaError("the name runs past the end of its header", name, offset);

    TLhaMember member;
    member.Name.assign(bytes.substr(22, n));
    // CheckMemberName does not know the archive offset, so its error is raised again with the
    // offset added.
    try {
        CheckMemberName(member.Name);
    } catch (const ELhaError& error) {
        throw ELhaError(error.Detail(), name, offset);
    }
    const std::string_view method = bytes.substr(2, 5);
    if (method == "-lh5-") {
        member.Method = TLhaMethod::Lh5;
    } else if (method == "-lh0-") {
        member.Method = TLhaMethod::Stored;
    } else {
        throw ELhaError("method \"" + ShownText(method) + "\" is not supported", name, offset);
    }
    member.CompressedSize = GetLittleEndian(bytes, 7, 4);
    member.OriginalSize = GetLittleEndian(bytes, 11, 4);
    member.DosTime = GetLittleEndian(bytes, 15, 4);
    member.Attribute = static_cast<uint8_t>(bytes[19]);
    member.Crc = static_cast<uint16_t>(GetLittleEndian(bytes, 22 + n, 2));
    member.HeaderOffset = offset;
    // The data follows the header directly, so this holds only if `bytes` is the whole header,
    // extension bytes included.
    member.DataOffset = offset + bytes.size();
    if (member.Method == TLhaMethod::Stored && member.CompressedSize != member.OriginalSize) {
        throw ELhaError("a stored member's two sizes differ", name, offset);
    }
    return member;
}

uint32_t DosTimeFromUnix(std::time_t time) {
    std::tm local{};
    // The 0 returned on failure is the value UnixFromDosTime reads as no time stamp.
    if (localtime_r(&time, &local) == nullptr) return 0;
    const int year = local.tm_year + 1900;
    if (year < 1980) return (1u << 5 | 1u) << 16;  // 1980-01-01 00:00
    if (year > 2107) return 0xFF9FBF7Du;            // 2107-12-31 23:59:58
    // The year since 1980 starts at bit 9, the month at 5, the day at 0. 2024-03-15 gives 44 << 9
    // | 3 << 5 | 15 = 0x586F, and 13:45:30 gives 13 << 11 | 45 << 5 | 15 = 0x6DAF.
    const uint32_t date = static_cast<uint32_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    const uint32_t clock = static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    return date << 16 | clock;
}

std::optional<std::time_t> UnixFromDosTime(uint32_t dosTime) {
    if (dosTime == 0) return std::nullopt;
    std::tm local{};
    // tm_year counts from 1900 and the stamp from 1980, hence the 80.
    local.tm_year = static_cast<int>((dosTime >> 25) & 0x7F) + 80;
    local.tm_mon = static_cast<int>((dosTime >> 21) & 0x0F) - 1;
    local.tm_mday = static_cast<int>((dosTime >> 16) & 0x1F);
    local.tm_hour = static_cast<int>((dosTime >> 11) & 0x1F);
    local.tm_min = static_cast<int>((dosTime >> 5) & 0x3F);
    local.tm_sec = static_cast<int>(dosTime & 0x1F) * 2;
    // The stamp does not say whether daylight saving applied; -1 lets mktime work it out for that
    // date. mktime also carries fields that are out of range, so month 0 becomes December of the
    // year before.
    local.tm_isdst = -1;
    const std::time_t time = std::mktime(&local);
    if (time == static_cast<std::time_t>(-1)) return std::nullopt;
    return time;
}

}  // namespace lha

std::optional<std::time_t> TLhaMember::TimeStamp() const { return lha::UnixFromDosTime(DosTime); }

}  // namespace tessarine
