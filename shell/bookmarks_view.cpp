/*
 * Shows the bookmarks as a tree the user can edit and writes each edit back to the
 * TOvelBookmarkTree behind it. Reload builds the items from the stored nodes through NewItem.
 * Edits go the other way: they change the items first, then Store reads the whole tree back
 * through NodeOf and marks it changed. An item carries its caption as text and its URL and folder
 * flag in data roles. Hot_ points at the underlined item without owning it, so code that deletes
 * items must also reset it.
 */
#include "shell/bookmarks_view.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "shell/message_dialog.h"

namespace tessarine {
namespace {

// Folders before bookmarks; captions compared by their bytes.
class TBookmarkItem final : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // A folder "Zoo" sorts before a bookmark "apple" by kind. Between two bookmarks "Zoo" also
    // comes first, because the byte of Z is lower than that of a.
    bool operator<(const QTreeWidgetItem& other) const override {
        const bool folder = TOvelBookmarks::IsFolder(this);
        const bool otherFolder = TOvelBookmarks::IsFolder(&other);
        if (folder != otherFolder) return folder;
        return TOvelBookmarks::CaptionOf(this) < TOvelBookmarks::CaptionOf(&other);
    }
};

// Copies the item and everything below it by value, so the result outlives the item; DropNodes
// relies on this. Children are taken in their present order, so the sorted order is what Store
// saves.
TOvelBookmarkNode NodeOf(const QTreeWidgetItem* item) {
    TOvelBookmarkNode node = TOvelBookmarks::IsFolder(item)
                                 ? TOvelBookmarkNode::MakeFolder(TOvelBookmarks::CaptionOf(item))
                                 : TOvelBookmarkNode::MakeBookmark(TOvelBookmarks::CaptionOf(item),
                                                                   TOvelBookmarks::URLOf(item));
    for (int i = 0; i < item->childCount(); ++i) node.Children.push_back(NodeOf(item->child(i)));
    return node;
}

// Climbs the parent links, starting with the item itself, so an item counts as inside itself.
bool IsInside(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor) {
    for (const QTreeWidgetItem* up = item; up != nullptr; up = up->parent()) {
        if (up == ancestor) return true;
    }
    return false;
}

// The nodes of `nodes` that are not inside another of them.
QList<QTreeWidgetItem*> TopMost(const QList<QTreeWidgetItem*>& nodes) {
    QList<QTreeWidgetItem*> top;
    for (QTreeWidgetItem* item : nodes) {
        bool inside = false;
        // The test against itself is needed because IsInside is true for the same item. With
        // folder A, its child b and an unrelated c chosen, A and c remain. If b stayed in the
        // list, deleting A would free it and DeleteSelected would then delete it a second time.
        for (QTreeWidgetItem* other : nodes) inside = inside || (other != item && IsInside(item, other));
        if (!inside) top.push_back(item);
    }
    return top;
}

// Hands the Ok button out through `ok` so that the dialog can enable and disable it; the dialog is
// the parent of the box and so owns it.
QDialogButtonBox* OkCancel(QDialog& dialog, QPushButton*& ok) {
    auto* buttons = new QDialogButtonBox(&dialog);
    ok = buttons->addButton(QStringLiteral("&Ok"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

}  // namespace

// ---------------------------------------------------------------- the dialogs

TAddBookmarkForm::TAddBookmarkForm(TOvelBookmarks& bookmarks, bool folderMode, const std::string& name,
                                   const std::string& url, QWidget* parent)
    : QDialog(parent), Bookmarks_(bookmarks), Name_(new QLineEdit(this)), Folders_(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("TAddBookmarkForm"));
    const QString heading = folderMode ? QStringLiteral("Create Folder") : QStringLiteral("Add Bookmark");
    setWindowTitle(heading);
    auto* title = new QLabel(heading, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    Name_->setObjectName(QStringLiteral("bookmarkName"));
    Name_->setText(QString::fromStdString(name));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name :"), Name_);
    // The address is only shown: AddBookmark takes the URL from its own argument, not from this
    // field.
    if (!folderMode) {
        auto* address = new QLineEdit(QString::fromStdString(url), this);
        address->setReadOnly(true);
        form->addRow(QStringLiteral("URL :"), address);
    }
    Folders_->setHeaderHidden(true);
    Folders_->setObjectName(QStringLiteral("bookmarkFolders"));
    auto* newFolder = new QPushButton(QStringLiteral("New Folder.."), this);
    // AddFolder opens this same form in folder mode, so hiding the button there stops the forms
    // from nesting further.
    newFolder->setVisible(!folderMode);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Create in :"), this));
    layout->addWidget(Folders_, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(newFolder);
    row->addStretch(1);
    row->addWidget(OkCancel(*this, Ok_));
    layout->addLayout(row);
    resize(420, 380);
    FillFolders();
    connect(Name_, &QLineEdit::textChanged, this, &TAddBookmarkForm::UpdateOk);
    connect(Folders_, &QTreeWidget::itemSelectionChanged, this, &TAddBookmarkForm::UpdateOk);
    connect(newFolder, &QPushButton::clicked, this, [this]() {
        // AddFolder changes the real tree and stores it at once, so the new folder stays even if
        // this dialog is then cancelled. The refill makes it appear in the list and moves the
        // selection back to the root row.
        if (Bookmarks_.AddFolder()) FillFolders();
    });
    // FillFolders made its selection before the signals were connected, so the first state of Ok
    // is set by hand.
    UpdateOk();
}

// Mirrors the folders of the real tree, without the bookmarks, under an added root row that stands
// for the top level. The recursion starts with a null `from`, which means the top-level items.
void TAddBookmarkForm::FillFolders() {
    Folders_->clear();
    auto* root = new QTreeWidgetItem(Folders_, {QStringLiteral("Bookmarks")});
    root->setIcon(0, QApplication::style()->standardIcon(QStyle::SP_DirIcon));
    const std::function<void(QTreeWidgetItem*, QTreeWidgetItem*)> add = [&](QTreeWidgetItem* from,
                                                                             QTreeWidgetItem* to) {
        const int count = from != nullptr ? from->childCount() : Bookmarks_.topLevelItemCount();
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem* node = from != nullptr ? from->child(i) : Bookmarks_.topLevelItem(i);
            if (!TOvelBookmarks::IsFolder(node)) continue;
            auto* folder = new QTreeWidgetItem(to, {node->text(0)});
            folder->setIcon(0, QApplication::style()->standardIcon(QStyle::SP_DirIcon));
            // Links the row to the real item without owning it. The items of the tree must
            // therefore not be deleted or reloaded while this dialog is open.
            folder->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(node)));
            add(node, folder);
        }
    };
    add(nullptr, root);
    Folders_->expandAll();
    root->setSelected(true);
    Folders_->setCurrentItem(root);
}

std::string TAddBookmarkForm::Name() const { return Name_->text().toStdString(); }

// The root row carries no pointer, so it gives null just as an empty selection does. UpdateOk
// keeps Ok disabled without a selection, so after an accepted dialog null means the top level,
// which is also how NewItem reads it.
QTreeWidgetItem* TAddBookmarkForm::ChosenFolder() const {
    const QList<QTreeWidgetItem*> selected = Folders_->selectedItems();
    if (selected.isEmpty()) return nullptr;
    return static_cast<QTreeWidgetItem*>(selected.front()->data(0, Qt::UserRole).value<void*>());
}

void TAddBookmarkForm::UpdateOk() {
    Ok_->setEnabled(!Folders_->selectedItems().isEmpty() && !Name_->text().isEmpty());
}

TRenameBookmarkDialog::TRenameBookmarkDialog(const std::string& caption, bool folder, QWidget* parent)
    : QDialog(parent), Name_(new QLineEdit(QString::fromStdString(caption), this)) {
    setObjectName(QStringLiteral("TRenameBookmarkDialog"));
    setWindowTitle(QStringLiteral("Rename"));
    auto* heading = new QLabel(
        QString::fromStdString("Rename \"" + caption + "\" " + (folder ? "Category" : "Bookmark")), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* current = new QLineEdit(QString::fromStdString(caption), this);
    current->setReadOnly(true);
    Name_->setObjectName(QStringLiteral("newName"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Current Name :"), current);
    form->addRow(QStringLiteral("New Name"), Name_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(form);
    layout->addWidget(OkCancel(*this, Ok_));
    // Trimming serves the check only: three spaces disable Ok, while " News " is accepted and
    // NewName returns it with its spaces. The check runs on edits, so Ok starts enabled with the
    // old caption in place.
    connect(Name_, &QLineEdit::textChanged, this,
            [this](const QString& text) { Ok_->setEnabled(!text.trimmed().isEmpty()); });
    resize(380, sizeHint().height());
}

std::string TRenameBookmarkDialog::NewName() const { return Name_->text().toStdString(); }

// ---------------------------------------------------------------- the tree

TOvelBookmarks::TOvelBookmarks(TOvelBookmarkTree& tree, QWidget* parent) : QTreeWidget(parent), Tree_(tree) {
    setObjectName(QStringLiteral("bookmarks"));
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    // Without tracking, move events come only while a button is held, and mouseMoveEvent could not
    // underline the item under the pointer.
    setMouseTracking(true);
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
    setTextElideMode(Qt::ElideRight);
    // The context menu is made of the actions added to this widget.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    Reload();
}

bool TOvelBookmarks::IsFolder(const QTreeWidgetItem* item) { return item->data(0, brFolder).toBool(); }
std::string TOvelBookmarks::CaptionOf(const QTreeWidgetItem* item) { return item->text(0).toStdString(); }
std::string TOvelBookmarks::URLOf(const QTreeWidgetItem* item) { return item->data(0, brURL).toString().toStdString(); }

// Builds the item and, by recursion, its whole subtree. A null parent puts it at the top level;
// the constructor already inserts it, so callers need not add the result.
QTreeWidgetItem* TOvelBookmarks::NewItem(const TOvelBookmarkNode& node, QTreeWidgetItem* parent) {
    auto* item = parent != nullptr ? new TBookmarkItem(parent) : new TBookmarkItem(this);
    item->setText(0, QString::fromStdString(node.Caption));
    item->setData(0, brURL, QString::fromStdString(node.URL));
    item->setData(0, brFolder, node.Folder);
    item->setIcon(0, QApplication::style()->standardIcon(node.Folder ? QStyle::SP_DirIcon : QStyle::SP_FileLinkIcon));
    if (!node.Folder) item->setToolTip(0, QString::fromStdString(node.URL));
    // Only folders accept drops. The editable flag is left out, so captions change through the
    // rename dialog and not in place.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (node.Folder) flags |= Qt::ItemIsDropEnabled;
    item->setFlags(flags);
    for (const TOvelBookmarkNode& child : node.Children) NewItem(child, item);
    return item;
}

void TOvelBookmarks::Reload() {
    // Remembered and put back at the end, so that showing the bookmarks does not count as an edit.
    const bool changed = Tree_.Changed();
    clear();
    // The item it pointed to was freed by clear().
    Hot_ = nullptr;
    for (const TOvelBookmarkNode& node : Tree_.Nodes()) NewItem(node, nullptr);
    sortItems(0, Qt::AscendingOrder);
    expandAll();
    Tree_.SetChanged(changed);
}

// Replaces all the stored nodes instead of patching them, so it must run after the items have
// their final state.
void TOvelBookmarks::Store() {
    std::vector<TOvelBookmarkNode> nodes;
    for (int i = 0; i < topLevelItemCount(); ++i) nodes.push_back(NodeOf(topLevelItem(i)));
    Tree_.Nodes() = std::move(nodes);
    Tree_.SetChanged(true);
}

void TOvelBookmarks::AddBookmark(const std::string& name, const std::string& url) {
    TAddBookmarkForm dialog(*this, false, name, url, this);
    if (dialog.exec() == QDialog::Accepted) {
        QTreeWidgetItem* item = NewItem(TOvelBookmarkNode::MakeBookmark(dialog.Name(), url), dialog.ChosenFolder());
        if (item->parent() != nullptr) item->parent()->setExpanded(true);
    }
    // Asked is changed, whatever the answer.
    Store();
}

// Returns true only when a folder was made, which tells TAddBookmarkForm to refill its list.
bool TOvelBookmarks::AddFolder() {
    TAddBookmarkForm dialog(*this, true, "New Folder", "", this);
    if (dialog.exec() != QDialog::Accepted) return false;
    QTreeWidgetItem* item = NewItem(TOvelBookmarkNode::MakeFolder(dialog.Name()), dialog.ChosenFolder());
    if (item->parent() != nullptr) item->parent()->setExpanded(true);
    Store();
    return true;
}

void TOvelBookmarks::DeleteSelected() {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) return;
    std::string question;
    std::string heading = "Delete Bookmark";
    if (selected.size() == 1) {
        const bool folder = IsFolder(selected.front());
        question = "Are you sure you want to remove \"" + CaptionOf(selected.front()) + "\" " +
                   (folder ? "folder" : "bookmark") + " ?";
        if (folder) heading = "Delete Category";
    } else {
        question = "Are you sure you want to remove these " + std::to_string(selected.size()) + " items ?";
    }
    // Any answer but Yes, including a closed box, leaves the tree as it is.
    if (ShowMessageBox(question, mtConfirmation, {mbYes, mbNo}, heading) != mrYes) return;
    // Children of a deleted folder go with it.
    for (QTreeWidgetItem* item : TopMost(selected)) delete item;
    Hot_ = nullptr;
    Store();
}

// With several items selected only the first in the list is renamed.
void TOvelBookmarks::RenameSelected() {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) return;
    QTreeWidgetItem* item = selected.front();
    TRenameBookmarkDialog dialog(CaptionOf(item), IsFolder(item), this);
    if (dialog.exec() != QDialog::Accepted) return;
    item->setText(0, QString::fromStdString(dialog.NewName()));
    // A new caption can only upset the order among siblings, so sorting the parent's children is
    // enough; a top-level item has no parent and needs the tree's own sort.
    if (item->parent() != nullptr) {
        item->parent()->sortChildren(0, Qt::AscendingOrder);
    } else {
        sortItems(0, Qt::AscendingOrder);
    }
    Store();
}

// Moves or copies the chosen nodes in two passes: the first only checks, the second changes the
// tree. A refused drop therefore leaves all nodes where they were, even if just one of them was
// unfit.
void TOvelBookmarks::DropNodes(const QList<QTreeWidgetItem*>& chosen, QTreeWidgetItem* target,
                               TDropPlace where, bool copy) {
    const QList<QTreeWidgetItem*> nodes = TopMost(chosen);
    if (target == nullptr || nodes.isEmpty()) return;
    if (where == dpNowhere || (where == dpOn && !IsFolder(target))) return;
    // Above and below both mean "beside the target"; the sort decides the final place. The target
    // may be one of the moved nodes and be deleted further down, so only `parent` is used from
    // here on.
    QTreeWidgetItem* parent = where == dpOn ? target : target->parent();
    // Dropping folder A on its own subfolder B gives B as the parent, which is inside A: deleting
    // A would free B before the new item could go into it. Copies are refused as well.
    for (QTreeWidgetItem* node : nodes) {
        // A folder cannot go into itself.
        if (parent != nullptr && IsInside(parent, node)) return;
    }
    for (QTreeWidgetItem* node : nodes) {
        // The copy has to be taken before the delete. A moved node comes back as a new item, so
        // older pointers to it are no longer valid.
        const TOvelBookmarkNode data = NodeOf(node);
        if (!copy) delete node;
        NewItem(data, parent);
    }
    if (parent != nullptr) {
        parent->setExpanded(true);
        parent->sortChildren(0, Qt::AscendingOrder);
    } else {
        sortItems(0, Qt::AscendingOrder);
    }
    Hot_ = nullptr;
    Store();
}

void TOvelBookmarks::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags of this tree.
    if (event->source() != this) {
        event->ignore();
        return;
    }
    QTreeWidget::dragEnterEvent(event);
}

// Does the whole drop itself through DropNodes and does not call the base class, which would move
// the rows on its own.
void TOvelBookmarks::dropEvent(QDropEvent* event) {
    if (event->source() != this) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    QTreeWidgetItem* target = itemAt(point);
    TDropPlace where = dpNowhere;
    if (target != nullptr) {
        const QRect rect = visualItemRect(target);
        // A quarter of the row at each edge means above or below. For a row 20 pixels high with
        // its top at 100 the margin is 5: y up to 104 is above, 105 to 114 is on, and from 115 it
        // is below. Low rows keep at least 2 pixels.
        const int margin = std::max(2, rect.height() / 4);
        where = point.y() < rect.top() + margin      ? dpAbove
                : point.y() > rect.bottom() - margin ? dpBelow
                                                      : dpOn;
    }
    // Only Ctrl alone copies; Ctrl with Shift is a move.
    const bool copy = event->modifiers() == Qt::ControlModifier;
    DropNodes(selectedItems(), target, where, copy);
    // DropNodes has already removed the originals. Reporting a move would make the view delete the
    // selected rows again once the drag ends.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

// Narrows the row to its caption, so the icon and the empty space to the right do not count. For a
// row starting at 20 with 16-pixel icons the text begins at 40; a caption 50 pixels wide then
// takes hits from 40 to 93.
QTreeWidgetItem* TOvelBookmarks::TextHit(const QPoint& point) const {
    QTreeWidgetItem* item = itemAt(point);
    if (item == nullptr) return nullptr;
    QRect rect = visualItemRect(item);
    const int iconWidth = iconSize().width() > 0 ? iconSize().width() : 16;
    const int textLeft = rect.left() + iconWidth + 4;
    rect.setLeft(textLeft);
    rect.setWidth(std::min(rect.width(), fontMetrics().horizontalAdvance(item->text(0)) + 4));
    return rect.contains(point) ? item : nullptr;
}

void TOvelBookmarks::mouseMoveEvent(QMouseEvent* event) {
    QTreeWidget::mouseMoveEvent(event);
    QTreeWidgetItem* hot = TextHit(event->position().toPoint());
    // Leaves early while the pointer stays on the same caption, so fonts and cursor change only on
    // crossing a border.
    if (hot == Hot_) return;
    // Reads through the old pointer, which is why each place that frees items sets Hot_ to null.
    if (Hot_ != nullptr) {
        QFont font = Hot_->font(0);
        font.setUnderline(false);
        Hot_->setFont(0, font);
    }
    Hot_ = hot;
    if (Hot_ != nullptr) {
        QFont font = Hot_->font(0);
        font.setUnderline(true);
        Hot_->setFont(0, font);
    }
    viewport()->setCursor(Hot_ != nullptr ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TOvelBookmarks::mouseReleaseEvent(QMouseEvent* event) {
    QTreeWidget::mouseReleaseEvent(event);
    // Ctrl and Shift clicks extend the selection and must not open a page. The base class runs
    // first so that it can finish its own handling before OnNavigate is called.
    if (event->button() != Qt::LeftButton || event->modifiers() != Qt::NoModifier) return;
    QTreeWidgetItem* item = TextHit(event->position().toPoint());
    if (item != nullptr && !IsFolder(item) && OnNavigate) OnNavigate(URLOf(item));
}

}  // namespace tessarine
