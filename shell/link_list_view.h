// TLinkListView: the view of one link list: a flat, multi-select list with
// the list's columns, sorting on a header click (a new column ascending,
// the same column toggling), the context menu on a right mouse release, and
// Enter and double-click reported apart (they browse differently).
//
// Threads: GUI thread only.
#pragma once

#include <QByteArray>
#include <QTreeView>

#include <vector>

#include "shell/link_list_model.h"

namespace tessarine {

class TLinkListView final : public QTreeView {
    Q_OBJECT
public:
    explicit TLinkListView(TLinkListModel& model, QWidget* parent = nullptr);

    TLinkListModel& Model() const { return Model_; }
    // The selected rows' positions in the model, in row order.
    std::vector<int> SelectedPositions() const;
    // Clicks the header of `column` (tests and keyboard users).
    void ClickHeader(int column);

    // The header's layout, as kept in "config.dat"; a layout that cannot be
    // read leaves the header as it is.
    QByteArray SaveLayout() const;
    void LoadLayout(const QByteArray& layout);

signals:
    void ContextMenuAt(const QPoint& globalPosition);
    void RowDoubleClicked(int position);
    void RowEntered(int position);
    void SelectionChanged();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TLinkListModel& Model_;
};

}  // namespace tessarine
