/*
 * Shows a link list model as a flat table and keeps its column widths fitted while rows arrive and
 * the view changes size. FitColumns does the fitting: model changes reach it through a timer, a
 * resize calls it at once, and LoadLayout ends with it. UserSized_ holds which widths belong to
 * the user, and Fitting_ marks the time when the code itself moves the columns. Mouse and key
 * events become signals that carry a model row, so the owner decides what they do.
 */
#include "shell/link_list_view.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>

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
    UserSized_.assign(columns.size(), false);
    {
        const QScopedValueRollback fitting(Fitting_, true);
        for (size_t i = 0; i < columns.size(); ++i) setColumnWidth(static_cast<int>(i), columns[i].Width);
    }
    connect(head, &QHeaderView::sectionClicked, this, &TLinkListView::ClickHeader);
    // The header sends sectionResized for a width set by code as well as for a drag. Fitting_
    // tells them apart; without it the first fit would mark the columns as the user's and later
    // fits would leave them alone.
    connect(head, &QHeaderView::sectionResized, this, [this](int column, int, int) {
        if (!Fitting_ && column >= 0 && column < static_cast<int>(UserSized_.size())) UserSized_[column] = true;
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &TLinkListView::SelectionChanged);
    FitLater_.setSingleShot(true);
    FitLater_.setInterval(150);
    connect(&FitLater_, &QTimer::timeout, this, &TLinkListView::FitColumns);
    // A running timer is not restarted, so a steady stream of rows still gets a fit about every
    // 150 ms instead of putting it off until the stream ends.
    const auto later = [this]() {
        if (!FitLater_.isActive()) FitLater_.start();
    };
    connect(&model, &QAbstractItemModel::rowsInserted, this, later);
    connect(&model, &QAbstractItemModel::dataChanged, this, later);
    connect(&model, &QAbstractItemModel::modelReset, this, later);
}

bool TLinkListView::UserSized(int column) const {
    return column >= 0 && column < static_cast<int>(UserSized_.size()) && UserSized_[column];
}

// Columns from 1 up are sized first, because column 0 gets what they leave. In a view 800 wide, a
// column designed at 120 with content of 350 is held to max(120, 800 / 4) = 200. If the others use
// 500 in all, column 0 gets 300, or its designed width if that is larger.
void TLinkListView::FitColumns() {
    const QScopedValueRollback fitting(Fitting_, true);
    const auto& columns = LinkListColumns(Model_.Kind());
    const int count = static_cast<int>(columns.size());
    const int room = viewport()->width();
    int used = 0;
    for (int column = 1; column < count; ++column) {
        if (isColumnHidden(column)) continue;
        if (!UserSized(column)) {
            const int content = std::max(header()->sectionSizeHint(column), sizeHintForColumn(column));
            // A long parent page must not take the room of the URLs.
            const int limit = std::max(columns[column].Width, room / 4);
            setColumnWidth(column, std::min(content, limit));
        }
        used += columnWidth(column);
    }
    if (!UserSized(0)) setColumnWidth(0, std::max(columns[0].Width, room - used));
}

void TLinkListView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    FitColumns();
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
    // Qt promises no order for selectedRows, hence the sort.
    for (const QModelIndex& row : selectionModel()->selectedRows()) positions.push_back(row.row());
    std::sort(positions.begin(), positions.end());
    return positions;
}

// A saved layout is the header's state followed by this marker and one
// byte per column: 1 when the user sized it. A layout without them counts
// as sized by nobody.
namespace {
constexpr char kUserSizedMarker[] = "\0USERSIZED";
// The marker starts with a zero byte, so its length must come from sizeof, less the terminator: 10
// bytes.
constexpr qsizetype kUserSizedMarkerSize = sizeof kUserSizedMarker - 1;
}  // namespace

QByteArray TLinkListView::SaveLayout() const {
    QByteArray layout = header()->saveState();
    layout.append(kUserSizedMarker, kUserSizedMarkerSize);
    for (const bool sized : UserSized_) layout.append(sized ? '\1' : '\0');
    return layout;
}

void TLinkListView::LoadLayout(const QByteArray& layout) {
    if (layout.isEmpty()) return;
    const qsizetype columns = static_cast<qsizetype>(UserSized_.size());
    QByteArray state = layout;
    std::vector<bool> sized(UserSized_.size(), false);
    // The marker is looked for at a fixed distance from the end. With 5 columns, a layout of 215
    // bytes must have it at 200. If it is not there, the whole array is taken as header state.
    const qsizetype marker = layout.size() - columns - kUserSizedMarkerSize;
    if (marker >= 0 && layout.mid(marker, kUserSizedMarkerSize) == QByteArray(kUserSizedMarker, kUserSizedMarkerSize)) {
        state = layout.left(marker);
        for (qsizetype i = 0; i < columns; ++i) sized[static_cast<size_t>(i)] = layout[marker + kUserSizedMarkerSize + i] != 0;
    }
    // FitColumns sets Fitting_ again below; its rollback returns the flag to true, so it holds
    // until this method ends.
    const QScopedValueRollback fitting(Fitting_, true);
    // Kept so that a refused state, or one with another number of columns, can be undone.
    const QByteArray designed = header()->saveState();
    if (!header()->restoreState(state) || header()->count() != Model_.columnCount()) {
        header()->restoreState(designed);
    } else {
        UserSized_ = std::move(sized);
    }
    // The sort order is not part of a layout: the rows arrive unsorted.
    header()->setSortIndicatorShown(false);
    FitColumns();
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
    // Enter goes no further than this signal, and it reports the current row even when several are
    // selected.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        emit RowEntered(currentIndex().row());
        return;
    }
    QTreeView::keyPressEvent(event);
}

}  // namespace tessarine
