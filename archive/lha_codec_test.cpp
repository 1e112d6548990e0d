/*
 * Tests the LH5 codec, its Huffman code builder and the CRC-16 against known values and against
 * each other. Compress and Expand wrap the streaming encoder and decoder so that tests can work on
 * whole strings; Expand also needs the original size. Round trips over chosen inputs and settings
 * show that data survives, while other tests compare compressed bytes directly, to show that
 * neither the cutting of the input nor earlier work on the same thread changes them. Damaged
 * streams must end in ELhaError or, for nearly every changed byte, in different output.
 */
#include "archive/crc16.h"
#include "archive/lha_error.h"
#include "archive/lha_huffman.h"
#include "archive/lha_lh5_decoder.h"
#include "archive/lha_lh5_encoder.h"
#include "archive/lha_test_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace tessarine {
namespace {

using lha_test::HtmlLikeText;
using lha_test::RandomBytes;

// A `piece` of 0 asks for one Write of all the data. Using size + 1 keeps the step above zero for
// empty input, where the loop makes no Write and only Finish runs.
std::string Compress(std::string_view data, const lh5::TLh5Options& options = {}, size_t piece = 0) {
    std::string out;
    TLhaStringSink sink(out);
    lh5::TLh5Encoder encoder(sink, options);
    if (piece == 0) piece = data.size() + 1;
    for (size_t at = 0; at < data.size(); at += piece) encoder.Write(data.data() + at, std::min(piece, data.size() - at));
    encoder.Finish();
    EXPECT_EQ(encoder.OutputSize(), out.size());
    return out;
}

// An lh5 stream carries no end mark, so the caller must pass the original size in `size`; it tells
// the decoder when to stop.
std::string Expand(const std::string& compressed, size_t size) {
    TLhaMemorySource source{std::string_view(compressed)};
    lh5::TLh5Decoder decoder(source, 0, compressed.size());
    std::string out;
    TLhaStringSink sink(out);
    decoder.Decode(size, sink);
    return out;
}

TEST(Crc16, MatchesTheArcChecksumAndIsIncremental) {
    EXPECT_EQ(Crc16Of(""), 0x0000);
    EXPECT_EQ(Crc16Of("123456789"), 0xBB3D);
    EXPECT_EQ(Crc16Of("x"), 0x2200);  // as an outside archiver stored it for a file "x"
    const std::string data = RandomBytes(1000);
    TCrc16 pieces;
    // 13 does not divide 1000, so the last piece has 12 bytes; substr shortens it.
    for (size_t at = 0; at < data.size(); at += 13) pieces.Update(std::string_view(data).substr(at, 13));
    EXPECT_EQ(pieces.Value(), Crc16Of(data));
}

// A code of length L takes 2^-L of the code space, so a sum of 1 means a complete code and more
// than 1 means codes that collide. Length 0 marks an unused symbol and must be skipped, as ldexp
// would count it as a whole 1.
double KraftSum(const uint8_t* lengths, int count) {
    double sum = 0;
    for (int i = 0; i < count; ++i) sum += lengths[i] ? std::ldexp(1.0, -lengths[i]) : 0.0;
    return sum;
}

TEST(Huffman, LengthsAreOptimalCompleteAndCappedAt16Bits) {
    uint8_t lengths[40] = {};
    const uint32_t equal[4] = {10, 10, 10, 10};
    ASSERT_EQ(lh5::BuildCodeLengths(equal, 4, lengths, 16), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(lengths[i], 2);

    // The merges run 1+1=2, 2+2=4, 3+4=7, 5+7=12, 8+12=20. Weight 8 joins last and gets one bit,
    // while the two 1s sit five levels down.
    const uint32_t skewed[6] = {1, 1, 2, 3, 5, 8};
    lh5::BuildCodeLengths(skewed, 6, lengths, 16);
    EXPECT_EQ(std::vector<int>(lengths, lengths + 6), (std::vector<int>{5, 5, 4, 3, 2, 1}));

    // Fibonacci weights would need codes of 39 bits without the cap.
    uint32_t fibonacci[40];
    // The 40th value is 102334155, so the weights still fit in 32 bits.
    fibonacci[0] = fibonacci[1] = 1;
    for (int i = 2; i < 40; ++i) fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
    lh5::BuildCodeLengths(fibonacci, 40, lengths, 16);
    EXPECT_EQ(*std::max_element(lengths, lengths + 40), 16);
    // Capping must not waste code space: after the long codes are shortened the code still has to
    // be complete.
    EXPECT_DOUBLE_EQ(KraftSum(lengths, 40), 1.0);
    for (int i = 1; i < 40; ++i) EXPECT_LE(lengths[i], lengths[i - 1]) << "a more frequent symbol never gets a longer code";

    const uint32_t single[3] = {0, 7, 0};
    // The return value counts the used symbols; it is how a caller tells this case from an empty
    // alphabet, since the lengths are all 0 in both.
    EXPECT_EQ(lh5::BuildCodeLengths(single, 3, lengths, 16), 1);
    EXPECT_EQ(lengths[1], 0) << "one symbol is sent in the single-symbol form";
}

// Canonical codes of one length count upward in symbol order, and the next length continues from
// there with a bit appended. Here the 2-bit codes are 0, 1 and 2, so the 3-bit codes start at 3 <<
// 1 = 6.
TEST(Huffman, DecoderReadsCanonicalCodesAndRejectsOverfullTables) {
    const uint8_t lengths[5] = {2, 2, 3, 3, 2};  // codes 00, 01, 110, 111, 10
    uint16_t codes[5];
    lh5::BuildCanonicalCodes(lengths, 5, codes);
    EXPECT_EQ(std::vector<int>(codes, codes + 5), (std::vector<int>{0, 1, 6, 7, 2}));
    for (const int tableBits : {1, 8}) {  // through the table and through the long-code path
        lh5::THuffmanDecoder decoder(tableBits);
        ASSERT_TRUE(decoder.Build(lengths, 5));
        for (int symbol = 0; symbol < 5; ++symbol) {
            int bits = 0;
            // Decode takes the next 16 bits of input with the code at the top, hence the shift:
            // symbol 2 has code 110, and 6 << 13 gives 0xC000.
            EXPECT_EQ(decoder.Decode(uint32_t{codes[symbol]} << (16 - lengths[symbol]), bits), symbol);
            EXPECT_EQ(bits, lengths[symbol]);
        }
    }
    // Three 1-bit codes need 3 * 32768 = 98304 units of a code space of 65536, so Build must
    // refuse them.
    const uint8_t overfull[3] = {1, 1, 1};
    lh5::THuffmanDecoder decoder(8);
    EXPECT_FALSE(decoder.Build(overfull, 3));
    const uint8_t incomplete[2] = {2, 2};  // 00 and 01; 1x is no code
    // A code that leaves space unused is accepted; the gap shows up only when Decode meets a
    // pattern in it and returns -1.
    ASSERT_TRUE(decoder.Build(incomplete, 2));
    int bits = 0;
    EXPECT_EQ(decoder.Decode(0x8000, bits), -1);
}

struct TRoundTripCase {
    const char* Name;
    std::string Data;
};

std::vector<TRoundTripCase> RoundTripCases() {
    const std::string block = RandomBytes(5000, 7);
    std::string repeatedBlock;
    for (int i = 0; i < 20; ++i) repeatedBlock += block;
    // Doubling this block puts the second copy exactly kWindowSize bytes after the first. One
    // extra byte between them moves the first copy one position too far back.
    const std::string window = RandomBytes(lh5::kWindowSize, 8);
    std::string fourLetters = RandomBytes(70000, 9);
    // Without the cast a signed char could be negative, and so would be the remainder used as an
    // index.
    for (char& c : fourLetters) c = "acgt"[static_cast<uint8_t>(c) % 4];
    return {
        {"empty", ""},
        {"one byte", "x"},
        {"three bytes", "abc"},
        {"run of one byte", std::string(100000, 'a')},
        {"random", RandomBytes(100000)},
        {"text", HtmlLikeText(300000)},
        {"long matches", repeatedBlock},
        {"match at the farthest distance", window + window},
        {"repeat just beyond the window", window + "!" + window},
        {"small alphabet", fourLetters},
        // About one symbol per byte: blocks end at, before and after the data's end.
        {"one block less a symbol", RandomBytes(32767, 10)},
        {"one block", RandomBytes(32768, 11)},
        {"one block and a symbol", RandomBytes(32769, 12)},
        {"random with text", RandomBytes(20000, 13) + HtmlLikeText(50000) + RandomBytes(20000, 14)},
    };
}

TEST(Lh5Codec, RoundTripsVariedData) {
    for (const TRoundTripCase& c : RoundTripCases()) {
        const std::string compressed = Compress(c.Data);
        EXPECT_EQ(Expand(compressed, c.Data.size()), c.Data) << c.Name;
    }
    const std::string text = HtmlLikeText(100000);
    EXPECT_LT(Compress(text).size(), text.size() / 3) << "markup compresses well";
    const std::string run(100000, 'a');
    EXPECT_LT(Compress(run).size(), 100u) << "a run becomes a few full-length matches";
}

TEST(Lh5Codec, OutputDoesNotDependOnHowTheInputIsCut) {
    const std::string data = HtmlLikeText(200000, 5) + RandomBytes(150000, 6) + HtmlLikeText(100000, 7);
    const std::string whole = Compress(data);
    // The odd sizes make the cuts fall at shifting positions, and 65539 also tries pieces larger
    // than 64 KiB.
    for (const size_t piece : {1, 7, 4096, 65536 + 3}) EXPECT_EQ(Compress(data, {}, piece), whole) << piece;
}

TEST(Lh5Codec, RoundTripsWithExtremeSettings) {
    const std::string data = HtmlLikeText(60000, 3) + std::string(3000, ' ') + RandomBytes(3000);
    lh5::TLh5Options fastest;
    fastest.MaxChain = 1;
    fastest.LazyLength = 0;
    fastest.NiceLength = 3;
    fastest.BlockSymbols = 1;
    lh5::TLh5Options thorough;
    thorough.MaxChain = 100000;
    thorough.GoodLength = 256;
    thorough.LazyLength = 256;
    thorough.NiceLength = 256;
    thorough.BlockSymbols = 65535;
    // Expand is not told the options, so streams made with either set must decode from their bytes
    // alone.
    for (const lh5::TLh5Options& options : {fastest, thorough}) {
        EXPECT_EQ(Expand(Compress(data, options), data.size()), data);
    }
    EXPECT_LT(Compress(data, thorough).size(), Compress(data, fastest).size());
}

TEST(Lh5Codec, DamagedStreamsGiveErrorsNotCrashes) {
    const std::string data = HtmlLikeText(50000);
    const std::string compressed = Compress(data);
    // Cut short: the decoder must notice that it ran out of data.
    EXPECT_THROW(Expand(compressed.substr(0, compressed.size() / 2), data.size()), ELhaError);
    // A changed byte fails to decode or decodes to other bytes (the archive's
    // CRC then refuses it); only bits the decoder never reads, such as the
    // padding of the last byte, may leave the output as it was.
    int errors = 0;
    int unchanged = 0;
    // About 50 positions are tried. The step is a whole-number division, so the compressed data
    // must have at least 50 bytes or the loop would not advance.
    for (size_t at = 0; at + 1 < compressed.size(); at += compressed.size() / 50) {
        std::string damaged = compressed;
        // XOR with a non-zero value is sure to change the byte.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
        // Only ELhaError counts as a proper refusal; an exception of another type leaves the loop
        // and fails the test.
        try {
            if (Expand(damaged, data.size()) == data) ++unchanged;
        } catch (const ELhaError&) {
            ++errors;
        }
    }
    EXPECT_GT(errors, 0);
    EXPECT_LE(unchanged, 2);
}

TEST(Lh5Encoder, OutputDoesNotDependOnWhatTheThreadCompressedBefore) {
    // Encoders of one thread share their tables in turn; each must start as
    // a new one would, after a small member and after one that filled them.
    const std::string member = HtmlLikeText(3000, 11);
    std::string fresh;
    // A new thread has compressed nothing yet, so its result is the reference. The join must come
    // before `fresh` is read.
    std::thread([&] { fresh = Compress(member); }).join();
    for (const std::string& before : {HtmlLikeText(500, 12), HtmlLikeText(300000, 13), RandomBytes(70000, 14)}) {
        // The result is dropped; this call only leaves the thread's shared tables used.
        Compress(before);
        EXPECT_EQ(Compress(member), fresh) << before.size();
    }
    EXPECT_EQ(Expand(fresh, member.size()), member);
}

}  // namespace
}  // namespace tessarine
