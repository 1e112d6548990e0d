/*
 * Converts a bookmark tree to and from a stream of nested chunks, each with a type, a size and a
 * body. Writing recurses through the nodes and fills in a chunk's size once its body is complete.
 * Reading gives each chunk body its own bounds-checked reader, so a wrong size inside one chunk
 * cannot reach beyond it; damage surfaces as EBookmarkStreamError. The archive methods put this
 * stream into a project entry and reset the changed flag.
 */
#include "export/bookmark_tree.h"
#include "foundation/log_sink.h"

#include <cstdint>
#include <cstring>

namespace tessarine {
namespace {

constexpr unsigned char kIdentifier[12] = {0x45, 0x20, 0x56, 0x00, 0x54, 0x00, 0x02, 0x00, 0x20, 0x00, 0x46, 0x20};
constexpr uint32_t kNodeChunk = 1;
constexpr uint32_t kBaseChunk = 2;
constexpr uint32_t kUserDataChunk = 4;
// child count, node height, states, alignment, check state, check type, reserved
constexpr size_t kBaseFields = 4 + 4 + 2 + 1 + 1 + 1 + 4;
constexpr uint32_t kNodeHeight = 18;
// Deeper trees are refused: the reader recurses once per level.
constexpr int kMaxDepth = 512;

// Lowest byte first whatever the machine's byte order: 18 becomes 12 00 00 00 in hexadecimal.
void PutU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Appends a chunk header whose size is filled in by EndChunk.
size_t BeginChunk(std::string& out, uint32_t type) {
    PutU32(out, type);
    PutU32(out, 0);
    return out.size();
}

// `start` is the value BeginChunk returned, the first byte of the body, so the size field is the
// four bytes just before it. Chunks opened later must be closed first, or the outer size would
// miss part of them.
void EndChunk(std::string& out, size_t start) {
    const auto size = static_cast<uint32_t>(out.size() - start);
    for (int i = 0; i < 4; ++i) out[start - 4 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
}

// The stored length counts the closing NUL: "ab" is written as length 3 and three bytes, an empty
// text as length 1 and one NUL.
void PutText(std::string& out, const std::string& text) {
    PutU32(out, static_cast<uint32_t>(text.size() + 1));
    out += text;
    out += '\0';
}

void WriteNode(std::string& out, const TOvelBookmarkNode& node) {
    const size_t nodeStart = BeginChunk(out, kNodeChunk);
    const size_t baseStart = BeginChunk(out, kBaseChunk);
    PutU32(out, static_cast<uint32_t>(node.Children.size()));
    PutU32(out, kNodeHeight);
    out.append(2 + 1 + 1 + 1, '\0');  // states, alignment, check state, check type
    PutU32(out, 0);                   // reserved
    // The children go inside the base chunk, so its size covers the whole subtree.
    for (const TOvelBookmarkNode& child : node.Children) WriteNode(out, child);
    EndChunk(out, baseStart);
    const size_t dataStart = BeginChunk(out, kUserDataChunk);
    out += node.Folder ? '\1' : '\0';
    PutText(out, node.Caption);
    PutText(out, node.URL);
    EndChunk(out, dataStart);
    EndChunk(out, nodeStart);
}

// Bounds-checked reading of a byte range.
class TReader {
public:
    explicit TReader(std::string_view bytes) : Bytes_(bytes) {}

    bool AtEnd() const { return At_ >= Bytes_.size(); }
    // Cannot wrap around, because At_ grows only in Take, after the check that the bytes are
    // there.
    size_t Left() const { return Bytes_.size() - At_; }
    uint32_t U32() {
        const std::string_view raw = Take(4);
        uint32_t value = 0;
        // Starts with the last byte, which is the highest, and shifts the others in below it.
        for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(raw[static_cast<size_t>(i)]);
        return value;
    }
    uint8_t U8() { return static_cast<uint8_t>(Take(1)[0]); }
    std::string_view Take(size_t count) {
        // Comparing with what is left, rather than adding count to At_, cannot overflow for a huge
        // size from a damaged stream.
        if (count > Left()) throw EBookmarkStreamError("the saved bookmarks end too early");
        const std::string_view part = Bytes_.substr(At_, count);
        At_ += count;
        return part;
    }
    // A text written as its length + 1 and its bytes with a closing NUL.
    std::string Text() {
        const uint32_t length = U32();
        if (length == 0) throw EBookmarkStreamError("a saved bookmark has a text without its end");
        const std::string_view raw = Take(length);
        // The text ends at its first NUL. If there is none, all bytes taken are kept, so a missing
        // terminator is tolerated.
        const size_t nul = raw.find('\0');
        return std::string(raw.substr(0, nul == std::string_view::npos ? raw.size() : nul));
    }

private:
    std::string_view Bytes_;
    size_t At_ = 0;
};

// Declared ahead because ReadNode and ReadChildren call each other.
TOvelBookmarkNode ReadNode(std::string_view chunk, int depth);

// The children found in `reader` up to its end: node chunks, other chunks skipped.
void ReadChildren(TReader& reader, std::vector<TOvelBookmarkNode>& children, int depth) {
    while (!reader.AtEnd()) {
        const uint32_t type = reader.U32();
        const uint32_t size = reader.U32();
        const std::string_view body = reader.Take(size);
        if (type == kNodeChunk) children.push_back(ReadNode(body, depth + 1));
    }
}

TOvelBookmarkNode ReadNode(std::string_view chunk, int depth) {
    // Top-level nodes have depth 1, since ReadChildren starts from 0 and adds one. Depth 512 is
    // still read and 513 is refused before it uses more stack.
    if (depth > kMaxDepth) throw EBookmarkStreamError("the saved bookmarks nest too deeply");
    TOvelBookmarkNode node;
    TReader reader(chunk);
    while (!reader.AtEnd()) {
        const uint32_t type = reader.U32();
        const uint32_t size = reader.U32();
        const std::string_view body = reader.Take(size);
        if (type == kBaseChunk) {
            TReader base(body);
            // Steps over the 17 bytes of fixed fields, the child count among them; the children
            // are read until the chunk ends instead.
            base.Take(kBaseFields);
            ReadChildren(base, node.Children, depth);
        } else if (type == kNodeChunk) {
            node.Children.push_back(ReadNode(body, depth + 1));
        } else if (type == kUserDataChunk && !body.empty()) {
            TReader data(body);
            // The order must match WriteNode: flag byte, caption, URL. An empty user-data chunk is
            // passed over, leaving the node's defaults.
            node.Folder = data.U8() != 0;
            node.Caption = data.Text();
            node.URL = data.Text();
        }
    }
    return node;
}

}  // namespace

TOvelBookmarkNode TOvelBookmarkNode::MakeFolder(std::string caption, std::vector<TOvelBookmarkNode> children) {
    TOvelBookmarkNode node;
    node.Caption = std::move(caption);
    node.Folder = true;
    node.Children = std::move(children);
    return node;
}

TOvelBookmarkNode TOvelBookmarkNode::MakeBookmark(std::string caption, std::string url) {
    TOvelBookmarkNode node;
    node.Caption = std::move(caption);
    node.URL = std::move(url);
    return node;
}

std::string TOvelBookmarkTree::SaveToStream() const {
    std::string out(reinterpret_cast<const char*>(kIdentifier), sizeof kIdentifier);
    PutU32(out, static_cast<uint32_t>(Nodes_.size()));
    for (const TOvelBookmarkNode& node : Nodes_) WriteNode(out, node);
    return out;
}

void TOvelBookmarkTree::LoadFromStream(std::string_view bytes) {
    TReader reader(bytes);
    // Fewer than 12 bytes make Take throw before anything is compared.
    if (std::memcmp(reader.Take(sizeof kIdentifier).data(), kIdentifier, sizeof kIdentifier) != 0) {
        throw EBookmarkStreamError("not a saved bookmarks tree");
    }
    reader.U32();  // the top-level count; the chunks themselves say how many follow
    // Built apart and moved in at the end, so an exception on the way leaves Nodes_ untouched.
    std::vector<TOvelBookmarkNode> nodes;
    ReadChildren(reader, nodes, 0);
    Nodes_ = std::move(nodes);
}

void TOvelBookmarkTree::SaveToArchive(IDownloadArchiveWriter& archive, std::string_view entry) {
    archive.Remove(entry);
    archive.Put(entry, SaveToStream());
    // Reached only if the archive calls did not throw; after a failed save the tree still counts
    // as changed.
    Changed_ = false;
}

void TOvelBookmarkTree::LoadFromArchive(IDownloadArchiveReader& archive, std::string_view entry) {
    try {
        if (std::optional<std::string> bytes = archive.Read(entry)) LoadFromStream(*bytes);
    } catch (const std::exception&) {
        LogCaught("export: reading bookmarks");
        // LoadFromStream would have kept the old nodes, which belong to whatever was loaded
        // before, so they are cleared here.
        Nodes_.clear();
    }
    Changed_ = false;
}

}  // namespace tessarine
