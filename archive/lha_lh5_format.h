// Constants of the -lh5- method: LZSS over an 8 KB window whose literals,
// match lengths and match positions are coded with Huffman codes sent at the
// start of each block.
#pragma once

#include <cstdint>

namespace tessarine::lh5 {

constexpr int kDictionaryBits = 13;
constexpr uint32_t kWindowSize = 1u << kDictionaryBits;  // farthest match distance
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 256;

// Literal/length alphabet: 0-255 literals, 256 + (length - 3) for matches.
constexpr int kNC = 256 + kMaxMatch - kMinMatch + 1;  // 510
constexpr int kCBits = 9;                            // width of counts and single symbols
// Position alphabet: code 0 is distance 1, code k > 0 covers distances
// 2^(k-1)+1 .. 2^k, followed by k-1 extra bits.
constexpr int kNP = kDictionaryBits + 1;  // 14
constexpr int kPBits = 4;
// Alphabet that codes the literal/length code lengths: 0-2 runs of zeros,
// 3-18 lengths 1-16.
constexpr int kNT = 19;
constexpr int kTBits = 5;
constexpr int kTSpecial = 3;  // after this many lengths, a 2-bit count of zero lengths

constexpr int kMaxCodeLength = 16;

// Position code of a distance-minus-one value `p`: its bit length.
constexpr int PositionCode(uint32_t p) {
    int code = 0;
    while (p != 0) {
        ++code;
        p >>= 1;
    }
    return code;
}

}  // namespace tessarine::lh5
