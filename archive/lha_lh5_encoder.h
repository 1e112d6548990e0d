// The -lh5- compressor: input is pushed in pieces of any size, matches are
// found with hash chains over the 8 KB window and chosen with (optionally)
// one step of lazy evaluation, and the result streams into a sink block by
// block. One thread at a time; the sink must outlive the encoder.
#pragma once

#include "archive/lha_io.h"
#include "archive/lha_lh5_block_writer.h"

#include <cstdint>
#include <memory>

namespace tessarine::lh5 {

// Speed against size. The defaults take the first good match (no second
// look) from short chains: a project file holds every page of a site, and
// on web pages this compresses 1.2 to 1.4 times as fast as a thorough search
// (64 candidates, a second look at matches under 32 bytes) for files 1 to 4
// per cent larger.
struct TLh5Options {
    int MaxChain = 16;       // candidates examined per position
    int GoodLength = 8;      // a previous match this long quarters the chain
    int LazyLength = 3;      // a previous match this long is taken without a second look
    int NiceLength = 32;     // a match this long ends the search
    int BlockSymbols = 32768;
};

class TLh5Encoder {
public:
    TLh5Encoder(TLhaSink& sink, const TLh5Options& options = {});
    ~TLh5Encoder();
    TLh5Encoder(const TLh5Encoder&) = delete;
    TLh5Encoder& operator=(const TLh5Encoder&) = delete;

    void Write(const void* data, size_t size);
    // Compresses what is left; the encoder takes no more input afterwards.
    void Finish();
    // Compressed bytes handed to the sink so far.
    uint64_t OutputSize() const { return Blocks_.OutputSize(); }

private:
    void Compress(bool finishing);
    uint32_t Insert(uint32_t position);
    int LongestMatch(uint32_t candidate, int previousLength, uint32_t& distance) const;
    const uint8_t* At(uint32_t position) const { return Buffer_ + (position - BufferStart_); }

    TLh5Options Options_;
    TLh5BlockWriter Blocks_;

    // The input window and the hash chains live in a workspace that the
    // encoders of the process use in turn (see the .cpp).
    std::unique_ptr<struct TLh5Workspace> Workspace_;

    // Input window: absolute positions (a member has under 4 GiB) map to
    // Buffer_ from BufferStart_ on; older bytes are dropped in whole chunks.
    uint8_t* Buffer_ = nullptr;
    uint32_t BufferStart_ = 0;
    uint32_t End_ = 0;       // absolute end of the input so far
    uint32_t Position_ = 0;  // next position to encode

    // Hash chains: Head_ by hash of three bytes, Prev_ by position; entries are
    // absolute positions, checked against the window when followed.
    uint32_t* Head_ = nullptr;
    uint32_t* Prev_ = nullptr;
    uint32_t Inserted_ = 0;  // one past the last position entered into the chains

    // Lazy evaluation: the match found at the previous position, still pending.
    int MatchLength_ = kMinMatch - 1;
    uint32_t MatchDistance_ = 0;
    bool LiteralPending_ = false;
};

}  // namespace tessarine::lh5
