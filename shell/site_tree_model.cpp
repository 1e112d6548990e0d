/*
 * Keeps a tree of nodes and serves it to Qt's views as a one-column model under a hidden root.
 * Each node owns its children, held in the order of Before(), and a lookup by lower-case caption
 * beside them. Model indexes carry raw node pointers; rows are not stored but found again by
 * searching the sorted children. A node that gains its first child or loses its last one changes
 * its sort group, so AddChild() and RemoveNode() finish with Reorder() on the parent. Structural
 * changes run between Qt's begin and end calls, with rows worked out beforehand.
 */
#include "shell/site_tree_model.h"

#include <QFont>

#include <algorithm>

#include "foundation/ascii_text.h"
#include "shell/state_images.h"

namespace tessarine {

namespace {

// Characters of a query shown in a caption, the question mark included.
constexpr size_t kQueueShown = 20;

// The start URL image wins over the node's own images, selected or not.
QIcon NodeIcon(const TSiteNode& node, bool startURL) {
    if (startURL) return TreeImage(tiStartURL);
    if (node.Selected == node.Normal) return TreeImage(node.Normal);
    // The selected image shows while the row is selected.
    QIcon icon;
    for (const QSize size : {QSize(16, 16)}) {
        icon.addPixmap(TreeImage(node.Normal).pixmap(size), QIcon::Normal);
        icon.addPixmap(TreeImage(node.Selected).pixmap(size), QIcon::Selected);
    }
    return icon;
}

}  // namespace

TSiteTreeModel::TSiteTreeModel(QObject* parent) : QAbstractItemModel(parent), Root_(std::make_unique<TSiteNode>()) {}

TSiteTreeModel::~TSiteTreeModel() = default;

// Nodes that sort as folders come first, then captions by plain comparison, so "Zoo" precedes
// "apple" although lookups ignore case. Sequence differs for each node and settles equal captions,
// which lets a binary search hit one exact node.
bool TSiteTreeModel::Before(const TSiteNode& a, const TSiteNode& b) {
    if (a.SortsAsFolder != b.SortsAsFolder) return a.SortsAsFolder;
    const int order = a.Caption.compare(b.Caption);
    if (order != 0) return order < 0;
    return a.Sequence < b.Sequence;
}

// Binary search by the sort keys, so the node's SortsAsFolder must still match its place. Gives 0
// for a node without a parent and -1 for one its parent does not hold.
int TSiteTreeModel::RowOf(const TSiteNode& node) const {
    const TSiteNode* parent = node.Parent;
    if (parent == nullptr) return 0;
    const auto& children = parent->Children;
    const auto found = std::lower_bound(children.begin(), children.end(), &node,
                                        [](const std::unique_ptr<TSiteNode>& child, const TSiteNode* key) {
                                            return Before(*child, *key);
                                        });
    // lower_bound gives only the first child not sorting before the node; identity has to be
    // checked.
    if (found != children.end() && found->get() == &node) return static_cast<int>(found - children.begin());
    // Not where the order says: a caller changed a sort key behind our back.
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i].get() == &node) return static_cast<int>(i);
    }
    return -1;
}

int TSiteTreeModel::InsertPosition(const TSiteNode& parent, const TSiteNode& node) const {
    const auto& children = parent.Children;
    const auto at = std::lower_bound(
        children.begin(), children.end(), &node,
        [](const std::unique_ptr<TSiteNode>& child, const TSiteNode* key) { return Before(*child, *key); });
    return static_cast<int>(at - children.begin());
}

// try_emplace leaves an existing entry alone: if "Index" is there and "index" is added, the lookup
// still finds "Index", the older one.
void TSiteTreeModel::IndexChild(TSiteNode& parent, TSiteNode& child) {
    parent.Lookup.try_emplace(AsciiLowerCase(child.Caption), &child);
}

// Must run while the child is still in the parent's list, as its caption is read here. If the
// entry belongs to another sibling, there is nothing to undo.
void TSiteTreeModel::UnindexChild(TSiteNode& parent, const TSiteNode& child) {
    const std::string key = AsciiLowerCase(child.Caption);
    const auto found = parent.Lookup.find(key);
    if (found == parent.Lookup.end() || found->second != &child) return;
    parent.Lookup.erase(found);
    // Another sibling with the same caption (only a loaded tree has them)
    // takes the place; the oldest one, as a lookup in order would find.
    TSiteNode* next = nullptr;
    for (const auto& sibling : parent.Children) {
        if (sibling.get() == &child || AsciiLowerCase(sibling->Caption) != key) continue;
        if (next == nullptr || sibling->Sequence < next->Sequence) next = sibling.get();
    }
    if (next != nullptr) parent.Lookup.emplace(key, next);
}

// A null parent stands for the hidden root, matching NodeOf(), which gives null for an invalid
// index.
TSiteNode* TSiteTreeModel::FindChild(TSiteNode* parent, std::string_view caption) const {
    const TSiteNode& owner = parent != nullptr ? *parent : *Root_;
    const auto found = owner.Lookup.find(AsciiLowerCase(caption));
    return found != owner.Lookup.end() ? found->second : nullptr;
}

// The root gives the invalid index, which is how Qt denotes the parent of top-level rows.
QModelIndex TSiteTreeModel::IndexOf(const TSiteNode* node) const {
    if (node == nullptr || node == Root_.get() || node->Parent == nullptr) return {};
    const int row = RowOf(*node);
    if (row < 0) return {};
    return createIndex(row, 0, const_cast<TSiteNode*>(node));
}

// The pointer in an index is good only as long as the node lives; it is not checked here.
TSiteNode* TSiteTreeModel::NodeOf(const QModelIndex& index) {
    return index.isValid() ? static_cast<TSiteNode*>(index.internalPointer()) : nullptr;
}

// Brings a subtree built elsewhere into the model's order, filling in parents, sequence numbers,
// sort groups, lookups and the node count. Numbers are given before sorting, so they record the
// order in which the nodes came.
void TSiteTreeModel::Prepare(TSiteNode& node, TSiteNode* parent) {
    node.Parent = parent;
    node.Sequence = NextSequence_++;
    node.SortsAsFolder = !node.Children.empty();
    node.Lookup.clear();
    ++NodeCount_;
    for (auto& child : node.Children) {
        Prepare(*child, &node);
    }
    // Sorted only after the recursion, because Before() needs each child's SortsAsFolder and
    // Sequence.
    std::sort(node.Children.begin(), node.Children.end(),
              [](const std::unique_ptr<TSiteNode>& a, const std::unique_ptr<TSiteNode>& b) { return Before(*a, *b); });
    // The lookup finds the oldest of equal captions, as a walk in load order would.
    for (auto& child : node.Children) {
        // The children are in sorted order by now, so the oldest must be picked by Sequence; a new
        // slot starts as null.
        TSiteNode*& slot = node.Lookup[AsciiLowerCase(child->Caption)];
        if (slot == nullptr || child->Sequence < slot->Sequence) slot = child.get();
    }
}

TSiteNode* TSiteTreeModel::AddChild(TSiteNode* parent, std::string caption, int32_t normal, int32_t selected,
                                    int32_t state, std::string url) {
    TSiteNode& owner = parent != nullptr ? *parent : *Root_;
    auto node = std::make_unique<TSiteNode>();
    node->Caption = std::move(caption);
    node->Normal = normal;
    node->Selected = selected;
    node->State = state;
    node->URL = std::move(url);
    node->Parent = &owner;
    node->Sequence = NextSequence_++;
    TSiteNode* added = node.get();

    const int row = InsertPosition(owner, *added);
    // Views must hear of the row before the list changes; for the root the parent index is
    // invalid, meaning top level.
    beginInsertRows(IndexOf(&owner), row, row);
    owner.Children.insert(owner.Children.begin() + row, std::move(node));
    IndexChild(owner, *added);
    ++NodeCount_;
    endInsertRows();
    // A first child turns the owner into a folder, which may move it. This waits until
    // endInsertRows(), since Qt's change brackets must not nest. Further ancestors already had a
    // child and keep their group.
    if (&owner != Root_.get()) Reorder(owner);
    return added;
}

// Moves a node whose sort group no longer fits its children. Take folder "about" and files "a",
// "b", "c": when "b" gets a child it goes from row 2 to row 1, after "about". When it loses the
// child, it goes from row 1 back to row 2.
void TSiteTreeModel::Reorder(TSiteNode& node) {
    const bool folder = !node.Children.empty();
    if (node.SortsAsFolder == folder || node.Parent == nullptr) return;
    TSiteNode& parent = *node.Parent;
    const int from = RowOf(node);
    if (from < 0) return;
    // Where the node goes among the other siblings (still in their order),
    // found before anything moves, as the views must see the old rows.
    TSiteNode probe;
    probe.Caption = node.Caption;
    probe.Sequence = node.Sequence;
    probe.SortsAsFolder = folder;
    const auto& children = parent.Children;
    // The search runs over the siblings without the node itself, so its result is the row after
    // the node has been taken out.
    const int others = static_cast<int>(children.size()) - 1;
    int low = 0;
    int high = others;
    while (low < high) {
        const int mid = (low + high) / 2;
        // Steps over the node's own row: with from = 1, position 1 among the others is row 2 of
        // the list.
        const TSiteNode& sibling = *children[static_cast<size_t>(mid < from ? mid : mid + 1)];
        if (Before(sibling, probe)) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    const int to = low;
    // The place stays right, so only the flag changes and the views need no notice.
    if (to == from) {
        node.SortsAsFolder = folder;
        return;
    }
    const QModelIndex parentIndex = IndexOf(&parent);
    // Qt counts the destination in the rows before the move.
    beginMoveRows(parentIndex, from, from, parentIndex, to > from ? to + 1 : to);
    std::unique_ptr<TSiteNode> owned = std::move(parent.Children[static_cast<size_t>(from)]);
    parent.Children.erase(parent.Children.begin() + from);
    parent.Children.insert(parent.Children.begin() + to, std::move(owned));
    // Changed only after the move: until then the old flag fits the old row, so RowOf() finds the
    // node by its order if a view asks during beginMoveRows().
    node.SortsAsFolder = folder;
    endMoveRows();
}

void TSiteTreeModel::SetImages(TSiteNode& node, int32_t normal, int32_t selected) {
    if (node.Normal == normal && node.Selected == selected) return;
    node.Normal = normal;
    node.Selected = selected;
    const QModelIndex at = IndexOf(&node);
    // The tool tip is included because HintText() derives the status line from the normal image.
    emit dataChanged(at, at, {Qt::DecorationRole, Qt::ToolTipRole});
}

void TSiteTreeModel::SetURL(TSiteNode& node, std::string url) {
    if (node.URL == url) return;
    node.URL = std::move(url);
    const QModelIndex at = IndexOf(&node);
    // The URL also decides whether the node counts as a start URL, hence icon and font. It is no
    // sort key, so no row moves.
    emit dataChanged(at, at, {Qt::DecorationRole, Qt::ToolTipRole, Qt::FontRole, URLRole});
}

// Counts the node itself too: 1 for a leaf, 3 for a node with two leaves.
size_t TSiteTreeModel::CountBelow(const TSiteNode& node) const {
    size_t count = 1;
    for (const auto& child : node.Children) count += CountBelow(*child);
    return count;
}

// Destroys the node with everything below it, so pointers into that subtree are dead afterwards.
// The count and the lookup are therefore dealt with before the erase. The root is never removed.
void TSiteTreeModel::RemoveNode(TSiteNode& node) {
    if (&node == Root_.get() || node.Parent == nullptr) return;
    TSiteNode& parent = *node.Parent;
    const int row = RowOf(node);
    if (row < 0) return;
    const size_t removed = CountBelow(node);
    beginRemoveRows(IndexOf(&parent), row, row);
    UnindexChild(parent, node);
    parent.Children.erase(parent.Children.begin() + row);
    NodeCount_ -= removed;
    endRemoveRows();
    if (&parent != Root_.get()) Reorder(parent);
}

void TSiteTreeModel::Clear() { Replace({}); }

// Takes over the given trees and destroys the old one, which ends every node pointer and index
// handed out before. The reset tells the views to drop theirs. Sequence numbers simply run on.
void TSiteTreeModel::Replace(std::vector<std::unique_ptr<TSiteNode>> roots) {
    beginResetModel();
    Root_ = std::make_unique<TSiteNode>();
    NodeCount_ = 0;
    Root_->Children = std::move(roots);
    Prepare(*Root_, nullptr);
    --NodeCount_;  // the root itself is not a node of the tree
    endResetModel();
}

// Shortens a long query for display only; the caption keeps its full text for sorting and lookup.
// "page.php" with a 25-character query shows those 8 characters, 20 of the query and two dots. A
// query of exactly 20 stays whole.
std::string TSiteTreeModel::DisplayText(const std::string& caption) {
    const size_t query = caption.find('?');
    if (query == std::string::npos || caption.size() - query <= kQueueShown) return caption;
    return caption.substr(0, query) + caption.substr(query, kQueueShown) + "..";
}

std::string TSiteTreeModel::HintText(const TSiteNode& node) {
    static constexpr const char* kStates[] = {"Status : Ready", "Status : Downloading ..", "Status : Queued",
                                              "Status : Failed", "Status : Ignored"};
    // Only images 0 to 4 have a status text; the check also keeps the array index in range.
    if (node.Normal >= 0 && node.Normal <= 4) return node.URL + "\n" + kStates[node.Normal];
    return node.URL;
}

QModelIndex TSiteTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    const TSiteNode* owner = parent.isValid() ? NodeOf(parent) : Root_.get();
    if (owner == nullptr || row >= owner->ChildCount()) return {};
    return createIndex(row, 0, owner->Children[static_cast<size_t>(row)].get());
}

// A top-level node reports the invalid index, so the hidden root never reaches a view.
QModelIndex TSiteTreeModel::parent(const QModelIndex& child) const {
    const TSiteNode* node = NodeOf(child);
    if (node == nullptr || node->Parent == nullptr || node->Parent == Root_.get()) return {};
    return IndexOf(node->Parent);
}

int TSiteTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children. The invalid index has column -1 and passes, giving the top-level
    // count.
    if (parent.column() > 0) return 0;
    const TSiteNode* owner = parent.isValid() ? NodeOf(parent) : Root_.get();
    return owner != nullptr ? owner->ChildCount() : 0;
}

int TSiteTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool TSiteTreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant TSiteTreeModel::data(const QModelIndex& index, int role) const {
    const TSiteNode* node = NodeOf(index);
    if (node == nullptr) return {};
    switch (role) {
        case Qt::DisplayRole: return QString::fromStdString(DisplayText(node->Caption));
        case Qt::ToolTipRole: {
            const std::string hint = HintText(*node);
            // An invalid value rather than an empty string means that there is no tool tip.
            return hint.empty() ? QVariant() : QVariant(QString::fromStdString(hint));
        }
        case Qt::DecorationRole: {
            // The callback may be unset, so it is tested before the call; without it no node is a
            // start URL. It is asked anew each time, nothing is cached.
            const bool start = !node->URL.empty() && IsStartURL && IsStartURL(node->URL);
            return NodeIcon(*node, start);
        }
        case Qt::FontRole: {
            if (!BoldStartURLs || node->URL.empty() || !IsStartURL || !IsStartURL(node->URL)) return {};
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        // Hands out the node as an untyped pointer; the model still owns it.
        case NodeRole: return QVariant::fromValue(static_cast<void*>(const_cast<TSiteNode*>(node)));
        case URLRole: return QString::fromStdString(node->URL);
        default: return {};
    }
}

Qt::ItemFlags TSiteTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace tessarine
