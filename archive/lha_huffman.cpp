#include "archive/lha_huffman.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <stdexcept>

namespace tessarine::lh5 {
namespace {

// The largest alphabet of the LHA methods (characters and lengths) is 510
// symbols; the working arrays live on the stack, as codes are built for
// every block of every member.
constexpr int kMaxSymbols = 512;
constexpr int kMaxCodeBits = 32;

// Depths of the leaves of a Huffman tree over `weights` (sorted ascending),
// built with the two-queue method: leaves and merged nodes are both taken in
// ascending order of weight.
void HuffmanDepths(const uint32_t* weights, size_t leaves, int* leafDepth) {
    std::array<uint64_t, kMaxSymbols> nodeWeight;
    std::array<size_t, 2 * kMaxSymbols> parent{};  // leaves first, then merged nodes
    size_t nextLeaf = 0, nextNode = 0;
    auto takeSmallest = [&](size_t created) {
        if (nextLeaf < leaves && (nextNode >= created || weights[nextLeaf] <= nodeWeight[nextNode])) {
            const size_t leaf = nextLeaf++;
            return std::pair<size_t, uint64_t>(leaf, weights[leaf]);
        }
        const size_t node = nextNode++;
        return std::pair<size_t, uint64_t>(leaves + node, nodeWeight[node]);
    };
    for (size_t created = 0; created < leaves - 1; ++created) {
        const auto [a, weightA] = takeSmallest(created);
        const auto [b, weightB] = takeSmallest(created);
        nodeWeight[created] = weightA + weightB;
        parent[a] = parent[b] = leaves + created;
    }
    // The root is the last merged node; every other node comes before its parent.
    std::array<int, 2 * kMaxSymbols> depth{};
    for (size_t node = 2 * leaves - 2; node-- > 0;) depth[node] = depth[parent[node]] + 1;
    std::copy(depth.begin(), depth.begin() + static_cast<std::ptrdiff_t>(leaves), leafDepth);
}

}  // namespace

int BuildCodeLengths(const uint32_t* freq, int count, uint8_t* lengths, int maxLength) {
    if (count > kMaxSymbols || maxLength >= kMaxCodeBits) throw std::invalid_argument("alphabet too large");
    std::fill(lengths, lengths + count, uint8_t{0});
    std::array<int, kMaxSymbols> used;
    size_t usedCount = 0;
    for (int symbol = 0; symbol < count; ++symbol) {
        if (freq[symbol] != 0) used[usedCount++] = symbol;
    }
    if (usedCount < 2) return static_cast<int>(usedCount);

    // Ascending frequency; ties by symbol so the result is deterministic.
    std::sort(used.begin(), used.begin() + static_cast<std::ptrdiff_t>(usedCount),
              [&](int a, int b) { return freq[a] != freq[b] ? freq[a] < freq[b] : a < b; });
    std::array<uint32_t, kMaxSymbols> weights;
    for (size_t i = 0; i < usedCount; ++i) weights[i] = freq[used[i]];
    std::array<int, kMaxSymbols> depth;
    HuffmanDepths(weights.data(), usedCount, depth.data());

    // Count leaves per length, folding the too-long ones into maxLength. That
    // over-fills the code space; each round moves one leaf from the bottom
    // level under a split leaf higher up, freeing one unit, until it fits.
    std::array<uint32_t, kMaxCodeBits> perLength{};
    for (size_t i = 0; i < usedCount; ++i) ++perLength[std::min(depth[i], maxLength)];
    uint64_t kraft = 0;
    for (int len = 1; len <= maxLength; ++len) kraft += uint64_t{perLength[len]} << (maxLength - len);
    while (kraft > (uint64_t{1} << maxLength)) {
        --perLength[maxLength];
        for (int len = maxLength - 1; len > 0; --len) {
            if (perLength[len] != 0) {
                --perLength[len];
                perLength[len + 1] += 2;
                break;
            }
        }
        --kraft;
    }

    // The rarest symbols get the longest codes.
    size_t next = 0;
    for (int len = maxLength; len > 0; --len) {
        for (uint32_t i = 0; i < perLength[len]; ++i) lengths[used[next++]] = static_cast<uint8_t>(len);
    }
    return static_cast<int>(usedCount);
}

void BuildCanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes) {
    uint32_t perLength[17] = {};
    for (int i = 0; i < count; ++i) ++perLength[lengths[i]];
    perLength[0] = 0;
    uint32_t next[17] = {};
    uint32_t code = 0;
    for (int len = 1; len <= 16; ++len) {
        code = (code + perLength[len - 1]) << 1;
        next[len] = code;
    }
    for (int i = 0; i < count; ++i) {
        codes[i] = lengths[i] != 0 ? static_cast<uint16_t>(next[lengths[i]]++) : 0;
    }
}

bool THuffmanDecoder::Build(const uint8_t* lengths, int count) {
    std::fill(std::begin(Count_), std::end(Count_), 0u);
    for (int i = 0; i < count; ++i) {
        if (lengths[i] > 16) return false;
        ++Count_[lengths[i]];
    }
    Count_[0] = 0;
    uint64_t kraft = 0;
    for (int len = 1; len <= 16; ++len) kraft += uint64_t{Count_[len]} << (16 - len);
    if (kraft > (uint64_t{1} << 16)) return false;

    uint32_t code = 0, offset = 0;
    for (int len = 1; len <= 16; ++len) {
        code = (code + Count_[len - 1]) << 1;
        FirstCode_[len] = code;
        Offset_[len] = offset;
        offset += Count_[len];
    }
    Sorted_.assign(offset, 0);
    uint32_t fill[17];
    std::copy(std::begin(Offset_), std::end(Offset_), fill);
    for (int i = 0; i < count; ++i) {
        if (lengths[i] != 0) Sorted_[fill[lengths[i]]++] = static_cast<uint16_t>(i);
    }

    std::fill(Table_.begin(), Table_.end(), TEntry{});
    for (int len = 1; len <= TableBits_; ++len) {
        for (uint32_t k = 0; k < Count_[len]; ++k) {
            const uint32_t first = (FirstCode_[len] + k) << (TableBits_ - len);
            const TEntry entry{Sorted_[Offset_[len] + k], static_cast<uint8_t>(len), 1};
            std::fill_n(Table_.begin() + first, size_t{1} << (TableBits_ - len), entry);
        }
    }
    return true;
}

void THuffmanDecoder::BuildSingle(uint16_t symbol) {
    std::fill(std::begin(Count_), std::end(Count_), 0u);
    std::fill(Table_.begin(), Table_.end(), TEntry{symbol, 0, 1});
}

int THuffmanDecoder::DecodeLong(uint32_t peek16, int& bits) const {
    for (int len = TableBits_ + 1; len <= 16; ++len) {
        const uint32_t code = peek16 >> (16 - len);
        if (code - FirstCode_[len] < Count_[len]) {
            bits = len;
            return Sorted_[Offset_[len] + code - FirstCode_[len]];
        }
    }
    return -1;
}

}  // namespace tessarine::lh5
