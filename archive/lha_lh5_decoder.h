// The -lh5- decompressor: reads one member's compressed bytes from an archive
// source in pieces and streams the expanded bytes into a sink. One thread at a
// time; the source and sink must outlive the call.
#pragma once

#include "archive/lha_huffman.h"
#include "archive/lha_io.h"
#include "archive/lha_lh5_format.h"

#include <cstdint>
#include <vector>

namespace tessarine::lh5 {

class TLh5Decoder {
public:
    // The compressed data: `size` bytes of `source` from `offset` on.
    TLh5Decoder(const TLhaSource& source, uint64_t offset, uint64_t size);

    // Expands exactly `originalSize` bytes into `sink`. Throws ELhaError
    // (without member or offset; the caller adds them) for damaged data.
    void Decode(uint64_t originalSize, TLhaSink& sink);

private:
    void ReadBlockHeader();
    void ReadTreeLengths(THuffmanDecoder& table, int count, int countBits, int special);
    void ReadCodeLengths();

    void FillInput();
    void Refill();
    uint32_t Peek16() const { return static_cast<uint32_t>(Bits_ >> 48); }
    void Skip(int count) {
        Bits_ <<= count;
        Available_ -= count;
    }
    uint32_t GetBits(int count);
    int DecodeSymbol(const THuffmanDecoder& table);

    const TLhaSource& Source_;
    uint64_t SourceNext_;  // next source offset to read
    uint64_t SourceEnd_;

    std::vector<uint8_t> Input_;
    size_t InputPos_ = 0;
    size_t InputEnd_ = 0;
    uint64_t Padding_ = 0;  // zero bytes supplied past the end of the data

    // Next bits, most significant first; Available_ of them are valid.
    uint64_t Bits_ = 0;
    int Available_ = 0;

    THuffmanDecoder TTable_{8};
    THuffmanDecoder CTable_{12};
    THuffmanDecoder PTable_{8};
    uint32_t BlockLeft_ = 0;
};

}  // namespace tessarine::lh5
