// The saved form of a site tree ("AllTree.dat", "ReadyTree.dat" in the
// project file): the tree view node stream, version 2, little-endian.
//
//   identifier   45 20 56 00 54 00 02 00 20 00 46 20
//   u32          number of top-level nodes that follow
//   node chunk   u32 type 1, u32 size of what follows, then
//     base chunk u32 type 2, u32 size, u32 child count, u32 node height,
//                u16 node states (bits 0216 hex cleared), u8 alignment,
//                u8 check state, u8 check type, u32 reserved 0, then each
//                child as a node chunk (inside the base chunk)
//     user data  u32 type 4, u32 size, the node record (left out when empty)
//   node record  u32 caption length + 1, caption bytes and a zero byte,
//                u32 URL length + 1, URL bytes and a zero byte,
//                i32 normal, i32 selected, i32 state image index
//
// The reader also accepts child node chunks that follow the user data
// inside the node chunk, and skips chunks of other types. Anything that does
// not fit (a size past its container, a short record, nesting deeper than
// any URL could) throws ETreeStreamError, so a damaged stream never changes
// a tree.
//
// Plain functions, any thread (they only touch the nodes they are given).
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "shell/site_tree_model.h"

namespace tessarine {

class ETreeStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr char kTreeStreamIdentifier[12] = {0x45, 0x20, 0x56, 0x00, 0x54, 0x00,
                                                   0x02, 0x00, 0x20, 0x00, 0x46, 0x20};
// The node-state bits that are never saved.
inline constexpr uint16_t kTransientNodeStates = 0x0216;
// The height written for every node: the tree's row height.
inline constexpr uint32_t kSavedNodeHeight = 18;

// The stream of the children of `root` (a whole tree).
std::string SaveTreeStream(const TSiteNode& root);
// The stream of one node with everything below it (count 1).
std::string SaveNodeStream(const TSiteNode& node);
// The top-level nodes of a stream, with their children.
std::vector<std::unique_ptr<TSiteNode>> LoadTreeStream(std::string_view bytes);

// The node record alone (the user-data chunk's content).
std::string NodeRecord(const TSiteNode& node);

}  // namespace tessarine
