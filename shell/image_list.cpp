/*
 * Shows the pictures of one folder as thumbnails, icons, a list or a table, with one model and one
 * selection shared by two views. StartLoad hands a job to the worker, whose callbacks return one
 * picture at a time to AddRow; that puts it into Items_ and the model at the same row. SetSource
 * comes first and loads nothing; SetFolder or Reload asks for the load, which waits while the list
 * is hidden. Changes of current row or selection meet in CurrentChanged, which tells the owner
 * which link to show.
 */
#include "shell/image_list.h"

#include <QHeaderView>
#include <QListView>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/format_text.h"
#include "foundation/regional_settings.h"

namespace tessarine {
namespace {

constexpr int kRowRole = Qt::UserRole + 1;
// AddRow builds its cells in this order.
const QStringList kColumns = {QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Picture"),
                              QStringLiteral("Date")};

}  // namespace

TOvelImageList::TOvelImageList(IMainLoop& loop, QWidget* parent, int64_t cacheBound)
    : QWidget(parent), Loop_(loop), Cache_(cacheBound) {
    setObjectName(QStringLiteral("imageList"));
    Model_ = new QStandardItemModel(0, static_cast<int>(kColumns.size()), this);
    Model_->setHorizontalHeaderLabels(kColumns);
    IconView_ = new QListView(this);
    IconView_->setObjectName(QStringLiteral("imageIcons"));
    IconView_->setModel(Model_);
    IconView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    IconView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    IconView_->setResizeMode(QListView::Adjust);
    IconView_->setUniformItemSizes(true);
    IconView_->setWordWrap(true);
    DetailView_ = new QTreeView(this);
    DetailView_->setObjectName(QStringLiteral("imageDetails"));
    DetailView_->setModel(Model_);
    // Set after both views have the model: setModel gives a view a selection model of its own,
    // which would replace the shared one.
    DetailView_->setSelectionModel(IconView_->selectionModel());
    DetailView_->setRootIsDecorated(false);
    DetailView_->setUniformRowHeights(true);
    DetailView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DetailView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    DetailView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DetailView_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Pages_ = new QStackedWidget(this);
    Pages_->addWidget(IconView_);
    Pages_->addWidget(DetailView_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Pages_);
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(IconView_), static_cast<QAbstractItemView*>(DetailView_)}) {
        connect(view, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
            if (OnOpen && index.isValid()) OnOpen(index.row());
        });
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
            const QModelIndex index = view->indexAt(at);
            if (OnContextMenu && index.isValid() && SelectionModel()->isRowSelected(index.row())) {
                OnContextMenu(view->viewport()->mapToGlobal(at));
            }
        });
    }
    connect(IconView_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TOvelImageList::CurrentChanged);
    // One click can send both signals; CurrentChanged ignores a repeat of the same link.
    connect(IconView_->selectionModel(), &QItemSelectionModel::currentChanged, this, &TOvelImageList::CurrentChanged);
    SetViewStyle(vsThumbnails);
}

TOvelImageList::~TOvelImageList() {
    // The worker goes first: nothing of it may arrive at a half-gone list.
    Thread_.reset();
}

void TOvelImageList::SetSource(const IOvelBaseLinks* downloaded, IOvelDocument* document) {
    // The worker was given the document and the cache, so it is gone before either changes.
    // SetFolder returns at once for the folder already set, so loading the same folder from a new
    // source needs Reload().
    Thread_.reset();
    Busy_ = false;
    Downloaded_ = downloaded;
    Document_ = document;
    Cache_.Clear();
    if (Document_ != nullptr) {
        Thread_ = std::make_unique<TOvelImageThread>(Loop_, *Document_, Cache_);
        Thread_->OnProgress = [this](int percent) {
            if (OnLoadProgress) OnLoadProgress(percent);
        };
        Thread_->OnImage = [this](TOvelThumbImage row) { AddRow(std::move(row)); };
        Thread_->OnEnd = [this]() {
            Busy_ = false;
            if (OnLoadEnd) OnLoadEnd();
        };
    }
    Clear();
}

// The pointer is kept, not a copy: the settings have to outlive their use here. Null selects
// Defaults_.
void TOvelImageList::SetSettings(const TOvelImageViewer* settings) { Settings_ = settings; }

void TOvelImageList::SetFolder(const std::string& folder) {
    if (folder == Folder_) return;
    Folder_ = folder;
    Reload();
}

void TOvelImageList::SetFilter(int index) {
    const TOvelImageViewer& settings = Settings_ != nullptr ? *Settings_ : Defaults_;
    // -1 stands for no filter and also replaces an index outside the list. The choice counts from
    // the next load on.
    Filter_ = index >= 0 && index < static_cast<int>(settings.ImageFilters.size()) ? index : -1;
}

void TOvelImageList::SetViewStyle(int style) {
    Style_ = style >= vsLargeIcons && style <= vsThumbnails ? style : vsThumbnails;
    const TOvelViewerThumnails& thumbnails = (Settings_ != nullptr ? *Settings_ : Defaults_).Thumbnails;
    Pages_->setCurrentWidget(Style_ == vsReport ? static_cast<QWidget*>(DetailView_) : IconView_);
    switch (Style_) {
        case vsThumbnails:
            IconView_->setViewMode(QListView::IconMode);
            IconView_->setIconSize(QSize(thumbnails.Width, thumbnails.Height));
            // The cell leaves room for the name below the picture: a thumbnail of 120 by 90 gives
            // a cell of 136 by 126.
            IconView_->setGridSize(QSize(thumbnails.Width + 16, thumbnails.Height + 36));
            break;
        case vsLargeIcons:
            IconView_->setViewMode(QListView::IconMode);
            IconView_->setIconSize(QSize(48, 48));
            IconView_->setGridSize(QSize(96, 84));
            break;
        case vsSmallIcons:
        case vsList:
            IconView_->setViewMode(QListView::ListMode);
            IconView_->setIconSize(QSize(16, 16));
            IconView_->setGridSize(Style_ == vsSmallIcons ? QSize(180, 22) : QSize());
            IconView_->setFlow(Style_ == vsSmallIcons ? QListView::LeftToRight : QListView::TopToBottom);
            IconView_->setWrapping(true);
            break;
        default: DetailView_->setIconSize(QSize(16, 16)); break;
    }
    // Icon mode by default lets items be dragged to other places; Static keeps them in order.
    IconView_->setMovement(QListView::Static);
}

void TOvelImageList::SetShown(bool shown) {
    Shown_ = shown;
    if (Shown_ && Pending_) StartLoad();
}

void TOvelImageList::Reload() {
    // While hidden the request is only noted, so several changes lead to one load when
    // SetShown(true) comes.
    Pending_ = true;
    if (Shown_) StartLoad();
}

void TOvelImageList::ThumbnailSettingsChanged() {
    // The cache holds thumbnails made with the old settings, so it is emptied before the reload.
    Cache_.Clear();
    SetViewStyle(Style_);
    Reload();
}

void TOvelImageList::Clear() {
    // Rows go before Items_: removing them can send selection signals, and CurrentChanged then
    // looks up Items_ by row. OnUnloadImage is called even if no picture was shown, so it has to
    // bear repeats.
    Model_->removeRows(0, Model_->rowCount());
    Items_.clear();
    ShownLink_.clear();
    if (OnUnloadImage) OnUnloadImage();
}

void TOvelImageList::StartLoad() {
    Pending_ = false;
    // The old load is stopped before its rows are cleared; a row it added later would sit among
    // those of the new folder.
    if (Thread_ != nullptr) Thread_->Stop();
    Clear();
    // With nothing to load, the begin and end callbacks still come as a pair, so the owner can
    // rely on both.
    if (Thread_ == nullptr || Downloaded_ == nullptr || Folder_.empty()) {
        Busy_ = false;
        if (OnLoadBegin) OnLoadBegin();
        if (OnLoadEnd) OnLoadEnd();
        return;
    }
    const TOvelImageViewer& settings = Settings_ != nullptr ? *Settings_ : Defaults_;
    TThumbnailJob job;
    job.Folder = Folder_;
    job.Links = Downloaded_->TextList(tlkURL);
    job.Thumbnails = settings.Thumbnails;
    // Tested again here, as the filter list may have become shorter since SetFilter.
    if (Filter_ >= 0 && Filter_ < static_cast<int>(settings.ImageFilters.size())) {
        job.Filter = settings.ImageFilters[static_cast<size_t>(Filter_)];
    }
    job.Background = palette().color(QPalette::Base);
    Busy_ = true;
    if (OnLoadBegin) OnLoadBegin();
    Thread_->Start(std::move(job));
}

void TOvelImageList::AddRow(TOvelThumbImage row) {
    const int at = static_cast<int>(Items_.size());
    auto* name = new QStandardItem(QIcon(QPixmap::fromImage(row.Thumbnail)), QString::fromStdString(row.FileName));
    name->setData(at, kRowRole);
    name->setToolTip(QString::fromStdString(row.Link + "\n" + row.Caption));
    QList<QStandardItem*> cells{name, new QStandardItem(QString::fromStdString(FormatSize(row.StoredSize))),
                                new QStandardItem(QString::fromStdString(row.Caption)),
                                new QStandardItem(QString::fromStdString(
                                    // No date from the server is stored as 0: nothing to show.
                                    row.LastModified > 0 ? DateTimeToText(row.LastModified, *CurrentRegionalSettings())
                                                         : std::string()))};
    row.Thumbnail = QImage();  // the icon keeps it
    // In Items_ before the model announces the row, so code answering that signal finds it. The
    // cells above were filled from the row before it is moved away.
    Items_.push_back(std::move(row));
    Model_->appendRow(cells);
}

std::vector<int> TOvelImageList::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : SelectionModel()->selectedRows()) rows.push_back(index.row());
    // The selection gives rows in the order of its ranges; sorting restores list order, so 5 and 2
    // become 2 and 5.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int TOvelImageList::CurrentRow() const {
    const QModelIndex current = SelectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

QItemSelectionModel* TOvelImageList::SelectionModel() const { return IconView_->selectionModel(); }

void TOvelImageList::SelectOnly(int row) {
    // A row outside the list, such as -1, clears the selection but keeps the current index;
    // CurrentChanged then treats nothing as shown.
    if (row < 0 || row >= Count()) {
        SelectionModel()->clearSelection();
        return;
    }
    // The Rows flag selects all four cells: selectedRows() and isRowSelected() count a row only
    // when its whole width is selected.
    SelectionModel()->setCurrentIndex(Model_->index(row, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TOvelImageList::SetRowSelected(int row, bool selected) {
    if (row < 0 || row >= Count()) return;
    SelectionModel()->select(Model_->index(row, 0), (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                                        QItemSelectionModel::Rows);
}

void TOvelImageList::ScrollToRow(int row) {
    if (row < 0 || row >= Count()) return;
    IconView_->scrollTo(Model_->index(row, 0));
    DetailView_->scrollTo(Model_->index(row, 0));
}

void TOvelImageList::CurrentChanged() {
    const QModelIndex current = SelectionModel()->currentIndex();
    // The current row counts only while it is selected, so deselecting it unloads the picture.
    const bool shown = current.isValid() && SelectionModel()->isRowSelected(current.row());
    const std::string link = shown ? Items_.at(static_cast<size_t>(current.row())).Link : std::string();
    if (link == ShownLink_) return;
    // Stored before the callbacks, so a call that comes back here for the same link ends at the
    // comparison above.
    ShownLink_ = link;
    if (link.empty()) {
        if (OnUnloadImage) OnUnloadImage();
    } else if (OnLoadImage) {
        OnLoadImage(link);
    }
}

}  // namespace tessarine
