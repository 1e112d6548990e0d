#include "archive/lha_lh5_encoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace tessarine::lh5 {
namespace {

constexpr uint32_t kBufferSize = 1u << 17;
// Enough input ahead of the position that a match of full length never runs
// past the data.
constexpr uint32_t kLookahead = kMaxMatch + kMinMatch + 1;
constexpr int kHashBits = 15;
// Prev_ holds two windows so that a live position's slot is never reused.
constexpr uint32_t kPrevMask = 2 * kWindowSize - 1;
// A three-byte match this far back costs more bits than three literals.
constexpr uint32_t kTooFar = 4096;

constexpr size_t kHeadSize = size_t{1} << kHashBits;
constexpr size_t kPrevSize = size_t{kPrevMask} + 1;

inline uint32_t Hash3(const uint8_t* p) {
    const uint32_t v = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    return (v * 2654435761u) >> (32 - kHashBits);
}

inline int MatchLength(const uint8_t* a, const uint8_t* b, int limit) {
    int length = 0;
    while (length + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + length, 8);
        std::memcpy(&y, b + length, 8);
        if (x != y) return length + (__builtin_ctzll(x ^ y) >> 3);
        length += 8;
    }
    while (length < limit && a[length] == b[length]) ++length;
    return length;
}

}  // namespace

// The large tables of an encoder (a third of a megabyte), kept from one
// member to the next: a project file holds thousands of small members, and
// allocating and clearing the tables for each one cost more than compressing
// it. Between uses the chains are all zero, as a new encoder's, so the output
// never depends on what was compressed before.
struct TLh5Workspace {
    std::unique_ptr<uint8_t[]> Buffer{new uint8_t[kBufferSize]};
    std::unique_ptr<uint32_t[]> Head{new uint32_t[kHeadSize]()};
    std::unique_ptr<uint32_t[]> Prev{new uint32_t[kPrevSize]()};
};

namespace {

// Workspaces not in use, shared by all threads: a process needs as many as it
// runs encoders at once, not one per thread that ever compressed (the thread
// that packs bodies during a crawl and the threads of a save take turns).
class TSpareWorkspaces {
public:
    std::unique_ptr<TLh5Workspace> Take() {
        {
            std::lock_guard lock(Mutex_);
            if (!Spare_.empty()) {
                std::unique_ptr<TLh5Workspace> workspace = std::move(Spare_.back());
                Spare_.pop_back();
                return workspace;
            }
        }
        return std::make_unique<TLh5Workspace>();
    }
    void Give(std::unique_ptr<TLh5Workspace> workspace) {
        std::lock_guard lock(Mutex_);
        if (Spare_.size() < kMaxSpare) Spare_.push_back(std::move(workspace));
    }

private:
    static constexpr size_t kMaxSpare = 4;
    std::mutex Mutex_;
    std::vector<std::unique_ptr<TLh5Workspace>> Spare_;
};

// At namespace scope, so that it is built before and destroyed after the
// process-wide worker pool, whose threads may still be finishing encoders.
TSpareWorkspaces gSpareWorkspaces;

}  // namespace

TLh5Encoder::TLh5Encoder(TLhaSink& sink, const TLh5Options& options)
    : Options_(options), Blocks_(sink, options.BlockSymbols), Workspace_(gSpareWorkspaces.Take()) {
    Buffer_ = Workspace_->Buffer.get();
    Head_ = Workspace_->Head.get();
    Prev_ = Workspace_->Prev.get();
    Options_.MaxChain = std::max(1, Options_.MaxChain);
    Options_.NiceLength = std::clamp(Options_.NiceLength, kMinMatch, kMaxMatch);
}

TLh5Encoder::~TLh5Encoder() {
    // Back to all zero: the entries a small member made are found again from
    // its bytes, still in the buffer; otherwise the whole tables are cleared.
    if (BufferStart_ == 0 && Inserted_ <= kPrevSize) {
        for (uint32_t position = 0; position < Inserted_; ++position) Head_[Hash3(At(position))] = 0;
        std::fill(Prev_, Prev_ + Inserted_, 0u);
    } else {
        std::fill(Head_, Head_ + kHeadSize, 0u);
        std::fill(Prev_, Prev_ + kPrevSize, 0u);
    }
    gSpareWorkspaces.Give(std::move(Workspace_));
}

void TLh5Encoder::Write(const void* data, size_t size) {
    const auto* input = static_cast<const uint8_t*>(data);
    while (size > 0) {
        if (End_ - BufferStart_ == kBufferSize) {
            // Keep the window behind the position (and the pending literal).
            const uint32_t keepFrom = std::max(BufferStart_, Position_ > kWindowSize + 1 ? Position_ - kWindowSize - 1 : 0);
            std::memmove(Buffer_, At(keepFrom), End_ - keepFrom);
            BufferStart_ = keepFrom;
        }
        const size_t room = kBufferSize - (End_ - BufferStart_);
        const size_t take = std::min(room, size);
        std::memcpy(Buffer_ + (End_ - BufferStart_), input, take);
        End_ += static_cast<uint32_t>(take);
        input += take;
        size -= take;
        Compress(false);
    }
}

void TLh5Encoder::Finish() {
    Compress(true);
    if (LiteralPending_) Blocks_.AddLiteral(*At(Position_ - 1));
    LiteralPending_ = false;
    Blocks_.Finish();
}

uint32_t TLh5Encoder::Insert(uint32_t position) {
    uint32_t& head = Head_[Hash3(At(position))];
    const uint32_t previous = head;
    Prev_[position & kPrevMask] = previous;
    head = position;
    Inserted_ = std::max(Inserted_, position + 1);
    return previous;
}

// Longest match at Position_ among the chain from `candidate`, longer than
// `previousLength`; 0 when there is none.
int TLh5Encoder::LongestMatch(uint32_t candidate, int previousLength, uint32_t& distance) const {
    const int limit = static_cast<int>(std::min<uint32_t>(kMaxMatch, End_ - Position_));
    int best = std::max(previousLength, kMinMatch - 1);
    if (best >= limit) return 0;
    int chain = Options_.MaxChain;
    if (previousLength >= Options_.GoodLength) chain = std::max(1, chain >> 2);
    const int nice = std::min(Options_.NiceLength, limit);
    const uint8_t* scan = At(Position_);
    int found = 0;
    while (candidate < Position_ && Position_ - candidate <= kWindowSize) {
        const uint8_t* match = At(candidate);
        if (match[best] == scan[best] && match[0] == scan[0] && match[1] == scan[1]) {
            const int length = MatchLength(match, scan, limit);
            if (length > best) {
                best = found = length;
                distance = Position_ - candidate;
                if (length >= nice) break;
            }
        }
        if (--chain == 0) break;
        const uint32_t next = Prev_[candidate & kPrevMask];
        if (next >= candidate) break;  // a slot reused since: the chain ends here
        candidate = next;
    }
    return found;
}

void TLh5Encoder::Compress(bool finishing) {
    while (End_ - Position_ >= kLookahead || (finishing && Position_ < End_)) {
        const uint32_t available = End_ - Position_;
        const uint32_t head = available >= kMinMatch ? Insert(Position_) : Position_;

        const int previousLength = MatchLength_;
        const uint32_t previousDistance = MatchDistance_;
        MatchLength_ = kMinMatch - 1;
        if (head < Position_ && previousLength < Options_.LazyLength) {
            uint32_t distance = 0;
            const int length = LongestMatch(head, previousLength, distance);
            if (length >= kMinMatch && !(length == kMinMatch && distance > kTooFar)) {
                MatchLength_ = length;
                MatchDistance_ = distance;
            }
        }

        if (previousLength >= kMinMatch && MatchLength_ <= previousLength) {
            // The match that starts at the previous position wins.
            Blocks_.AddMatch(previousLength, previousDistance);
            const uint32_t matchEnd = Position_ - 1 + static_cast<uint32_t>(previousLength);
            const uint32_t lastInsert = End_ >= kMinMatch ? End_ - kMinMatch : 0;
            while (++Position_ < matchEnd) {
                if (Position_ <= lastInsert) Insert(Position_);
            }
            LiteralPending_ = false;
            MatchLength_ = kMinMatch - 1;
        } else {
            if (LiteralPending_) Blocks_.AddLiteral(*At(Position_ - 1));
            LiteralPending_ = true;
            ++Position_;
        }
    }
}

}  // namespace tessarine::lh5
