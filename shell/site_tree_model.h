// TSiteTreeModel: the site tree of a project window (servers, folders,
// files) as a Qt item model, filled by a TOvelTreeUpdater and shown by a
// tree view. Each node carries the five fields of a saved tree node: its
// caption, its normal, selected and state image indexes and the URL it
// stands for (empty for a pure folder or server node).
//
// Order: the children of a node are always kept sorted, nodes with children
// before leaves, then by caption (byte order, so case-sensitive). A node
// that gets its first child moves up among the folders. Children are found
// by caption without regard to case through a per-node table, so a lookup
// costs the same with ten or a hundred thousand siblings.
//
// Ownership: the model owns its nodes; node pointers stay valid until the
// node is removed or the model is cleared or replaced.
// Threads: GUI thread only.
#pragma once

#include <QAbstractItemModel>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessarine {

struct TSiteNode {
    std::string Caption;
    int32_t Normal = 0;
    int32_t Selected = 0;
    int32_t State = 0;
    std::string URL;

    // The node-state bits and height of a saved tree, kept for the next save.
    uint16_t SavedStates = 0;

    TSiteNode* Parent = nullptr;
    std::vector<std::unique_ptr<TSiteNode>> Children;

    int ChildCount() const { return static_cast<int>(Children.size()); }

private:
    friend class TSiteTreeModel;
    // The place among the siblings: folders first, then caption, then age.
    bool SortsAsFolder = false;
    uint64_t Sequence = 0;
    // Lower-cased caption -> first child with it.
    std::unordered_map<std::string, TSiteNode*> Lookup;
};

class TSiteTreeModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    // Roles beyond the standard ones.
    enum TRole { NodeRole = Qt::UserRole + 1, URLRole };

    explicit TSiteTreeModel(QObject* parent = nullptr);
    ~TSiteTreeModel() override;

    // ---- the tree
    // The invisible root; its children are the top-level (server) nodes.
    TSiteNode& Root() { return *Root_; }
    const TSiteNode& Root() const { return *Root_; }
    size_t NodeCount() const { return NodeCount_; }
    // The first child of `parent` (null: the top level) whose caption equals
    // `caption` without regard to case, or null.
    TSiteNode* FindChild(TSiteNode* parent, std::string_view caption) const;
    // Appends a child in its sorted place and returns it.
    TSiteNode* AddChild(TSiteNode* parent, std::string caption, int32_t normal, int32_t selected, int32_t state,
                        std::string url);
    void SetImages(TSiteNode& node, int32_t normal, int32_t selected);
    void SetURL(TSiteNode& node, std::string url);
    // Removes the node with everything below it.
    void RemoveNode(TSiteNode& node);
    void Clear();
    // Replaces every node by `roots` (a saved tree just read).
    void Replace(std::vector<std::unique_ptr<TSiteNode>> roots);

    QModelIndex IndexOf(const TSiteNode* node) const;
    static TSiteNode* NodeOf(const QModelIndex& index);

    // ---- presentation
    // Whether a URL is one of the project's start URLs (image 8, and bold
    // when BoldStartURLs is set).
    std::function<bool(const std::string& url)> IsStartURL;
    bool BoldStartURLs = false;
    // The node text: the caption, with a query part over 20 characters cut
    // to its first 20 and "..".
    static std::string DisplayText(const std::string& caption);
    // The URL, a line break and the state text of the normal image (URL
    // alone for other images).
    static std::string HintText(const TSiteNode& node);

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    static bool Before(const TSiteNode& a, const TSiteNode& b);
    // Position of `node` among its siblings.
    int RowOf(const TSiteNode& node) const;
    int InsertPosition(const TSiteNode& parent, const TSiteNode& node) const;
    // Moves `node` to where its folder flag puts it when that flag is stale.
    void Reorder(TSiteNode& node);
    static void IndexChild(TSiteNode& parent, TSiteNode& child);
    static void UnindexChild(TSiteNode& parent, const TSiteNode& child);
    size_t CountBelow(const TSiteNode& node) const;
    void Prepare(TSiteNode& node, TSiteNode* parent);

    std::unique_ptr<TSiteNode> Root_;
    size_t NodeCount_ = 0;
    uint64_t NextSequence_ = 1;
};

}  // namespace tessarine
