// TLinkListView: the view of one link list: a flat, multi-select list with
// the list's columns, sorting on a header click (a new column ascending,
// the same column toggling), the context menu on a right mouse release, and
// Enter and double-click reported apart (they browse differently).
//
// Column widths: the URL column takes the width the others leave free, the
// others fit their content (a long Page at most a quarter of the view);
// a column the user has sized keeps its width, also in the saved layout.
//
// Threads: GUI thread only.
#pragma once

#include <QByteArray>
#include <QTimer>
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
    // Fits the columns now (they also follow the rows and the view's size).
    void FitColumns();
    bool UserSized(int column) const;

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
    void resizeEvent(QResizeEvent* event) override;

private:
    TLinkListModel& Model_;
    // Columns whose width the user chose.
    std::vector<bool> UserSized_;
    bool Fitting_ = false;
    // Rows arrive by the hundred: one fit after a batch.
    QTimer FitLater_;
};

}  // namespace tessarine
