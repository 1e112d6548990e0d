// Canonical Huffman codes as the LHA methods use them: codes are sent most
// significant bit first, assigned in order of length and then of symbol, and
// at most 16 bits long. Plain value types; no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessarine::lh5 {

// Code lengths for `freq` (at most `maxLength` bits, zero for unused
// symbols). Returns the number of symbols in use; when fewer than two are
// used every length stays zero and the caller sends the single-symbol form.
int BuildCodeLengths(const uint32_t* freq, int count, uint8_t* lengths, int maxLength);

// Canonical codes for `lengths` (right-aligned in each value).
void BuildCanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes);

// Decoding table over a code given by its lengths; decodes from the next 16
// bits of input, most significant first.
class THuffmanDecoder {
public:
    explicit THuffmanDecoder(int tableBits) : TableBits_(tableBits), Table_(size_t{1} << tableBits) {}

    // False when the lengths over-subscribe the code space (a damaged block).
    bool Build(const uint8_t* lengths, int count);
    // A code with one symbol that takes no bits at all.
    void BuildSingle(uint16_t symbol);

    // The symbol whose code starts `peek16`, and its length in `bits`; -1 for
    // a bit pattern that is no code.
    int Decode(uint32_t peek16, int& bits) const {
        const TEntry entry = Table_[peek16 >> (16 - TableBits_)];
        if (entry.Direct) {
            bits = entry.Bits;
            return entry.Symbol;
        }
        return DecodeLong(peek16, bits);
    }

private:
    struct TEntry {
        uint16_t Symbol = 0;
        uint8_t Bits = 0;
        uint8_t Direct = 0;  // 0: longer than the table, or no code
    };

    int DecodeLong(uint32_t peek16, int& bits) const;

    int TableBits_;
    std::vector<TEntry> Table_;
    // Per length: first canonical code, number of codes, index into Sorted_.
    uint32_t FirstCode_[17] = {};
    uint32_t Count_[17] = {};
    uint32_t Offset_[17] = {};
    std::vector<uint16_t> Sorted_;
};

}  // namespace tessarine::lh5
