#include "archive/lha_lh5_block_writer.h"

#include "archive/lha_huffman.h"

#include <algorithm>

namespace tessarine::lh5 {
namespace {

constexpr size_t kOutputChunk = 1 << 16;

// The one symbol of an alphabet with fewer than two symbols in use (0 when none).
int SingleSymbol(const uint32_t* freq, int count) {
    for (int i = 0; i < count; ++i) {
        if (freq[i] != 0) return i;
    }
    return 0;
}

}  // namespace

TLh5BlockWriter::TLh5BlockWriter(TLhaSink& sink, int blockSymbols)
    : Sink_(sink), BlockSymbols_(static_cast<size_t>(std::clamp(blockSymbols, 1, 65535))) {}

void TLh5BlockWriter::Finish() {
    if (!Symbols_.empty()) SendBlock();
    while (Pending_ >= 8) {
        Pending_ -= 8;
        Out_.push_back(static_cast<char>(Accumulator_ >> Pending_));
    }
    if (Pending_ > 0) {
        Out_.push_back(static_cast<char>(Accumulator_ << (8 - Pending_)));
        Pending_ = 0;
    }
    FlushOutput();
}

void TLh5BlockWriter::SendBlock() {
    PutBits(16, static_cast<uint32_t>(Symbols_.size()));

    if (BuildCodeLengths(CFreq_, kNC, CLen_, kMaxCodeLength) < 2) {
        // One symbol only (a short last block). The format has a form for a
        // code of one symbol, but libarchive's reader (bsdtar) fails on it
        // when the symbol is a long match, so the code is given a second,
        // unused symbol and sent as an ordinary code of two one-bit symbols.
        const int single = SingleSymbol(CFreq_, kNC);
        CLen_[single] = 1;
        CLen_[single == 0 ? 1 : 0] = 1;
    }
    uint32_t tFreq[kNT] = {};
    CountLengthCodeFrequencies(tFreq);
    if (BuildCodeLengths(tFreq, kNT, TLen_, kMaxCodeLength) >= 2) {
        WriteTreeLengths(TLen_, kNT, kTBits, kTSpecial);
    } else {
        PutBits(kTBits, 0);
        PutBits(kTBits, static_cast<uint32_t>(SingleSymbol(tFreq, kNT)));
    }
    BuildCanonicalCodes(TLen_, kNT, TCode_);
    WriteCodeLengths();
    BuildCanonicalCodes(CLen_, kNC, CCode_);

    if (BuildCodeLengths(PFreq_, kNP, PLen_, kMaxCodeLength) >= 2) {
        WriteTreeLengths(PLen_, kNP, kPBits, -1);
    } else {
        PutBits(kPBits, 0);
        PutBits(kPBits, static_cast<uint32_t>(SingleSymbol(PFreq_, kNP)));
    }
    BuildCanonicalCodes(PLen_, kNP, PCode_);

    for (const uint32_t symbol : Symbols_) {
        const uint32_t c = symbol & 0xFFFF;
        PutBits(CLen_[c], CCode_[c]);
        if (c >= 256) {
            const uint32_t p = symbol >> 16;
            const int code = PositionCode(p);
            PutBits(PLen_[code], PCode_[code]);
            if (code > 1) PutBits(code - 1, p);
        }
        if (Out_.size() >= kOutputChunk) FlushOutput();
    }
    FlushOutput();

    Symbols_.clear();
    std::fill(std::begin(CFreq_), std::end(CFreq_), 0u);
    std::fill(std::begin(PFreq_), std::end(PFreq_), 0u);
}

// Lengths of the length-coding and position alphabets: 3 bits for 0-6, then
// one more 1-bit per step above 6 and a closing 0. After `special` lengths a
// 2-bit count says how many of the next three are zero.
void TLh5BlockWriter::WriteTreeLengths(const uint8_t* lengths, int count, int countBits, int special) {
    int n = count;
    while (n > 0 && lengths[n - 1] == 0) --n;
    PutBits(countBits, static_cast<uint32_t>(n));
    int i = 0;
    while (i < n) {
        const int k = lengths[i++];
        if (k <= 6) {
            PutBits(3, static_cast<uint32_t>(k));
        } else {
            PutBits(k - 3, (1u << (k - 3)) - 2);  // k-4 ones and a zero
        }
        if (i == special) {
            while (i < 6 && lengths[i] == 0) ++i;
            PutBits(2, static_cast<uint32_t>(i - special));
        }
    }
}

// Literal/length code lengths, coded with the length-coding alphabet: runs of
// zeros as symbols 0 (one zero), 1 (3-18 zeros, 4 bits) and 2 (20 or more, 9
// bits); a length k as symbol k + 2.
void TLh5BlockWriter::WriteCodeLengths() {
    int n = kNC;
    while (n > 0 && CLen_[n - 1] == 0) --n;
    PutBits(kCBits, static_cast<uint32_t>(n));
    int i = 0;
    while (i < n) {
        const int k = CLen_[i++];
        if (k != 0) {
            PutBits(TLen_[k + 2], TCode_[k + 2]);
            continue;
        }
        int run = 1;
        while (i < n && CLen_[i] == 0) {
            ++i;
            ++run;
        }
        if (run <= 2) {
            for (int r = 0; r < run; ++r) PutBits(TLen_[0], TCode_[0]);
        } else if (run <= 18) {
            PutBits(TLen_[1], TCode_[1]);
            PutBits(4, static_cast<uint32_t>(run - 3));
        } else if (run == 19) {
            PutBits(TLen_[0], TCode_[0]);
            PutBits(TLen_[1], TCode_[1]);
            PutBits(4, 15);
        } else {
            PutBits(TLen_[2], TCode_[2]);
            PutBits(kCBits, static_cast<uint32_t>(run - 20));
        }
    }
}

void TLh5BlockWriter::CountLengthCodeFrequencies(uint32_t* tFreq) const {
    int n = kNC;
    while (n > 0 && CLen_[n - 1] == 0) --n;
    int i = 0;
    while (i < n) {
        const int k = CLen_[i++];
        if (k != 0) {
            ++tFreq[k + 2];
            continue;
        }
        int run = 1;
        while (i < n && CLen_[i] == 0) {
            ++i;
            ++run;
        }
        if (run <= 2) {
            tFreq[0] += static_cast<uint32_t>(run);
        } else if (run <= 18) {
            ++tFreq[1];
        } else if (run == 19) {
            ++tFreq[0];
            ++tFreq[1];
        } else {
            ++tFreq[2];
        }
    }
}

void TLh5BlockWriter::FlushOutput() {
    if (Out_.empty()) return;
    Sink_.Write(Out_.data(), Out_.size());
    Written_ += Out_.size();
    Out_.clear();
}

}  // namespace tessarine::lh5
