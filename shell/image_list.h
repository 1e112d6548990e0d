// TOvelImageList: the thumbnail list of the picture browser. It lists the
// downloaded pictures lying directly in one folder of the project, builds
// their thumbnails on its worker (TOvelImageThread) straight from the
// project document, narrows them with the active picture filter, and shows
// them in one of five view styles. Thumbnails are kept in a bounded cache,
// so going back to a folder is quick.
//
// It loads only while it is shown: a folder or filter chosen while hidden
// is loaded when the list is shown again.
//
// Ownership: owns its model, views, worker and cache; the main loop, the
// downloaded-links list, the document and the settings belong to the
// project window and the options and outlive it (SetSource(nullptr, ...)
// before they go).
// Threads: GUI thread only; the worker's rows arrive through the main loop.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "engine/links.h"
#include "foundation/main_loop.h"
#include "options/image_viewer_options.h"
#include "shell/image_thread.h"
#include "shell/thumbnail_cache.h"

class QItemSelectionModel;
class QListView;
class QStackedWidget;
class QStandardItemModel;
class QTreeView;

namespace tessarine {

class TOvelImageList final : public QWidget {
    Q_OBJECT
public:
    // The view styles by their numbers.
    enum TViewStyle { vsLargeIcons = 0, vsList = 1, vsReport = 2, vsSmallIcons = 3, vsThumbnails = 4 };

    explicit TOvelImageList(IMainLoop& loop, QWidget* parent = nullptr,
                            int64_t cacheBound = TThumbnailCache::kDefaultBound);
    ~TOvelImageList() override;

    // The project's downloaded links and its document; null for none.
    void SetSource(const IOvelBaseLinks* downloaded, IOvelDocument* document);
    // The thumbnail settings and filters, read when a load starts; null for the defaults.
    void SetSettings(const TOvelImageViewer* settings);

    // The folder URL (ending in "/") whose pictures are listed.
    const std::string& Folder() const { return Folder_; }
    void SetFolder(const std::string& folder);
    // The active filter's index into the settings' filters; -1 for none. An
    // index beyond the list turns the filter off.
    int Filter() const { return Filter_; }
    void SetFilter(int index);
    int ViewStyle() const { return Style_; }
    void SetViewStyle(int style);
    // Whether the list is on screen (the browser's tab is the active one).
    void SetShown(bool shown);
    // Loads the folder's thumbnails again (at once when shown).
    void Reload();
    // The thumbnail size changed: the cache is dropped and the list reloads.
    void ThumbnailSettingsChanged();

    bool Busy() const { return Busy_; }
    int Count() const { return static_cast<int>(Items_.size()); }
    const TOvelThumbImage& Item(int row) const { return Items_.at(static_cast<size_t>(row)); }
    std::vector<int> SelectedRows() const;
    int CurrentRow() const;
    // Selects `row` alone (and makes it current); -1 clears the selection.
    void SelectOnly(int row);
    void SetRowSelected(int row, bool selected);
    void ScrollToRow(int row);
    TThumbnailCache& Cache() { return Cache_; }
    QListView* IconView() const { return IconView_; }
    QTreeView* DetailView() const { return DetailView_; }
    QItemSelectionModel* SelectionModel() const;

    // Events (main thread).
    std::function<void()> OnLoadBegin;
    std::function<void(int percent)> OnLoadProgress;
    std::function<void()> OnLoadEnd;
    std::function<void(const std::string& link)> OnLoadImage;
    std::function<void()> OnUnloadImage;
    // A double click (or Enter) on a row.
    std::function<void(int row)> OnOpen;
    // A right click on a selected row, at a global position.
    std::function<void(const QPoint& at)> OnContextMenu;

private:
    void StartLoad();
    void AddRow(TOvelThumbImage row);
    void Clear();
    void CurrentChanged();
    QWidget* ActiveView() const;

    IMainLoop& Loop_;
    const IOvelBaseLinks* Downloaded_ = nullptr;
    IOvelDocument* Document_ = nullptr;
    const TOvelImageViewer* Settings_ = nullptr;
    TOvelImageViewer Defaults_;
    TThumbnailCache Cache_;
    std::unique_ptr<TOvelImageThread> Thread_;
    std::string Folder_;
    int Filter_ = -1;
    int Style_ = vsThumbnails;
    bool Shown_ = false;
    bool Pending_ = false;
    bool Busy_ = false;
    std::string ShownLink_;
    std::vector<TOvelThumbImage> Items_;

    QStandardItemModel* Model_ = nullptr;
    QStackedWidget* Pages_ = nullptr;
    QListView* IconView_ = nullptr;
    QTreeView* DetailView_ = nullptr;
};

}  // namespace tessarine
