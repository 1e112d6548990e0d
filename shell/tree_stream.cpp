/*
 * Converts a tree of site nodes to and from a byte stream of nested chunks. A stream is an
 * identifier, a count of top-level nodes and that many node chunks; each chunk has a type, a body
 * length and a body. Writing recurses through the children and fills in each enclosing length once
 * its body is complete. Reading recurses the same way, checks every read against the end of the
 * enclosing chunk, and throws ETreeStreamError on malformed data.
 */
#include "shell/tree_stream.h"

#include <cstdint>
#include <cstring>

namespace tessarine {
namespace {

enum TChunkType : uint32_t { kNodeChunk = 1, kBaseChunk = 2, kUserDataChunk = 4 };
// The fixed part of a base chunk: child count 4, height 4, states 2, three single bytes and 4
// reserved. Child node chunks follow it inside the same chunk, so writer and reader must agree on
// this size.
constexpr size_t kBaseBody = 17;
// Deeper than any path of a URL can be; guards the reader's recursion.
constexpr int kMaxDepth = 512;

// Node states the tree view sets for every node it saves: initialised and visible.
constexpr uint16_t kStateInitialized = 0x0001;
constexpr uint16_t kStateHasChildren = 0x0040;
constexpr uint16_t kStateVisible = 0x0080;

// Lowest byte first whatever the machine: 0x01020304 is written as 04 03 02 01.
void Put32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
void Put16(std::string& out, uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}
// Overwrites four bytes already in the buffer; a length is first written as 0 and patched here
// when known.
void Patch32(std::string& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The length counts the terminating zero: "abc" is stored as length 4 and then four bytes.
void PutText(std::string& out, const std::string& text) {
    Put32(out, static_cast<uint32_t>(text.size() + 1));
    out += text;
    out.push_back('\0');
}

// Children go inside the base chunk, while the node's own record follows it as a sibling chunk. A
// leaf with empty texts has a base chunk of 25 bytes (8 + 17) and a record chunk of 30 (8 + 22),
// so its node length is 55.
void WriteNode(std::string& out, const TSiteNode& node) {
    Put32(out, kNodeChunk);
    const size_t nodeSize = out.size();
    Put32(out, 0);

    Put32(out, kBaseChunk);
    const size_t baseSize = out.size();
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(node.Children.size()));
    Put32(out, kSavedNodeHeight);
    uint16_t states = static_cast<uint16_t>(node.SavedStates & ~kTransientNodeStates);
    // The saved bit may be out of date, so it is dropped and set again from the actual children.
    states = static_cast<uint16_t>(states & ~kStateHasChildren);
    states |= kStateInitialized | kStateVisible;
    if (!node.Children.empty()) states |= kStateHasChildren;
    Put16(out, states);
    out.push_back(0);  // alignment
    out.push_back(0);  // check state
    out.push_back(0);  // check type
    Put32(out, 0);     // reserved
    for (const auto& child : node.Children) WriteNode(out, *child);
    // The length leaves out its own four bytes and the type before them.
    Patch32(out, baseSize, static_cast<uint32_t>(out.size() - baseSize - 4));

    const std::string record = NodeRecord(node);
    if (!record.empty()) {
        Put32(out, kUserDataChunk);
        Put32(out, static_cast<uint32_t>(record.size()));
        out += record;
    }
    Patch32(out, nodeSize, static_cast<uint32_t>(out.size() - nodeSize - 4));
}

class TReader {
public:
    explicit TReader(std::string_view bytes) : Bytes_(bytes) {}

    // Moves `at` past the value; `end` is the limit of the enclosing chunk, not of the whole
    // stream.
    uint32_t U32(size_t& at, size_t end) const {
        Need(at, 4, end);
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= static_cast<uint32_t>(static_cast<uint8_t>(Bytes_[at + static_cast<size_t>(i)])) << (8 * i);
        }
        at += 4;
        return value;
    }
    uint16_t U16(size_t& at, size_t end) const {
        Need(at, 2, end);
        const uint16_t value = static_cast<uint16_t>(static_cast<uint8_t>(Bytes_[at]) |
                                                     (static_cast<uint8_t>(Bytes_[at + 1]) << 8));
        at += 2;
        return value;
    }
    std::string Text(size_t& at, size_t end) const {
        const uint32_t length = U32(at, end);
        // Checked first because length - 1 below would wrap round for 0.
        if (length == 0) throw ETreeStreamError("tree stream: text without its terminating zero");
        Need(at, length, end);
        std::string text(Bytes_.substr(at, length - 1));
        at += length;
        return text;
    }

    // A node chunk starting at `at` (its header included), within `end`.
    std::unique_ptr<TSiteNode> Node(size_t& at, size_t end, int depth) const {
        if (depth > kMaxDepth) throw ETreeStreamError("tree stream: nodes nested too deep");
        if (U32(at, end) != kNodeChunk) throw ETreeStreamError("tree stream: node chunk expected");
        const size_t size = U32(at, end);
        Need(at, size, end);
        const size_t chunkEnd = at + size;
        auto node = std::make_unique<TSiteNode>();
        // Chunks are taken in whatever order they come. Child nodes are accepted directly in a
        // node chunk as well as inside its base chunk.
        while (at < chunkEnd) {
            const size_t start = at;
            const uint32_t type = U32(at, chunkEnd);
            if (type == kNodeChunk) {
                // Steps back to the chunk's type, since Node reads the header itself.
                at = start;
                AddChild(*node, Node(at, chunkEnd, depth + 1));
                continue;
            }
            const size_t length = U32(at, chunkEnd);
            Need(at, length, chunkEnd);
            const size_t inner = at + length;
            if (type == kBaseChunk) {
                if (length < kBaseBody) throw ETreeStreamError("tree stream: short base chunk");
                // A separate cursor reads the fields, so `at` can skip the whole fixed part,
                // including the bytes not read here.
                size_t body = at;
                U32(body, inner);  // child count: the chunks say how many there are
                U32(body, inner);  // node height
                node->SavedStates = static_cast<uint16_t>(U16(body, inner) & ~kTransientNodeStates);
                at += kBaseBody;
                while (at < inner) AddChild(*node, Node(at, inner, depth + 1));
            } else if (type == kUserDataChunk) {
                Record(*node, at, inner);
            }
            // Passes over chunks of an unknown type and bytes left after a record, so additions to
            // either do not stop the reading.
            at = inner;
        }
        return node;
    }

private:
    void Need(size_t at, size_t count, size_t end) const {
        // Compares with the space left instead of adding at + count, which could overflow. With
        // end 10 and at 8, a count of 4 exceeds the 2 left and throws; testing at > end first
        // keeps the subtraction from wrapping.
        if (end > Bytes_.size() || at > end || count > end - at) {
            throw ETreeStreamError("tree stream: data ends inside a chunk");
        }
    }
    static void AddChild(TSiteNode& parent, std::unique_ptr<TSiteNode> child) {
        // The plain pointer stays valid when the owning unique_ptr is moved, as the node itself
        // keeps its address.
        child->Parent = &parent;
        parent.Children.push_back(std::move(child));
    }
    // The fields must be read in the order NodeRecord writes them. `at` is a copy, so the caller
    // moves past the chunk itself.
    void Record(TSiteNode& node, size_t at, size_t end) const {
        node.Caption = Text(at, end);
        node.URL = Text(at, end);
        node.Normal = static_cast<int32_t>(U32(at, end));
        node.Selected = static_cast<int32_t>(U32(at, end));
        node.State = static_cast<int32_t>(U32(at, end));
    }

    std::string_view Bytes_;
};

}  // namespace

std::string NodeRecord(const TSiteNode& node) {
    std::string out;
    PutText(out, node.Caption);
    PutText(out, node.URL);
    // The casts keep the bit pattern, so -1 is stored as FF FF FF FF and read back as -1.
    Put32(out, static_cast<uint32_t>(node.Normal));
    Put32(out, static_cast<uint32_t>(node.Selected));
    Put32(out, static_cast<uint32_t>(node.State));
    return out;
}

// The root only holds the top-level nodes: its own caption, URL and states are not written.
std::string SaveTreeStream(const TSiteNode& root) {
    std::string out(kTreeStreamIdentifier, sizeof kTreeStreamIdentifier);
    Put32(out, static_cast<uint32_t>(root.Children.size()));
    for (const auto& child : root.Children) WriteNode(out, *child);
    return out;
}

// Same format with a count of 1, so LoadTreeStream returns the node and its subtree as a single
// root.
std::string SaveNodeStream(const TSiteNode& node) {
    std::string out(kTreeStreamIdentifier, sizeof kTreeStreamIdentifier);
    Put32(out, 1);
    WriteNode(out, node);
    return out;
}

std::vector<std::unique_ptr<TSiteNode>> LoadTreeStream(std::string_view bytes) {
    if (bytes.size() < sizeof kTreeStreamIdentifier ||
        std::memcmp(bytes.data(), kTreeStreamIdentifier, sizeof kTreeStreamIdentifier) != 0) {
        throw ETreeStreamError("tree stream: not a saved tree");
    }
    TReader reader(bytes);
    size_t at = sizeof kTreeStreamIdentifier;
    const uint32_t count = reader.U32(at, bytes.size());
    std::vector<std::unique_ptr<TSiteNode>> roots;
    // A count larger than the data holds ends in an exception from the reader, and bytes after the
    // last counted node are ignored. Parent is set for nested nodes only; whoever attaches these
    // roots has to set theirs.
    for (uint32_t i = 0; i < count; ++i) roots.push_back(reader.Node(at, bytes.size(), 0));
    return roots;
}

}  // namespace tessarine
