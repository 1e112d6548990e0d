/*
 * Shows a saved site tree and lets OK through only for a page the engine can find. LoadTree parses
 * the stream into nodes, and AddNodes sorts them and copies them into tree items that carry their
 * URL in kURLRole. Each selection change then runs SelectionChanged, which takes the URL from
 * URL() and looks it up in the engine to switch the OK button.
 */
#include "shell/default_page_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "engine/download.h"
#include "shell/dialog_buttons.h"
#include "shell/header_band.h"
#include "shell/state_images.h"
#include "shell/tree_stream.h"

namespace tessarine {
namespace {

// Folders (nodes with children) first, then the captions as byte strings.
bool SortsBefore(const std::unique_ptr<TSiteNode>& a, const std::unique_ptr<TSiteNode>& b) {
    const bool aFolder = !a->Children.empty();
    const bool bFolder = !b->Children.empty();
    if (aFolder != bFolder) return aFolder;
    // Bytes are compared, so upper case comes before lower case: "Zoo" precedes "apple".
    return a->Caption < b->Caption;
}

// Fills one level and calls itself for the children; a null `parent` means the top level. The
// caller's nodes are reordered in place, and equal captions keep their order from the stream.
void AddNodes(std::vector<std::unique_ptr<TSiteNode>>& nodes, QTreeWidgetItem* parent, QTreeWidget* tree,
              TOvelDownload& engine) {
    std::stable_sort(nodes.begin(), nodes.end(), SortsBefore);
    for (const std::unique_ptr<TSiteNode>& node : nodes) {
        auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, QString::fromStdString(node->Caption));
        item->setData(0, TDefaultPageForm::kURLRole, QString::fromStdString(node->URL));
        const bool start = !node->URL.empty() && engine.IsStartURL(node->URL);
        // A start URL shows its own icon in place of the node's, and bold text.
        item->setIcon(0, TreeImage(start ? tiStartURL : node->Normal));
        if (start) {
            QFont bold = item->font(0);
            bold.setBold(true);
            item->setFont(0, bold);
        }
        AddNodes(node->Children, item, tree, engine);
    }
}

}  // namespace

TDefaultPageForm::TDefaultPageForm(TOvelDownload& engine, QWidget* parent)
    : QDialog(parent), Engine_(engine), Tree_(new QTreeWidget(this)), Ok_(new QPushButton(QStringLiteral("&OK"), this)) {
    setObjectName(QStringLiteral("TDefaultPageForm"));
    setWindowTitle(QStringLiteral("Browse for link"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(new THeaderBand(QStringLiteral("Default page"),
                                      QStringLiteral("The page that will load when the file is opened."), this));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 8, 8, 0);
    body->addWidget(new QLabel(QStringLiteral("Choose default page :"), this));
    Tree_->setHeaderHidden(true);
    // Several nodes can be selected at once, but URL() is then empty and OK stays disabled.
    Tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    body->addWidget(Tree_, 1);
    layout->addLayout(body, 1);
    AddAcceptRow(*this, *layout, *Ok_);
    connect(Tree_, &QTreeWidget::itemSelectionChanged, this, &TDefaultPageForm::SelectionChanged);
    resize(420, 480);
}

void TDefaultPageForm::LoadTree(std::string_view stream) {
    Tree_->clear();
    std::vector<std::unique_ptr<TSiteNode>> nodes;
    try {
        nodes = LoadTreeStream(stream);
    } catch (const ETreeStreamError&) {
        // A damaged tree offers nothing to pick.
    }
    // After a failed load `nodes` is still empty, so this adds nothing.
    AddNodes(nodes, nullptr, Tree_, Engine_);
    Tree_->expandToDepth(0);
    // Called directly so that OK is right even when refilling the tree sent no selection signal.
    SelectionChanged();
}

std::string TDefaultPageForm::URL() const {
    const QList<QTreeWidgetItem*> selected = Tree_->selectedItems();
    return selected.size() == 1 ? selected.front()->data(0, kURLRole).toString().toStdString() : std::string();
}

void TDefaultPageForm::SelectionChanged() {
    const std::string url = URL();
    bool ready = false;
    // This runs as a slot, and Qt does not support exceptions passing through its signal delivery.
    try {
        ready = !url.empty() && Engine_.Ready().FindLink(0, url) >= 0;
    } catch (const std::exception&) {
        // A lookup that fails offers nothing to pick.
    }
    Ok_->setEnabled(ready);
}

}  // namespace tessarine
