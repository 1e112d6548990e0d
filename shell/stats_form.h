// TStatsForm ("Statistics"): a two-column tree of one project's properties
// and link counts. The counts are read again twice a second, so that they
// follow a running download.
//
// Ownership: the engine outlives the dialog. Threads: the GUI thread only.
#pragma once

#include <QDialog>

class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessarine {

class TOvelDownload;

class TStatsForm final : public QDialog {
    Q_OBJECT
public:
    // The kinds of rows, which choose the row's image and look.
    enum TRowKind { rkHeader = 0, rkValue = 1, rkURL = 2 };
    static constexpr int kKindRole = Qt::UserRole;

    explicit TStatsForm(TOvelDownload& engine, QWidget* parent = nullptr);

    QTreeWidget* Tree() const { return Tree_; }
    // The value of the first row with this caption; empty when none.
    QString Value(const QString& caption) const;
    // Reads the state and the counts again.
    void Refresh();

private:
    QTreeWidgetItem* AddRow(QTreeWidgetItem* parent, TRowKind kind, const QString& caption, const QString& value = {});

    TOvelDownload& Engine_;
    QTreeWidget* Tree_;
    QTimer* Timer_;
};

}  // namespace tessarine
