// TOvelOptionsPopupMenu: the context menu of a project window's site trees
// ("Browse", "Browse with" each web browser, "Delete", "Cut", "Copy", "Copy
// As Shortcut", "Paste", "Locate") and the operations behind it, which the
// Edit commands and the link lists use too: deleting a selection or a list
// of links from the project with the "Building file index" and "Delete"
// progress dialogs, and putting one downloaded page on the clipboard.
//
// Deletion runs in steps on the GUI thread while the modal "Delete" dialog
// shows progress (the engine's deletion changes the start URLs, which only
// the GUI thread may do); each step deletes a few links completely, so a
// cancel leaves every list consistent and the links not reached untouched.
//
// The clipboard gets files in the forms file managers paste: text/uri-list,
// x-special/gnome-copied-files, and the URL as text. The temporary file of
// the last Copy lies in the project's working folder and goes with the next
// Copy and with the menu.
//
// Ownership: the project, its server and the options outlive the menu; the
// tree updaters are the window's. Threads: the GUI thread only.
#pragma once

#include <QObject>
#include <QPoint>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QTreeView;
class QWidget;

namespace tessarine {

class TOvelOptions;
class TOvelProject;
class TOvelServer;
class TOvelTreeUpdater;

// A web browser the desktop offers: its name and the program that opens an address.
struct TWebBrowser {
    std::string Name;
    std::string Program;
};

// "xdg-open" (the desktop's default browser) and the browsers that are
// installed with a desktop entry in the WebBrowser category, each once.
std::vector<TWebBrowser> InstalledWebBrowsers();

class TOvelOptionsPopupMenu final : public QObject {
    Q_OBJECT
public:
    TOvelOptionsPopupMenu(TOvelProject& project, TOvelServer& server, TOvelOptions* options, QWidget* window);
    ~TOvelOptionsPopupMenu() override;

    // ---- enable rules
    // More than one node selected, or one node with a URL or children.
    static bool CanDelete(const QTreeView* tree);
    // Exactly one node selected, and its URL is downloaded.
    bool CanCut(const QTreeView* tree) const;
    bool CanCopy(const QTreeView* tree) const { return CanCut(tree); }
    static bool CanPaste() { return false; }

    // The menu for `tree`, built anew (the caller owns it).
    std::unique_ptr<QMenu> BuildMenu(QTreeView* tree);
    void Popup(QTreeView* tree, const QPoint& globalPosition);

    // ---- operations
    // Every selected node's URL and every URL below a selected node.
    void DeleteSelection(QTreeView* tree);
    // After the deleting-files confirmation (when the options ask it).
    void DeleteLinks(const std::vector<std::string>& urls);
    void Cut(QTreeView* tree);
    void Copy(QTreeView* tree);
    void CopyAsShortcut(QTreeView* tree);
    void BrowseWith(const TWebBrowser& browser, const std::string& url);
    // The file the last Copy or Cut wrote; empty when none.
    const std::string& TempFile() const { return TempFile_; }

    // The URL of the only selected node; empty otherwise.
    static std::string SelectedURL(const QTreeView* tree);
    // The selected nodes' URLs and those below them, each once.
    static std::vector<std::string> CollectURLs(const QTreeView* tree);

    // The window browses a URL (through its local server) and selects it in its tree.
    std::function<void(const std::string& url)> OnBrowse;
    std::function<void(const std::string& url)> OnLocate;
    // Progress of a deletion in percent; setting `cancel` stops it after the current step.
    std::function<void(int percent, bool& cancel)> OnDeleteProgress;
    // The trees whose nodes of unlisted URLs a deletion removes itself.
    std::vector<TOvelTreeUpdater*> Trees;
    // The links one deletion step takes.
    size_t DeleteStep = 20;

private:
    void RunDeletion(const std::vector<std::string>& urls);
    // Writes the page of `url` to a fresh temporary file; empty on failure.
    std::string WriteTempFile(const std::string& url, const std::string& name, const std::string& bytes);
    std::string PreparedPage(const std::string& url);
    void PutFileOnClipboard(const std::string& file, const std::string& url);
    void RemoveTempFile();

    TOvelProject& Project_;
    TOvelServer& Server_;
    TOvelOptions* Options_;
    QWidget* Window_;
    std::string TempFile_;
};

}  // namespace tessarine
