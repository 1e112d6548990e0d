// The back half of the -lh5- compressor: collects literals and matches into
// blocks and writes each block with its Huffman code tables. One thread at a
// time; the sink must outlive the writer.
#pragma once

#include "archive/lha_io.h"
#include "archive/lha_lh5_format.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessarine::lh5 {

class TLh5BlockWriter {
public:
    // `blockSymbols` bounds the symbols per block (at most 65535).
    TLh5BlockWriter(TLhaSink& sink, int blockSymbols);

    void AddLiteral(uint8_t byte) {
        Symbols_.push_back(byte);
        ++CFreq_[byte];
        if (Symbols_.size() == BlockSymbols_) SendBlock();
    }
    // `length` 3..256, `distance` 1..8192.
    void AddMatch(int length, uint32_t distance) {
        const uint32_t c = static_cast<uint32_t>(256 + length - kMinMatch);
        const uint32_t p = distance - 1;
        Symbols_.push_back(c | (p << 16));
        ++CFreq_[c];
        ++PFreq_[PositionCode(p)];
        if (Symbols_.size() == BlockSymbols_) SendBlock();
    }

    // Sends the last block and the last partial byte.
    void Finish();
    // Bytes handed to the sink so far.
    uint64_t OutputSize() const { return Written_; }

private:
    void SendBlock();
    void WriteTreeLengths(const uint8_t* lengths, int count, int countBits, int special);
    void WriteCodeLengths();
    void CountLengthCodeFrequencies(uint32_t* tFreq) const;

    void PutBits(int bits, uint32_t value) {
        Accumulator_ = (Accumulator_ << bits) | (value & ((1u << bits) - 1));
        Pending_ += bits;
        if (Pending_ >= 32) {
            Pending_ -= 32;
            const auto word = static_cast<uint32_t>(Accumulator_ >> Pending_);
            const char bytes[4] = {static_cast<char>(word >> 24), static_cast<char>(word >> 16),
                                   static_cast<char>(word >> 8), static_cast<char>(word)};
            Out_.append(bytes, 4);
        }
    }
    void FlushOutput();

    TLhaSink& Sink_;
    size_t BlockSymbols_;
    // Each symbol: the literal/length code in the low 16 bits, for matches the
    // distance minus one in the high 16 bits.
    std::vector<uint32_t> Symbols_;
    uint32_t CFreq_[kNC] = {};
    uint32_t PFreq_[kNP] = {};
    uint8_t CLen_[kNC] = {};
    uint16_t CCode_[kNC] = {};
    uint8_t PLen_[kNP] = {};
    uint16_t PCode_[kNP] = {};
    uint8_t TLen_[kNT] = {};
    uint16_t TCode_[kNT] = {};

    uint64_t Accumulator_ = 0;
    int Pending_ = 0;
    std::string Out_;
    uint64_t Written_ = 0;
};

}  // namespace tessarine::lh5
