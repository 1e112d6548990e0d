/*
 * Builds the context menu of the site tree and carries out its commands on the selected pages:
 * browsing, deleting, cutting and copying. The selection helpers turn tree rows into URLs, and
 * those URLs decide which entries are enabled. A deletion collects the URLs, asks for confirmation
 * and then removes them in slices from a timer, so that its progress window stays alive. The copy
 * commands put a file on the clipboard instead of its bytes; that file lies in the project folder,
 * and its path is kept in TempFile_ until the next copy or the destructor removes it.
 */
#include "shell/options_popup_menu.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "export/page_preparation.h"
#include "foundation/ini_files.h"
#include "foundation/url_functions.h"
#include "project/project.h"
#include "server/local_server.h"
#include "shell/link_deletion.h"
#include "shell/message_dialog.h"
#include "shell/site_tree_model.h"

namespace tessarine {
namespace {

constexpr const char* kTempFolder = "clipboard";

// A missing tree, or one without a model and so without a selection model, counts as an empty
// selection. Callers therefore need no null check of their own.
QModelIndexList SelectedRows(const QTreeView* tree) {
    return tree != nullptr && tree->selectionModel() != nullptr ? tree->selectionModel()->selectedRows()
                                                                : QModelIndexList();
}

// The program of a desktop entry's Exec line: its first word.
std::string ProgramOfExec(const std::string& exec) {
    // A quoted program may contain spaces: "/opt/my app/run" %u gives /opt/my app/run, while
    // viewer %u gives viewer. An opening quote without its partner gives an empty string, which
    // the caller skips.
    const size_t start = exec.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    if (exec[start] == '"') {
        const size_t end = exec.find('"', start + 1);
        return end == std::string::npos ? std::string() : exec.substr(start + 1, end - start - 1);
    }
    // Without a second space, find returns npos; the length is then still larger than what is
    // left, and substr takes everything to the end.
    return exec.substr(start, exec.find(' ', start) - start);
}

// A small modal window of the deletion: a text, a progress bar and "&Cancel".
class TDeleteForm final : public QDialog {
public:
    // The window deletes nothing itself. It shows the percentage and remembers a wish to cancel,
    // which RunDeletion reads between two slices.
    explicit TDeleteForm(QWidget* parent) : QDialog(parent), Progress_(new QProgressBar(this)) {
        setObjectName(QStringLiteral("deleteProgress"));
        setWindowTitle(QStringLiteral("Delete"));
        auto* layout = new QVBoxLayout(this);
        auto* title = new QLabel(QStringLiteral("<b>Please stand by...</b>"), this);
        auto* text = new QLabel(QStringLiteral("Press Cancel to stop this operation. Please note that it might take "
                                               "several seconds for the project tree to update after the delete "
                                               "operation is finished."),
                                this);
        text->setWordWrap(true);
        layout->addWidget(title);
        layout->addWidget(text);
        Progress_->setRange(0, 100);
        layout->addWidget(Progress_);
        auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        layout->addWidget(cancel, 0, Qt::AlignRight);
        // Only sets the flag, since a slice cannot be interrupted; the greyed button shows that
        // the press was noticed until the next timer tick closes the window.
        connect(cancel, &QPushButton::clicked, this, [this, cancel]() {
            Cancelled_ = true;
            cancel->setEnabled(false);
        });
        setMinimumWidth(420);
    }
    void SetPercent(int percent) { Progress_->setValue(percent); }
    bool Cancelled() const { return Cancelled_; }
    // Escape and the close box end up here. The base class is not called, so the window stays open
    // until RunDeletion accepts it, and the timer stops in one place only.
    void reject() override { Cancelled_ = true; }

private:
    QProgressBar* Progress_;
    bool Cancelled_ = false;
};

}  // namespace

std::vector<TWebBrowser> InstalledWebBrowsers() {
    std::vector<TWebBrowser> browsers;
    // Holds the programs already listed, so a browser with several desktop entries appears once,
    // under the first entry found.
    std::set<std::string> programs;
    if (!QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) {
        browsers.push_back({"Default web browser", "xdg-open"});
        programs.insert("xdg-open");
    }
    // Qt lists the user's own folder before the system ones, so a user's entry wins over a system
    // entry for the same program.
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        for (const QString& name : QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            TOvelMemIniFile entry;
            try {
                std::ifstream in((folder + "/" + name).toStdString(), std::ios::binary);
                // A file that cannot be opened reads as empty text, has no categories and is
                // dropped by the next test.
                entry.LoadFromText(std::string(std::istreambuf_iterator<char>(in), {}));
            } catch (...) {
                continue;  // an unreadable entry is no browser
            }
            const std::string categories = entry.ReadString("Desktop Entry", "Categories", "");
            if (categories.find("WebBrowser") == std::string::npos) continue;
            if (entry.ReadString("Desktop Entry", "NoDisplay", "") == "true") continue;
            const std::string program = ProgramOfExec(entry.ReadString("Desktop Entry", "Exec", ""));
            // The empty test must come first so that no empty name enters the set; insert then
            // reports false for a program already listed.
            if (program.empty() || !programs.insert(program).second) continue;
            browsers.push_back({entry.ReadString("Desktop Entry", "Name", program), program});
        }
    }
    return browsers;
}

// The window becomes the QObject parent, so it deletes this object along with itself.
TOvelOptionsPopupMenu::TOvelOptionsPopupMenu(TOvelProject& project, TOvelServer& server, TOvelOptions* options,
                                             QWidget* window)
    : QObject(window), Project_(project), Server_(server), Options_(options), Window_(window) {}

// A copied file that has not been pasted by now is gone from the disk, although the clipboard may
// still name it.
TOvelOptionsPopupMenu::~TOvelOptionsPopupMenu() { RemoveTempFile(); }

// ---------------------------------------------------------------- selection

bool TOvelOptionsPopupMenu::CanDelete(const QTreeView* tree) {
    // Several rows can be deleted without looking at them. A single row needs a URL or children: a
    // folder node without its own URL still counts, because CollectURLs descends into it.
    const QModelIndexList rows = SelectedRows(tree);
    if (rows.size() > 1) return true;
    const TSiteNode* only = rows.size() == 1 ? TSiteTreeModel::NodeOf(rows.front()) : nullptr;
    return only != nullptr && (!only->URL.empty() || !only->Children.empty());
}

// Empty for no selection, for several rows and for a node without a URL; callers take all three as
// "no single page".
std::string TOvelOptionsPopupMenu::SelectedURL(const QTreeView* tree) {
    const QModelIndexList rows = SelectedRows(tree);
    const TSiteNode* only = rows.size() == 1 ? TSiteTreeModel::NodeOf(rows.front()) : nullptr;
    return only != nullptr ? only->URL : std::string();
}

// Demands a single page that is in the engine's ready list. BuildMenu uses the same answer for
// browsing and copying.
bool TOvelOptionsPopupMenu::CanCut(const QTreeView* tree) const {
    const std::string url = SelectedURL(tree);
    return !url.empty() && Project_.Engine().Ready().IndexOfURL(url) >= 0;
}

// Walks the selected nodes and everything below them with a stack of its own. With A and its child
// B both selected, B is popped first and added, then A is added and pushes B again, which seen
// drops: the result is B, A. The node pointers belong to the model, so the tree must not change
// during the walk.
std::vector<std::string> TOvelOptionsPopupMenu::CollectURLs(const QTreeView* tree) {
    std::vector<std::string> urls;
    std::set<std::string> seen;
    std::vector<const TSiteNode*> pending;
    for (const QModelIndex& index : SelectedRows(tree)) {
        if (const TSiteNode* node = TSiteTreeModel::NodeOf(index)) pending.push_back(node);
    }
    while (!pending.empty()) {
        const TSiteNode* node = pending.back();
        pending.pop_back();
        if (!node->URL.empty() && seen.insert(node->URL).second) urls.push_back(node->URL);
        for (const auto& child : node->Children) pending.push_back(child.get());
    }
    return urls;
}

// ---------------------------------------------------------------- the menu

std::unique_ptr<QMenu> TOvelOptionsPopupMenu::BuildMenu(QTreeView* tree) {
    // Both the tree and the returned pointer would delete the menu. The caller must let go of it
    // before the tree is destroyed.
    auto menu = std::make_unique<QMenu>(tree);
    menu->setObjectName(QStringLiteral("TOvelOptionsPopupMenu"));
    // Read once and copied into the browse and locate handlers. Delete, cut and copy instead read
    // the selection again when they run.
    const std::string url = SelectedURL(tree);
    const bool ready = CanCut(tree);
    const auto add = [&](const char* caption, QKeySequence key, bool enabled, std::function<void()> run) {
        QAction* action = menu->addAction(QString::fromLatin1(caption));
        action->setShortcut(key);
        action->setEnabled(enabled);
        if (run) connect(action, &QAction::triggered, this, std::move(run));
        return action;
    };
    add("Browse", QKeySequence(Qt::Key_Return), ready, [this, url]() {
        if (OnBrowse) OnBrowse(url);
    });
    menu->addSeparator();
    QMenu* with = menu->addMenu(QStringLiteral("Browse with"));
    const std::vector<TWebBrowser> browsers = InstalledWebBrowsers();
    for (const TWebBrowser& browser : browsers) {
        QAction* action = with->addAction(QString::fromStdString(browser.Name));
        // The browser is captured by value, because the list it comes from ends with this
        // function.
        connect(action, &QAction::triggered, this, [this, browser, url]() { BrowseWith(browser, url); });
    }
    with->setEnabled(ready && !browsers.empty());
    menu->addSeparator();
    add("Delete", QKeySequence(Qt::Key_Delete), CanDelete(tree), [this, tree]() { DeleteSelection(tree); });
    add("Cut", QKeySequence(Qt::CTRL | Qt::Key_X), ready, [this, tree]() { Cut(tree); });
    add("Copy", QKeySequence(Qt::CTRL | Qt::Key_C), ready, [this, tree]() { Copy(tree); });
    add("Copy As Shortcut", QKeySequence(Qt::CTRL | Qt::Key_C), ready, [this, tree]() { CopyAsShortcut(tree); });
    add("Paste", QKeySequence(Qt::CTRL | Qt::Key_V), CanPaste(), {});
    menu->addSeparator();
    add("Locate", {}, !url.empty(), [this, url]() {
        if (OnLocate) OnLocate(url);
    });
    return menu;
}

void TOvelOptionsPopupMenu::Popup(QTreeView* tree, const QPoint& globalPosition) {
    // exec returns when the menu has closed, and the menu is destroyed right after; its handlers
    // hold on to nothing inside it.
    const std::unique_ptr<QMenu> menu = BuildMenu(tree);
    menu->exec(globalPosition);
}

void TOvelOptionsPopupMenu::BrowseWith(const TWebBrowser& browser, const std::string& url) {
    const bool offline =
        Project_.Engine().Ready().IndexOfURL(url) >= 0 ||
        Project_.Engine().ReadSettings([](const TProjectSettings& s) { return s.LinksTranslation().UnFollowed() == EltOffline; });
    // The local server is used when the page is ready, or when links to pages outside the project
    // are set to EltOffline, and only while that server runs. Otherwise the browser gets the
    // original URL.
    const std::string address = offline && Server_.Active() ? Server_.ServerURLOf(url) : url;
    const QString program = QString::fromStdString(browser.Program);
    const QString found = QStandardPaths::findExecutable(program);
    // The program starts in its own folder, or in the home folder when it is not found on the
    // search path.
    const QString folder = found.isEmpty() ? QDir::homePath() : QFileInfo(found).absolutePath();
    qint64 pid = 0;
    if (!QProcess::startDetached(program, {QString::fromStdString(address)}, folder, &pid)) {
        ShowMessageBox("Failed to execute \"" + browser.Program + "\".  (Error Code " + std::to_string(errno) +
                           "). Please check your settings.",
                       mtError, {mbOK}, "Unable to launch browser");
    }
}

// ---------------------------------------------------------------- deletion

void TOvelOptionsPopupMenu::DeleteSelection(QTreeView* tree) {
    QDialog index(Window_);
    index.setObjectName(QStringLiteral("buildingIndex"));
    index.setWindowTitle(QStringLiteral("Tessarine"));
    auto* layout = new QVBoxLayout(&index);
    layout->addWidget(new QLabel(QStringLiteral("Building file index. Please stand by"), &index));
    index.show();
    // Lets the notice paint before the walk blocks the thread. User input is held back, so a click
    // cannot change the selection in between.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The URLs are plain strings, so they stay valid when the deletion later changes the tree's
    // nodes.
    const std::vector<std::string> urls = CollectURLs(tree);
    index.close();
    if (urls.empty()) return;
    DeleteLinks(urls);
}

// Entry point for callers that already have their URLs; declining the question leaves the project
// untouched.
void TOvelOptionsPopupMenu::DeleteLinks(const std::vector<std::string>& urls) {
    if (!ConfirmLinkDeletion(urls.size(), Options_)) return;
    RunDeletion(urls);
}

void TOvelOptionsPopupMenu::RunDeletion(const std::vector<std::string>& urls) {
    TDeleteForm dialog(Window_);
    size_t done = 0;
    QTimer step;
    // With an interval of zero the timer fires whenever the event loop is free, so painting and
    // the Cancel button get their turn between slices.
    step.setInterval(0);
    connect(&step, &QTimer::timeout, &dialog, [&]() {
        // The end is noticed one tick after the last slice. With 250 URLs and a DeleteStep of 100,
        // the slices are 100, 100 and 50, the bar shows 40, 80 and 100, and the fourth tick closes
        // the window. Cancelling keeps what is already deleted.
        if (dialog.Cancelled() || done >= urls.size()) {
            step.stop();
            dialog.accept();
            return;
        }
        // A DeleteStep of 0 counts as 1; otherwise done would never advance and the window would
        // never close.
        const size_t end = std::min(urls.size(), done + std::max<size_t>(DeleteStep, 1));
        const std::vector<std::string> part(urls.begin() + static_cast<long>(done), urls.begin() + static_cast<long>(end));
        DeleteProjectLinks(Project_.Engine(), part, Trees);
        done = end;
        const int percent = static_cast<int>(std::lround(100.0 * static_cast<double>(done) / static_cast<double>(urls.size())));
        dialog.SetPercent(percent);
        bool cancel = false;
        if (OnDeleteProgress) OnDeleteProgress(percent, cancel);
        // Takes the same route as Escape: it sets the flag, and the next tick ends the run.
        if (cancel) dialog.reject();
    });
    step.start();
    // The lambda refers to local variables, so the function must stay here while the timer runs;
    // exec blocks until the lambda accepts the dialog.
    dialog.exec();
}

// ---------------------------------------------------------------- clipboard

std::string TOvelOptionsPopupMenu::PreparedPage(const std::string& url) {
    TOvelDocument& document = Project_.Document();
    TOvelDepFiles files;
    // The entry is owned by files, which ends with this function, so the returned text has to be
    // moved out of it.
    TOvelDepFile& file = files.Add(&document, nullptr, url);
    if (!file.LoadContent()) return {};
    // Only HTML has links to translate; pictures and other content are passed on byte for byte.
    if (!file.IsHtml()) return std::move(file.Content);
    const TDeployTranslation translation = Project_.Engine().ReadSettings([](const TProjectSettings& s) {
        return TDeployTranslation{s.LinksTranslation().Enabled(), s.LinksTranslation().Followed(),
                                  s.LinksTranslation().UnFollowed()};
    });
    PrepareContent(file, files, translation);
    return std::move(file.Output);
}

void TOvelOptionsPopupMenu::RemoveTempFile() {
    if (TempFile_.empty()) return;
    std::error_code error;
    // The overload with an error code does not throw, which matters because the destructor calls
    // this. The path is forgotten even if the removal fails.
    std::filesystem::remove(TempFile_, error);
    TempFile_.clear();
}

std::string TOvelOptionsPopupMenu::WriteTempFile(const std::string& url, const std::string& name,
                                                 const std::string& bytes) {
    // The earlier file goes first, so at most one copy is tracked at a time; a clipboard entry
    // still naming the old file loses it even if this write fails.
    RemoveTempFile();
    const std::filesystem::path folder = std::filesystem::path(Project_.Document().Folder()) / kTempFolder;
    std::error_code error;
    // An error here is not examined, because a missing folder makes the open below fail, and that
    // is reported to the user.
    std::filesystem::create_directories(folder, error);
    const std::filesystem::path path = folder / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes the buffer, so the test of the stream must come after it to notice, for
    // example, a full disk.
    out.close();
    if (!out) {
        ShowMessageBox("Unable to write the copy of " + url + " to \"" + path.string() + "\".", mtError, {mbOK}, "Copy");
        return {};
    }
    TempFile_ = path.string();
    return TempFile_;
}

void TOvelOptionsPopupMenu::PutFileOnClipboard(const std::string& file, const std::string& url) {
    auto* data = new QMimeData;
    const QUrl local = QUrl::fromLocalFile(QString::fromStdString(file));
    data->setUrls({local});
    // File managers that read this format expect the action, copy, on the first line and the
    // file's URL on the second. The plain text is the page's original URL, for pasting into a text
    // field.
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + local.toEncoded());
    data->setText(QString::fromStdString(url));
    // The clipboard takes ownership of data, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(data);
}

void TOvelOptionsPopupMenu::Copy(QTreeView* tree) {
    if (!CanCopy(tree)) return;
    const std::string url = SelectedURL(tree);
    std::string name = FileNameOf(StripQueryAndFragment(url));
    // A name that is empty or contains a slash cannot serve as a single file name; the slash would
    // point into another folder.
    if (name.empty() || name.find('/') != std::string::npos) name = "index.html";
    const std::string file = WriteTempFile(url, name, PreparedPage(url));
    if (!file.empty()) PutFileOnClipboard(file, url);
}

void TOvelOptionsPopupMenu::CopyAsShortcut(QTreeView* tree) {
    const std::string url = SelectedURL(tree);
    if (url.empty()) return;
    std::string name = FileNameOf(StripQueryAndFragment(url));
    // A page without a usable file name is named after its server, so the shortcut still tells
    // where it leads.
    if (name.empty() || name.find('/') != std::string::npos) name = ServerOf(url, true, false);
    const std::string entry = "[Desktop Entry]\nVersion=1.0\nType=Link\nName=" + name + "\nURL=" + url + "\n";
    const std::string file = WriteTempFile(url, name + ".desktop", entry);
    if (!file.empty()) PutFileOnClipboard(file, url);
}

void TOvelOptionsPopupMenu::Cut(QTreeView* tree) {
    const std::string url = SelectedURL(tree);
    // A URL in the engine's reserved list is left alone without a question.
    if (url.empty() || Project_.Engine().Reserved().IndexOfURL(url) >= 0) return;
    if (ShowMessageBox("Are you sure you want to cut \n\r" + url + " from project?", mtConfirmation, {mbYes, mbNo},
                       "Cut") != mrYes) {
        return;
    }
    // The copy must come before the removal, because it loads the page from the project and reads
    // the URL from the tree's selection.
    Copy(tree);
    Project_.Engine().RemoveLinks({url}, {kStatusReady, kStatusQueue, kStatusIgnored, kStatusFailed});
}

}  // namespace tessarine
