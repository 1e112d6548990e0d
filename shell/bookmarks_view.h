// TOvelBookmarks: the project window's "Bookmarks" tab, a tree of named
// folders and bookmarks kept in the project's TOvelBookmarkTree (saved and
// loaded with the project file). Folders sort before bookmarks, captions by
// their bytes; a click on a bookmark's text raises OnNavigate with its
// address, and nodes are moved (or, with Ctrl, copied) by dragging them
// within the tree. Two dialogs belong to it: "Add Bookmark" (also "Create
// Folder") and "Rename".
//
// An address taken from a page of the local server is kept in its offline
// form, "(Offline)-" + the project URL, so that it survives a change of the
// server's address.
//
// Ownership: the tree data belongs to the project window and outlives the view.
// Threads: GUI thread only.
#pragma once

#include <QDialog>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "export/bookmark_tree.h"

class QLineEdit;
class QPushButton;

namespace tessarine {

class TOvelBookmarks;

// "Add Bookmark" / "Create Folder": the name, the (read-only) address and
// the folder to put the new node in.
class TAddBookmarkForm final : public QDialog {
    Q_OBJECT
public:
    TAddBookmarkForm(TOvelBookmarks& bookmarks, bool folderMode, const std::string& name, const std::string& url,
                     QWidget* parent = nullptr);

    std::string Name() const;
    // The chosen folder of the bookmarks view; null for its root.
    QTreeWidgetItem* ChosenFolder() const;
    QLineEdit* NameEdit() const { return Name_; }
    QTreeWidget* Folders() const { return Folders_; }
    QPushButton* OkButton() const { return Ok_; }

private:
    void FillFolders();
    void UpdateOk();

    TOvelBookmarks& Bookmarks_;
    QLineEdit* Name_;
    QTreeWidget* Folders_;
    QPushButton* Ok_;
};

// "Rename": the current name and the new one.
class TRenameBookmarkDialog final : public QDialog {
    Q_OBJECT
public:
    TRenameBookmarkDialog(const std::string& caption, bool folder, QWidget* parent = nullptr);
    std::string NewName() const;
    QLineEdit* NameEdit() const { return Name_; }
    QPushButton* OkButton() const { return Ok_; }

private:
    QLineEdit* Name_;
    QPushButton* Ok_;
};

class TOvelBookmarks final : public QTreeWidget {
    Q_OBJECT
public:
    enum TRole : int { brURL = Qt::UserRole + 1, brFolder };

    explicit TOvelBookmarks(TOvelBookmarkTree& tree, QWidget* parent = nullptr);

    // Shows the tree data again (after the project was loaded).
    void Reload();
    bool Changed() const { return Tree_.Changed(); }

    // Asks where to put a bookmark of `url` and adds it.
    void AddBookmark(const std::string& name, const std::string& url);
    // Asks for a folder's name and place and adds it; true when one was made.
    bool AddFolder();
    void DeleteSelected();
    void RenameSelected();

    // Moves (or copies) `nodes` relative to `target`: before it (above),
    // into it as its last children (a folder, on), after it (below).
    // Dropping on a bookmark, or with no target, changes nothing.
    enum TDropPlace : uint8_t { dpAbove, dpOn, dpBelow, dpNowhere };
    void DropNodes(const QList<QTreeWidgetItem*>& nodes, QTreeWidgetItem* target, TDropPlace where, bool copy);

    // A folder node and a bookmark node (for the dialogs).
    static bool IsFolder(const QTreeWidgetItem* item);
    static std::string CaptionOf(const QTreeWidgetItem* item);
    static std::string URLOf(const QTreeWidgetItem* item);

    // A click on a bookmark's text.
    std::function<void(const std::string& url)> OnNavigate;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;

private:
    friend class TAddBookmarkForm;
    QTreeWidgetItem* NewItem(const TOvelBookmarkNode& node, QTreeWidgetItem* parent);
    // The tree data follows the items.
    void Store();
    // The text rectangle of the node under `point`, or none.
    QTreeWidgetItem* TextHit(const QPoint& point) const;

    TOvelBookmarkTree& Tree_;
    QTreeWidgetItem* Hot_ = nullptr;
};

}  // namespace tessarine
