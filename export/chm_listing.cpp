/*
 * Corrects the first and last listing chunk numbers in a help file's directory header. It finds
 * that header through the file header, scans the chunks for the two ends of the chain, and writes
 * only when the stored numbers differ. All checks come before the single write, so a file refused
 * by them is left unchanged.
 */
#include "export/chm_listing.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace tessarine {
namespace {

// Offsets in the file header ("ITSF") and the directory header ("ITSP").
constexpr size_t kDirectoryOffsetField = 0x48;  // 64-bit offset of the directory
constexpr size_t kFileHeaderSize = 0x58;
constexpr size_t kHeaderLengthField = 0x08;
constexpr size_t kChunkSizeField = 0x10;
constexpr size_t kFirstListingField = 0x20;
constexpr size_t kLastListingField = 0x24;
constexpr size_t kChunkCountField = 0x2C;
constexpr size_t kDirectoryHeaderSize = 0x54;
// In a listing chunk ("PMGL"): the previous and the next chunk's numbers.
constexpr size_t kPreviousField = 0x0C;
constexpr size_t kNextField = 0x10;
constexpr uint32_t kMaxChunks = 1u << 20;

// Reads little-endian whatever the host's byte order; the cast keeps bytes above 127 from being
// sign-extended into the value.
uint32_t U32(const char* p) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(p[i]);
    return value;
}

uint64_t U64(const char* p) { return U32(p) | (static_cast<uint64_t>(U32(p + 4)) << 32); }

void PutU32(char* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

bool RepairChmListing(const std::string& path) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    char header[kFileHeaderSize];
    if (!file || !file.read(header, sizeof header) || std::memcmp(header, "ITSF", 4) != 0) return false;
    const uint64_t directory = U64(header + kDirectoryOffsetField);
    char itsp[kDirectoryHeaderSize];
    if (!file.seekg(static_cast<std::streamoff>(directory)) || !file.read(itsp, sizeof itsp) ||
        std::memcmp(itsp, "ITSP", 4) != 0) {
        return false;
    }
    const uint32_t headerLength = U32(itsp + kHeaderLengthField);
    const uint32_t chunkSize = U32(itsp + kChunkSizeField);
    const uint32_t chunkCount = U32(itsp + kChunkCountField);
    // The lower bound, 0x10 + 4, keeps both neighbour fields inside the buffer; the upper bounds
    // limit the allocation to 1 MiB and the scan to kMaxChunks.
    if (chunkSize < 0x14 || chunkSize > (1u << 20) || chunkCount > kMaxChunks) return false;

    // The listing chunk nobody precedes, and the one nobody follows.
    int64_t first = -1;
    int64_t last = -1;
    std::vector<char> chunk(chunkSize);
    for (uint32_t i = 0; i < chunkCount; ++i) {
        // Widened before multiplying, since 2^20 chunks of 2^20 bytes reach 2^40, far beyond 32
        // bits.
        const uint64_t at = directory + headerLength + static_cast<uint64_t>(i) * chunkSize;
        if (!file.seekg(static_cast<std::streamoff>(at)) || !file.read(chunk.data(), chunkSize)) return false;
        if (std::memcmp(chunk.data(), "PMGL", 4) != 0) continue;
        // A stored -1 means no neighbour. If several chunks qualify, the earliest is kept as first
        // and the latest as last.
        if (static_cast<int32_t>(U32(chunk.data() + kPreviousField)) == -1 && first < 0) first = i;
        if (static_cast<int32_t>(U32(chunk.data() + kNextField)) == -1) last = i;
    }
    if (first < 0 || last < 0) return false;
    if (U32(itsp + kFirstListingField) == static_cast<uint32_t>(first) &&
        U32(itsp + kLastListingField) == static_cast<uint32_t>(last)) {
        return true;
    }
    PutU32(itsp + kFirstListingField, static_cast<uint32_t>(first));
    PutU32(itsp + kLastListingField, static_cast<uint32_t>(last));
    file.clear();
    // The seek is also required when a file stream turns from reading to writing, and the flush
    // lets a failed write show in the result.
    return file.seekp(static_cast<std::streamoff>(directory)) && file.write(itsp, sizeof itsp) && file.flush();
}

}  // namespace tessarine
