/*
 * Computes a running CRC-16 by table lookup, from tables built at compile time. Update carries the
 * state in Value_ from call to call, so a buffer fed in pieces gives the same result as one fed
 * whole.
 */
#include "archive/crc16.h"

#include <array>
#include <cstring>

namespace tessarine {
namespace {

// Slicing-by-8: eight tables let the loop fold eight bytes per step, which
// keeps the checksum well below the cost of decompression.
using TCrcTables = std::array<std::array<uint16_t, 256>, 8>;

constexpr TCrcTables MakeTables() {
    TCrcTables tables{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        tables[0][i] = static_cast<uint16_t>(crc);
    }
    // Table t holds the effect of a byte followed by t zero bytes, so each table comes from the
    // one before it.
    for (unsigned i = 0; i < 256; ++i) {
        for (size_t t = 1; t < 8; ++t) {
            const uint16_t previous = tables[t - 1][i];
            tables[t][i] = static_cast<uint16_t>((previous >> 8) ^ tables[0][previous & 0xFF]);
        }
    }
    return tables;
}

constexpr TCrcTables kTables = MakeTables();

}  // namespace

void TCrc16::Update(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t crc = Value_;
    while (size >= 8) {
        // Only the first two bytes meet the 16-bit state, so a stays below 0x10000 and a >> 8 is a
        // valid index.
        const uint32_t a = crc ^ (p[0] | (p[1] << 8));
        crc = kTables[7][a & 0xFF] ^ kTables[6][a >> 8] ^ kTables[5][p[2]] ^ kTables[4][p[3]] ^
              kTables[3][p[4]] ^ kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]];
        p += 8;
        size -= 8;
    }
    while (size-- > 0) crc = (crc >> 8) ^ kTables[0][(crc ^ *p++) & 0xFF];
    Value_ = static_cast<uint16_t>(crc);
}

uint16_t Crc16Of(std::string_view bytes) {
    TCrc16 crc;
    crc.Update(bytes);
    return crc.Value();
}

}  // namespace tessarine
