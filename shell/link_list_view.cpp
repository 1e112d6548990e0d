#include "shell/link_list_view.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace tessarine {

TLinkListView::TLinkListView(TLinkListModel& model, QWidget* parent) : QTreeView(parent), Model_(model) {
    setModel(&model);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    QHeaderView* head = header();
    head->setStretchLastSection(false);
    head->setSectionsClickable(true);
    head->setSortIndicatorShown(false);
    const auto& columns = LinkListColumns(model.Kind());
    for (size_t i = 0; i < columns.size(); ++i) setColumnWidth(static_cast<int>(i), columns[i].Width);
    connect(head, &QHeaderView::sectionClicked, this, &TLinkListView::ClickHeader);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &TLinkListView::SelectionChanged);
}

void TLinkListView::ClickHeader(int column) {
    const Qt::SortOrder order = Model_.SortColumn() == column && Model_.SortOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    Model_.SortBy(column, order);
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(column, order);
    viewport()->update();
}

std::vector<int> TLinkListView::SelectedPositions() const {
    std::vector<int> positions;
    for (const QModelIndex& row : selectionModel()->selectedRows()) positions.push_back(row.row());
    std::sort(positions.begin(), positions.end());
    return positions;
}

QByteArray TLinkListView::SaveLayout() const { return header()->saveState(); }

void TLinkListView::LoadLayout(const QByteArray& layout) {
    if (layout.isEmpty()) return;
    const QByteArray designed = header()->saveState();
    if (!header()->restoreState(layout) || header()->count() != Model_.columnCount()) {
        header()->restoreState(designed);
    }
    // The sort order is not part of a layout: the rows arrive unsorted.
    header()->setSortIndicatorShown(false);
}

void TLinkListView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton) emit ContextMenuAt(event->globalPosition().toPoint());
}

void TLinkListView::contextMenuEvent(QContextMenuEvent* event) {
    // The mouse opens the menu on release; the keyboard's menu key here.
    if (event->reason() == QContextMenuEvent::Keyboard) emit ContextMenuAt(event->globalPos());
}

void TLinkListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid() && event->button() == Qt::LeftButton) emit RowDoubleClicked(at.row());
}

void TLinkListView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        emit RowEntered(currentIndex().row());
        return;
    }
    QTreeView::keyPressEvent(event);
}

}  // namespace tessarine
