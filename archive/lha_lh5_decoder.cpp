/*
 * Decode takes one symbol at a time: it reads fresh code tables when the previous block is used
 * up, then turns the symbol into a literal or a copy from the last 8192 bytes of output, and
 * empties its buffer into the sink about every 64 KB. Bits come from a left-aligned 64-bit buffer
 * that Refill tops up from Input_, which FillInput loads from the source. Bit position, tables and
 * block count are not reset, so a decoder serves one Decode call.
 */
#include "archive/lha_lh5_decoder.h"

#include "archive/lha_error.h"

#include <algorithm>
#include <cstring>

namespace tessarine::lh5 {
namespace {

constexpr size_t kInputChunk = 1 << 16;
constexpr size_t kOutputChunk = 1 << 16;
// The window before the first byte reads as spaces, as older archivers
// assumed when they matched against it.
constexpr uint8_t kInitialWindowByte = ' ';

// The first byte of the stream must land in the top bits, hence the swap after a little-endian
// load; memcpy permits any alignment.
inline uint64_t LoadBigEndian64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

[[noreturn]] void Damaged(const char* what) { throw ELhaError(std::string("compressed data is damaged: ") + what); }

}  // namespace

TLh5Decoder::TLh5Decoder(const TLhaSource& source, uint64_t offset, uint64_t size)
    : Source_(source), SourceNext_(offset), SourceEnd_(offset + size), Input_(kInputChunk + 8) {}

// Moves the unread bytes to the front and fills the space behind them. Refill calls this with
// fewer than 8 unread bytes; afterwards there are at least 8, or the source range is used up.
void TLh5Decoder::FillInput() {
    std::memmove(Input_.data(), Input_.data() + InputPos_, InputEnd_ - InputPos_);
    InputEnd_ -= InputPos_;
    InputPos_ = 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(Input_.size() - InputEnd_, SourceEnd_ - SourceNext_));
    if (want == 0) return;
    const size_t got = Source_.ReadAt(SourceNext_, Input_.data() + InputEnd_, want);
    if (got != want) throw ELhaError("the archive ends inside the compressed data");
    SourceNext_ += got;
    InputEnd_ += got;
}

// Tops the bit buffer up to at least 56 bits.
void TLh5Decoder::Refill() {
    if (InputEnd_ - InputPos_ < 8 && SourceNext_ < SourceEnd_) FillInput();
    if (InputEnd_ - InputPos_ >= 8) {
        // Load eight bytes at once; the bits below the whole bytes taken are
        // those of the next byte, so loading it again later changes nothing.
        Bits_ |= LoadBigEndian64(Input_.data() + InputPos_) >> Available_;
        // Takes as many whole bytes as keep Available_ below 64, because the shift above must stay
        // under 64. With 13 bits held, (63 - 13) >> 3 is 6 bytes, giving 61 bits.
        const int take = (63 - Available_) >> 3;
        InputPos_ += static_cast<size_t>(take);
        Available_ += take * 8;
        return;
    }
    // Near the end the last bytes go in singly, then zero bytes, so that a peek may look past the
    // data. Decode checks afterwards whether padding was really consumed.
    while (Available_ <= 56) {
        uint64_t byte = 0;
        if (InputPos_ < InputEnd_) {
            byte = Input_[InputPos_++];
        } else if (++Padding_ > 8) {
            // More than the bit buffer can hold has been read past the end.
            throw ELhaError("the compressed data ends early");
        }
        Bits_ |= byte << (56 - Available_);
        Available_ += 8;
    }
}

uint32_t TLh5Decoder::GetBits(int count) {
    // Without this the shift below would be by 64, which is undefined.
    if (count == 0) return 0;
    if (Available_ < count) Refill();
    const auto value = static_cast<uint32_t>(Bits_ >> (64 - count));
    Skip(count);
    return value;
}

int TLh5Decoder::DecodeSymbol(const THuffmanDecoder& table) {
    // A code has at most 16 bits, so the table is shown 16 and only the code's own bits are
    // dropped.
    if (Available_ < 16) Refill();
    int bits = 0;
    const int symbol = table.Decode(Peek16(), bits);
    if (symbol < 0) Damaged("a bit pattern that is no code");
    Skip(bits);
    return symbol;
}

void TLh5Decoder::ReadTreeLengths(THuffmanDecoder& table, int count, int countBits, int special) {
    const int n = static_cast<int>(GetBits(countBits));
    if (n == 0) {
        const uint32_t symbol = GetBits(countBits);
        if (symbol >= static_cast<uint32_t>(count)) Damaged("a code table names a symbol out of range");
        table.BuildSingle(static_cast<uint16_t>(symbol));
        return;
    }
    if (n > count) Damaged("a code table is too long");
    uint8_t lengths[kNT] = {};
    int i = 0;
    while (i < n) {
        int length = static_cast<int>(GetBits(3));
        // From 7 on the length continues in unary, one more for each 1 bit until a 0: 111 110 is
        // 9.
        if (length == 7) {
            while (GetBits(1) == 1) {
                if (++length > kMaxCodeLength) Damaged("a code is longer than 16 bits");
            }
        }
        lengths[i++] = static_cast<uint8_t>(length);
        // In the T table two bits after the third length tell how many zero lengths follow. The
        // run may pass n but stops at count, inside the array. The P table passes -1, which i
        // never equals.
        if (i == special) {
            int zeros = static_cast<int>(GetBits(2));
            while (zeros-- > 0 && i < count) lengths[i++] = 0;
        }
    }
    if (!table.Build(lengths, count)) Damaged("a code table is over-full");
}

void TLh5Decoder::ReadCodeLengths() {
    const int n = static_cast<int>(GetBits(kCBits));
    if (n == 0) {
        const uint32_t symbol = GetBits(kCBits);
        if (symbol >= kNC) Damaged("a code table names a symbol out of range");
        CTable_.BuildSingle(static_cast<uint16_t>(symbol));
        return;
    }
    if (n > kNC) Damaged("a code table is too long");
    uint8_t lengths[kNC] = {};
    int i = 0;
    while (i < n) {
        const int symbol = DecodeSymbol(TTable_);
        if (symbol > 2) {
            lengths[i++] = static_cast<uint8_t>(symbol - 2);
            continue;
        }
        // Symbol 1 is a run of 3 to 18 zeros and symbol 2 a run of 20 to 531; symbol 1 with four
        // bits reading 5 skips 8 entries.
        const int zeros = symbol == 0 ? 1 : symbol == 1 ? static_cast<int>(GetBits(4)) + 3
                                                        : static_cast<int>(GetBits(kCBits)) + 20;
        if (zeros > n - i) Damaged("a run of zero lengths passes the end of its table");
        i += zeros;  // lengths[] is zero already
    }
    if (!CTable_.Build(lengths, kNC)) Damaged("a code table is over-full");
}

void TLh5Decoder::ReadBlockHeader() {
    // A count of 0 stands for 65536 symbols, as the classic decoders read it.
    BlockLeft_ = GetBits(16);
    if (BlockLeft_ == 0) BlockLeft_ = 65536;
    // This table must be built first, because ReadCodeLengths decodes its lengths with it.
    ReadTreeLengths(TTable_, kNT, kTBits, kTSpecial);
    ReadCodeLengths();
    ReadTreeLengths(PTable_, kNP, kPBits, -1);
}

void TLh5Decoder::Decode(uint64_t originalSize, TLhaSink& sink) {
    // Output buffer: the window, then fresh output, then room for one match.
    std::vector<uint8_t> buffer(kWindowSize + kOutputChunk + kMaxMatch + 8);
    std::fill_n(buffer.begin(), kWindowSize, kInitialWindowByte);
    uint8_t* const base = buffer.data();
    // Before each symbol out is below this mark, so a match ends at most 255 bytes past it and the
    // 8-byte copies write at most 7 more.
    uint8_t* const flushAt = base + kWindowSize + kOutputChunk;
    uint8_t* out = base + kWindowSize;
    uint8_t* flushed = out;
    uint64_t remaining = originalSize;

    while (remaining > 0) {
        if (BlockLeft_ == 0) ReadBlockHeader();
        --BlockLeft_;
        // One refill covers a whole match: 16 bits of length code, 16 of position code and 12
        // extra bits at most, 44 together.
        if (Available_ < 48) Refill();
        int bits = 0;
        const int c = CTable_.Decode(Peek16(), bits);
        if (c < 0) Damaged("a bit pattern that is no code");
        Skip(bits);
        if (c < 256) {
            *out++ = static_cast<uint8_t>(c);
            --remaining;
        } else {
            int p = PTable_.Decode(Peek16(), bits);
            if (p < 0) Damaged("a bit pattern that is no code");
            Skip(bits);
            // Code 5 has 4 extra bits; if they read 0110, p is 16 + 6 = 22 and the distance 23.
            if (p > 1) {
                const int extra = p - 1;
                p = (1 << extra) + static_cast<int>(Bits_ >> (64 - extra));
                Skip(extra);
            }
            const size_t distance = static_cast<size_t>(p) + 1;
            const size_t length = static_cast<size_t>(std::min<uint64_t>(c - 256 + kMinMatch, remaining));
            const uint8_t* from = out - distance;
            // From 8 back, each step reads only finished bytes, and later output overwrites any
            // surplus. Nearer matches overlap themselves: distance 1 repeats the last byte, which
            // needs a bytewise copy.
            if (distance >= 8) {
                for (size_t i = 0; i < length; i += 8) std::memcpy(out + i, from + i, 8);
            } else {
                for (size_t i = 0; i < length; ++i) out[i] = from[i];
            }
            out += length;
            remaining -= length;
        }
        if (out >= flushAt) {
            sink.Write(flushed, static_cast<size_t>(out - flushed));
            // Later matches reach back up to 8192 bytes, so that much output stays in front of
            // out.
            std::memmove(base, out - kWindowSize, kWindowSize);
            out = base + kWindowSize;
            flushed = out;
        }
    }
    // The tail is written before the check below, so the sink may hold every byte when that check
    // throws.
    if (out > flushed) sink.Write(flushed, static_cast<size_t>(out - flushed));

    // Every bit taken must have come from the data itself.
    if (Padding_ * 8 > static_cast<uint64_t>(Available_)) throw ELhaError("the compressed data ends early");
}

}  // namespace tessarine::lh5
