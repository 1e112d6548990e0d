// TDefaultPageForm ("Browse for link"): picks one downloaded page of a
// project from its site tree, for example the start page of an export.
// The caller hands it the tree as a saved stream (tree_stream.h) and shows
// it modally; after OK, URL() is the chosen page.
//
// Ownership: the engine outlives the dialog. Threads: the GUI thread only.
#pragma once

#include <QDialog>

#include <string>
#include <string_view>

class QPushButton;
class QTreeWidget;

namespace tessarine {

class TOvelDownload;

class TDefaultPageForm final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kURLRole = Qt::UserRole;

    explicit TDefaultPageForm(TOvelDownload& engine, QWidget* parent = nullptr);

    // Fills the tree from a saved site tree; a damaged stream leaves it empty.
    void LoadTree(std::string_view stream);
    // The URL of the one selected node; empty unless exactly one is selected.
    std::string URL() const;

    QTreeWidget* Tree() const { return Tree_; }
    QPushButton* OkButton() const { return Ok_; }

private:
    void SelectionChanged();

    TOvelDownload& Engine_;
    QTreeWidget* Tree_;
    QPushButton* Ok_;
};

}  // namespace tessarine
