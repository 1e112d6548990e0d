/*
 * Builds the tab that lists, previews, filters and saves a project's pictures and hands them to
 * the viewer or the desktop. The constructor makes the list and the preview first, then the bars
 * whose actions drive them, and binds the list's callbacks once the widgets they touch exist.
 * After that the list leads: it calls back with a link, and ShowPicture reads the bytes from
 * Document_, decodes them and fills the preview. Saving one picture, copying and the wallpaper
 * work from that preview, so UpdateCommands has to follow a change of Preview_ or ShownLink_. File
 * choosers, messages, viewer and wallpaper go through replaceable function members.
 */
#include "shell/picture_browser.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>

#include "foundation/picture_values.h"
#include "foundation/url_functions.h"
#include "shell/busy_window.h"
#include "shell/glimmet_loader.h"
#include "shell/image_filter_forms.h"
#include "shell/image_list.h"
#include "shell/message_dialog.h"
#include "viewer/picture_decoder.h"
#include "viewer/picture_output.h"
#include "viewer/picture_view.h"

namespace tessarine {
namespace {

// Percentage points, added to or taken from the zoom at the moment of the click: from 100, "Zoom
// more" asks for 110 and "Zoom less" for 90.
constexpr int kZoomStep = 10;
const QString kSaveFilter = QStringLiteral(
    "All (*.emf;*.wmf;*.ico;*.bmp;*.afi;*.vst;*.tga;*.eps;*.dcx;*.pcc;*.pcx;*.jpeg;*.jpg;*.png;*.tiff;*.tif;"
    "*.pbm;*.pgm;*.ppm)");

// The filter box, which empties the active filter and refills itself each
// time it drops down.
class TFilterBox final : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    void showPopup() override {
        // Has to run before the base call, which sizes and fills the popup from the items the box
        // holds at that time.
        if (OnDropDown) OnDropDown();
        QComboBox::showPopup();
    }
};

}  // namespace

// The order matters: the bars connect to List_ and Preview_, BindList's callbacks use Count_,
// Gauge_ and ListMenu_, and UpdateCommands dereferences actions that BuildPreviewBar registers.
// The hooks can be replaced after construction, because the actions call through the members at
// click time instead of keeping a copy.
TPictureBrowser::TPictureBrowser(IMainLoop& loop, TOvelOptions* options, QWidget* parent)
    : QWidget(parent), Loop_(loop), Options_(options) {
    setObjectName(QStringLiteral("browseImages"));
    List_ = new TOvelImageList(loop, this);
    // ShowSettings assigns into the object Settings() returns and does not swap it for another, so
    // a change of settings leaves this pointer valid.
    List_->SetSettings(&Settings());
    Preview_ = new TPictureView(this);
    Preview_->setObjectName(QStringLiteral("picturePreview"));
    Preview_->SetZoomMode(zmFitToPage);
    // Without this policy Qt does not emit customContextMenuRequested, and the preview menu
    // connected in BuildPreviewBar would not open.
    Preview_->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* listBar = new QToolBar(this);
    listBar->setObjectName(QStringLiteral("imageListBar"));
    auto* previewBar = new QToolBar(this);
    previewBar->setObjectName(QStringLiteral("imagePreviewBar"));
    for (QToolBar* bar : {listBar, previewBar}) {
        bar->setIconSize(QSize(16, 16));
        bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    BuildListBar(listBar);
    BuildPreviewBar(previewBar);

    Count_ = new QLabel(QStringLiteral("  0 pictures"), this);
    Count_->setObjectName(QStringLiteral("pictureCount"));
    Gauge_ = new QProgressBar(this);
    Gauge_->setRange(0, 100);
    Gauge_->setMaximumWidth(220);
    Gauge_->hide();
    auto* status = new QHBoxLayout;
    status->setContentsMargins(2, 0, 2, 2);
    status->addWidget(Count_, 1);
    status->addWidget(Gauge_);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(List_);
    splitter->addWidget(Preview_);
    // The list gets the larger weight when the window grows. Qt multiplies these factors by the
    // widgets' initial sizes, so the widths need not come out at exactly 3 to 2.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(listBar);
    layout->addWidget(previewBar);
    layout->addWidget(splitter, 1);
    layout->addLayout(status);

    // Qt's own overwrite question is turned off because SaveShownTo asks it; otherwise the user
    // would answer twice. A cancelled dialog gives an empty name, which SaveCurrent takes as "do
    // nothing".
    ChooseSaveFile = [this](const QString& filter) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save"), QString(), filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    ChooseFolder = [this](const QString& title) { return QFileDialog::getExistingDirectory(this, title); };
    // The type travels as a plain int so that the header needs no dialog types; it must hold a
    // TMsgDlgType value. The caller compares the result with mrYes and the like.
    Message = [this](const std::string& text, int type, const std::string& heading, bool yesNo) {
        TMessagePlacement placement;
        placement.Parent = window();
        return ShowMessageBox(text, static_cast<TMsgDlgType>(type),
                              yesNo ? TMsgDlgButtons{mbYes, mbNo} : TMsgDlgButtons{mbOK}, heading, 0, placement);
    };
    OpenViewer = [this](bool slideShow) { RunViewer(slideShow); };
    SetWallpaperStyle = [this](int style) { Wallpaper(style); };
    BindList();
    UpdateCommands();
}

// List_ is a child widget, which Qt deletes in the base destructor, after this class's own members
// are gone. The source is detached here, while the members its callbacks use still exist.
TPictureBrowser::~TPictureBrowser() { List_->SetSource(nullptr, nullptr); }

// A reference to the live object, so writing through it changes the settings in force. With null
// options they are lost with the browser.
TOvelImageViewer& TPictureBrowser::Settings() { return Options_ != nullptr ? Options_->ImageViewer() : OwnSettings_; }

// Null for an unknown name, and the match is case-sensitive. BuildListBar and UpdateCommands
// dereference the result unchecked, so the names they use must stay equal to those given to
// NewAction.
QAction* TPictureBrowser::Action(const char* name) const {
    const auto found = Actions_.find(std::string_view(name));
    return found != Actions_.end() ? found->second : nullptr;
}

// The browser is the action's parent and frees it; Actions_ only refers to it. An empty hint
// leaves Qt's default tip, which is made from the caption. Names must be unique, as a second
// action under the same name takes over the map entry.
QAction* TPictureBrowser::NewAction(const char* name, const QString& caption, const QString& hint) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty()) action->setToolTip(hint);
    Actions_[name] = action;
    return action;
}

// ---------------------------------------------------------------- construction

void TPictureBrowser::BuildListBar(QToolBar* bar) {
    QStyle* s = style();
    // An action group is exclusive by default, so checking one view style unchecks the previous
    // one.
    auto* views = new QActionGroup(this);
    const std::tuple<const char*, const char*, int, QStyle::StandardPixmap> styles[] = {
        {"ViewThumbnails", "Thumbnails", TOvelImageList::vsThumbnails, QStyle::SP_FileDialogContentsView},
        {"ViewLargeIcons", "Large Icons", TOvelImageList::vsLargeIcons, QStyle::SP_DirIcon},
        {"ViewList", "List", TOvelImageList::vsList, QStyle::SP_FileDialogListView},
        {"ViewSmallIcons", "Small Icons", TOvelImageList::vsSmallIcons, QStyle::SP_FileIcon},
        {"ViewDetails", "Details", TOvelImageList::vsReport, QStyle::SP_FileDialogDetailedView},
    };
    for (const auto& [name, caption, number, icon] : styles) {
        QAction* view = NewAction(name, QString::fromLatin1(caption));
        view->setIcon(s->standardIcon(icon));
        view->setCheckable(true);
        views->addAction(view);
        // The tool button comes into being with this call, so widgetForAction below must come
        // after it.
        bar->addAction(view);
        // The styles show as pictures (their names are the tips), so that
        // both bars fit beside the tree.
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(view))) {
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
        // Connected to triggered, which a user's click emits. The number is copied into the lambda
        // because the table is local to this method.
        connect(view, &QAction::triggered, this, [this, number = number]() { List_->SetViewStyle(number); });
    }
    // setChecked emits toggled but not triggered, so this marks the button without calling
    // SetViewStyle; the list must already start in the thumbnail style.
    Action("ViewThumbnails")->setChecked(true);
    bar->addSeparator();
    QAction* refresh = NewAction("Refresh", QStringLiteral("Ref&resh"), QStringLiteral("Refresh"));
    refresh->setIcon(s->standardIcon(QStyle::SP_BrowserReload));
    connect(refresh, &QAction::triggered, List_, &TOvelImageList::Reload);
    bar->addAction(refresh);
    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral(" Filter : "), bar));
    auto* filter = new TFilterBox(bar);
    filter->setObjectName(QStringLiteral("imageFilter"));
    filter->setToolTip(QStringLiteral("Select the image filters from list below"));
    // Qt shows this text while no item is current, the state FilterDropDown restores at each
    // drop-down.
    filter->setPlaceholderText(QStringLiteral("[select image filter]"));
    filter->setMinimumContentsLength(22);
    filter->OnDropDown = [this]() { FilterDropDown(); };
    // activated fires for a user's choice, even when it is the item chosen before. That matters
    // because dropping down has just cancelled the filter, and picking the same one must set it
    // again.
    connect(filter, &QComboBox::activated, this, &TPictureBrowser::FilterChosen);
    FilterBox_ = filter;
    bar->addWidget(filter);
    QAction* settings = NewAction("Settings", QStringLiteral("Settings"), QStringLiteral("Image filter properties"));
    settings->setIcon(s->standardIcon(QStyle::SP_FileDialogInfoView));
    connect(settings, &QAction::triggered, this, &TPictureBrowser::ShowSettings);
    bar->addAction(settings);
}

void TPictureBrowser::BuildPreviewBar(QToolBar* bar) {
    QStyle* s = style();
    const std::tuple<const char*, QStyle::StandardPixmap, void (TPictureBrowser::*)()> steps[] = {
        {"First", QStyle::SP_MediaSkipBackward, &TPictureBrowser::First},
        {"Prior", QStyle::SP_MediaSeekBackward, &TPictureBrowser::Prior},
        {"Next", QStyle::SP_MediaSeekForward, &TPictureBrowser::Next},
        {"Last", QStyle::SP_MediaSkipForward, &TPictureBrowser::Last},
    };
    for (const auto& [name, icon, step] : steps) {
        QAction* action = NewAction(name, QString::fromLatin1(name));
        action->setIcon(s->standardIcon(icon));
        connect(action, &QAction::triggered, this, step);
        bar->addAction(action);
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action))) {
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
    }
    bar->addSeparator();
    QAction* more = NewAction("ZoomMore", QStringLiteral("Zoom more"), QStringLiteral("Zoom in"));
    QAction* less = NewAction("ZoomLess", QStringLiteral("Zoom less"), QStringLiteral("Zoom out"));
    // The present percentage is read at the click, so steps also start from the size a fit mode
    // has produced.
    connect(more, &QAction::triggered, this, [this]() { Preview_->SetZoomPercent(Preview_->ZoomPercent() + kZoomStep); });
    connect(less, &QAction::triggered, this, [this]() { Preview_->SetZoomPercent(Preview_->ZoomPercent() - kZoomStep); });
    const std::pair<const char*, TZoomMode> zooms[] = {
        {"Full size", zmActualSize}, {"Fit image", zmFitToPage}, {"Fit Width", zmFitWidth}, {"Fit Height", zmFitHeight}};
    // Owned by the browser and not by the button, since the preview's context menu shows the same
    // menu.
    QMenu* zoomMenu = new QMenu(this);
    for (QAction* action : {more, less}) zoomMenu->addAction(action);
    zoomMenu->addSeparator();
    for (const auto& [caption, mode] : zooms) {
        // The action's name is the caption without blanks and with its case kept: "Fit Width"
        // becomes "FitWidth", but "Full size" becomes "Fullsize" and "Fit image" becomes
        // "Fitimage". Action() needs exactly these forms.
        QString name = QString::fromLatin1(caption).remove(QLatin1Char(' '));
        QAction* action = NewAction(name.toLatin1().constData(), QString::fromLatin1(caption));
        Actions_[name.toStdString()] = action;
        connect(action, &QAction::triggered, this, [this, mode = mode]() { Preview_->SetZoomMode(mode); });
        zoomMenu->addAction(action);
    }
    bar->addAction(more);
    bar->addAction(less);
    auto* zoomButton = new QToolButton(bar);
    zoomButton->setText(QStringLiteral("Zoom"));
    zoomButton->setMenu(zoomMenu);
    zoomButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(zoomButton);
    bar->addSeparator();

    QAction* current = NewAction("SaveCurrent", QStringLiteral("Current image"), QStringLiteral("Save selected image"));
    QAction* selected = NewAction("SaveSelected", QStringLiteral("Selected images"));
    QAction* all = NewAction("SaveAll", QStringLiteral("All images"));
    connect(current, &QAction::triggered, this, &TPictureBrowser::SaveCurrent);
    connect(selected, &QAction::triggered, this, [this]() { SaveSeveral(false); });
    connect(all, &QAction::triggered, this, [this]() { SaveSeveral(true); });
    QMenu* saveMenu = new QMenu(this);
    for (QAction* action : {current, selected, all}) saveMenu->addAction(action);
    auto* saveButton = new QToolButton(bar);
    saveButton->setText(QStringLiteral("Save"));
    saveButton->setIcon(s->standardIcon(QStyle::SP_DialogSaveButton));
    saveButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    saveButton->setMenu(saveMenu);
    // The button has no command of its own; a press opens the menu at once.
    saveButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(saveButton);

    QAction* wallpaper = NewAction("Wallpaper", QStringLiteral("Wallpaper"));
    QAction* centered = NewAction("WallpaperCentered", QStringLiteral("Centered"));
    QAction* stretch = NewAction("WallpaperStretch", QStringLiteral("Stretch"));
    QAction* tiled = NewAction("WallpaperTiled", QStringLiteral("&Tiled"));
    // The style numbers passed to the hook are 0 for tiled, 1 for centered and 2 for stretch. The
    // main command uses 0, the same as its "Tiled" entry.
    connect(wallpaper, &QAction::triggered, this, [this]() { SetWallpaperStyle(0); });
    connect(tiled, &QAction::triggered, this, [this]() { SetWallpaperStyle(0); });
    connect(centered, &QAction::triggered, this, [this]() { SetWallpaperStyle(1); });
    connect(stretch, &QAction::triggered, this, [this]() { SetWallpaperStyle(2); });
    QMenu* wallpaperMenu = new QMenu(this);
    for (QAction* action : {centered, stretch, tiled}) wallpaperMenu->addAction(action);
    wallpaper->setMenu(wallpaperMenu);
    wallpaper->setIcon(s->standardIcon(QStyle::SP_DesktopIcon));
    bar->addAction(wallpaper);
    bar->addSeparator();
    QAction* viewer = NewAction("Viewer", QStringLiteral("Viewer"));
    QAction* show = NewAction("SlideShow", QStringLiteral("Slide Show"));
    QAction* copy = NewAction("Copy", QStringLiteral("Copy"));
    viewer->setIcon(s->standardIcon(QStyle::SP_TitleBarMaxButton));
    show->setIcon(s->standardIcon(QStyle::SP_MediaPlay));
    copy->setIcon(s->standardIcon(QStyle::SP_FileLinkIcon));
    connect(viewer, &QAction::triggered, this, [this]() { OpenViewer(false); });
    connect(show, &QAction::triggered, this, [this]() { OpenViewer(true); });
    connect(copy, &QAction::triggered, this, [this]() {
        // Puts the decoded picture on the clipboard, not the stored file's bytes.
        if (Preview_->HasImage()) QApplication::clipboard()->setImage(Preview_->Image());
    });
    for (QAction* action : {viewer, show, copy}) bar->addAction(action);

    PreviewMenu_ = new QMenu(this);
    // addMenu returns the menu's own action. The menu was made without a title, so the caption is
    // set there.
    PreviewMenu_->addMenu(zoomMenu)->setText(QStringLiteral("Zoom"));
    PreviewMenu_->addAction(current);
    PreviewMenu_->addMenu(wallpaperMenu)->setText(QStringLiteral("Wallpaper"));
    PreviewMenu_->addAction(copy);
    PreviewMenu_->addAction(viewer);
    // The signal gives a position within the preview, while popup wants screen coordinates.
    // ListMenu_ in BindList is opened without such a mapping, so the list must deliver a global
    // position.
    connect(Preview_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PreviewMenu_->popup(Preview_->mapToGlobal(at)); });
    ListMenu_ = new QMenu(this);
    for (QAction* action : {viewer, show}) ListMenu_->addAction(action);
    ListMenu_->addSeparator();
    for (QAction* action : {selected, all}) ListMenu_->addAction(action);
}

void TPictureBrowser::BindList() {
    List_->OnLoadBegin = [this]() {
        Count_->setText(QStringLiteral("  Loading ..."));
        // Reset before the gauge appears, so that a new load does not show the last percentage of
        // the one before.
        Gauge_->setValue(0);
        Gauge_->show();
    };
    List_->OnLoadProgress = [this](int percent) { Gauge_->setValue(percent); };
    List_->OnLoadEnd = [this]() {
        Gauge_->hide();
        Count_->setText(QStringLiteral("  %1 pictures").arg(List_->Count()));
        UpdateCommands();
    };
    List_->OnLoadImage = [this](const std::string& link) { ShowPicture(link); };
    List_->OnUnloadImage = [this]() { ClearPicture(); };
    // The row is dropped on purpose: the viewer asks for its starting picture through
    // SelectedIndex.
    List_->OnOpen = [this](int) { OpenViewer(false); };
    List_->OnContextMenu = [this](const QPoint& at) { ListMenu_->popup(at); };
}

// ---------------------------------------------------------------- source and state

void TPictureBrowser::SetSource(const IOvelBaseLinks* downloaded, IOvelDocument* document) {
    // Set before the list gets its source, so that a picture the list reports during that call is
    // read from the new document.
    Document_ = document;
    List_->SetSource(downloaded, document);
}

void TPictureBrowser::SetFolder(const std::string& folder) { List_->SetFolder(folder); }

void TPictureBrowser::SetShown(bool shown) { List_->SetShown(shown); }

void TPictureBrowser::UpdateCommands() {
    // The link is set only after a successful decode, so both tests together mean a picture from
    // the project is on show. Saving several pictures, the viewer and the slide show are not tied
    // to this and stay enabled.
    const bool picture = Preview_->HasImage() && !ShownLink_.empty();
    for (const char* name : {"SaveCurrent", "Wallpaper", "WallpaperCentered", "WallpaperStretch", "WallpaperTiled", "Copy"}) {
        Action(name)->setEnabled(picture);
    }
}

int TPictureBrowser::Ask(const std::string& text, int type, const std::string& heading, bool yesNo) {
    return Message(text, type, heading, yesNo);
}

// ---------------------------------------------------------------- the preview

void TPictureBrowser::ShowPicture(const std::string& link) {
    // Everything is emptied first, so whichever step fails below, the former picture cannot remain
    // and be saved under the new selection. With no document the preview just stays blank, without
    // a message.
    ShownLink_.clear();
    Preview_->SetImage({});
    Preview_->SetMessage({});
    if (Document_ != nullptr) {
        std::string contentType;
        // The result is not tested: contentType starts out empty, and PictureFormatName is given
        // the link as well.
        Document_->ReadString(link, "ContentType", contentType);
        std::string bytes;
        if (Document_->LoadContent(link, bytes) == kDocOk) {
            const TDecodedPicture picture =
                DecodePicture(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                              QString::fromStdString(PictureFormatName(contentType, link)), false);
            if (picture.Ok()) {
                // Only the first page of a picture with several pages is shown, and so only that
                // page is saved by SaveCurrent, copied or set as the wallpaper.
                Preview_->SetImage(picture.Pages.front());
                ShownLink_ = link;
            } else {
                Preview_->SetMessage(picture.Error);
            }
        } else {
            Preview_->SetMessage(QStringLiteral("The picture could not be read from the project."));
        }
    }
    UpdateCommands();
}

// Also clears a leftover error message, and disables the commands that need a shown picture.
void TPictureBrowser::ClearPicture() {
    ShownLink_.clear();
    Preview_->SetImage({});
    Preview_->SetMessage({});
    UpdateCommands();
}

// ---------------------------------------------------------------- stepping

void TPictureBrowser::First() {
    // The rows are expected in ascending order, since clearing starts at the first of them and
    // runs to the end. With 5 rows and 1 and 3 selected, rows 1 to 4 are deselected, then row 0 is
    // selected.
    const std::vector<int> selected = List_->SelectedRows();
    if (!selected.empty()) {
        for (int row = selected.front(); row < List_->Count(); ++row) List_->SetRowSelected(row, false);
    }
    // An empty list has no row 0 to select or scroll to.
    if (List_->Count() == 0) return;
    List_->SelectOnly(0);
    List_->ScrollToRow(0);
}

void TPictureBrowser::Last() {
    const std::vector<int> selected = List_->SelectedRows();
    if (!selected.empty()) {
        for (int row = selected.front(); row < List_->Count(); ++row) List_->SetRowSelected(row, false);
    }
    if (List_->Count() == 0) return;
    // Rows count from 0, so with 5 pictures this selects row 4.
    List_->SelectOnly(List_->Count() - 1);
    List_->ScrollToRow(List_->Count() - 1);
}

void TPictureBrowser::Prior() {
    const std::vector<int> selected = List_->SelectedRows();
    // Nothing selected or already at the top: no step and no wrap to the end. With several rows
    // selected the first one counts, so 3 and 5 lead to 2. The vector is a local copy, so its
    // front stays the same after SelectOnly changes the selection.
    if (selected.empty() || selected.front() == 0) return;
    List_->SelectOnly(selected.front() - 1);
    List_->ScrollToRow(selected.front() - 1);
}

void TPictureBrowser::Next() {
    const std::vector<int> selected = List_->SelectedRows();
    // Steps from the first selected row too: 3 and 5 lead to 4. In a list of 6, row 5 stays put
    // because 5 + 1 reaches the count.
    if (selected.empty() || selected.front() + 1 >= List_->Count()) return;
    List_->SelectOnly(selected.front() + 1);
    List_->ScrollToRow(selected.front() + 1);
}

// ---------------------------------------------------------------- saving

bool TPictureBrowser::SaveShownTo(const QString& fileName) {
    if (!Preview_->HasImage()) return false;
    // The suffix is what follows the last dot: "photo" is refused and "photo.png" passes. The
    // method gives up after the message and does not reopen the file dialog, so the user has to
    // start the command again.
    if (QFileInfo(fileName).suffix().isEmpty()) {
        Ask("An extension must be specifed to indicate\r the file format.", mtConfirmation, "", false);
        return false;
    }
    // The question comes only when the file exists, and any answer but Yes, closing the dialog
    // included, leaves that file as it is.
    if (QFileInfo::exists(fileName) &&
        Ask("File " + fileName.toStdString() + " exists.\r Overwrite ?", mtConfirmation, "", true) != mrYes) {
        return false;
    }
    QString error;
    if (!SavePictureFile(Preview_->Image(), fileName, error)) {
        Ask(error.toStdString(), mtError, "Error", false);
        return false;
    }
    return true;
}

void TPictureBrowser::SaveCurrent() {
    if (!Preview_->HasImage()) return;
    const QString fileName = ChooseSaveFile(kSaveFilter);
    // The result can be ignored, as SaveShownTo has already told the user about a refusal or an
    // error.
    if (!fileName.isEmpty()) SaveShownTo(fileName);
}

// The rows must be valid in the current list; they are not checked here. A row whose name is
// unusable or whose content cannot be loaded is passed over without a message, and the others
// still get written.
int TPictureBrowser::SaveRowsTo(const std::vector<int>& rows, const QString& folder) {
    int written = 0;
    if (Document_ == nullptr) return 0;
    for (int row : rows) {
        const std::string& link = List_->Item(row).Link;
        // The query goes first, so that it does not end up in the name: "pics/cat.jpg?w=80" is
        // written as "cat.jpg".
        const std::string name = FileNameOf(StripQueryAndFragment(link));
        // Only a plain file name: nothing may lead out of the chosen folder.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) continue;
        // The stored bytes are written unchanged, so the format stays as downloaded, unlike
        // SaveCurrent, which encodes the decoded picture anew by the chosen extension.
        std::string bytes;
        if (Document_->LoadContent(link, bytes) != kDocOk) continue;
        std::ofstream file(std::filesystem::path(folder.toStdString()) / name, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (file.good()) ++written;
    }
    return written;
}

void TPictureBrowser::SaveSeveral(bool all) {
    std::vector<int> rows;
    if (all) {
        for (int row = 0; row < List_->Count(); ++row) rows.push_back(row);
    } else {
        rows = List_->SelectedRows();
    }
    if (rows.empty()) return;
    // SaveCurrent takes its picture from the preview and not from a row number, which is why a row
    // other than the shown one is selected first. If the preview holds no picture then,
    // SaveCurrent returns without asking for a name.
    if (rows.size() == 1) {
        // One picture: saved like the shown one, in the format chosen.
        if (ShownLink_ != List_->Item(rows.front()).Link) List_->SelectOnly(rows.front());
        SaveCurrent();
        return;
    }
    const QString folder = ChooseFolder(QStringLiteral("Choose destination folder"));
    if (folder.isEmpty()) return;
    SetBusy(true);
    SaveRowsTo(rows, folder);
    // Ended before the message, so that the dialog does not open while the program is marked busy.
    SetBusy(false);
    Ask("Tessarine saved selected images in the specified location", mtConfirmation, "Done", false);
}

// ---------------------------------------------------------------- wallpaper and viewer

void TPictureBrowser::Wallpaper(int style) {
    // The wallpaper is made from the preview, and the hook can be called without its command being
    // enabled, so the picture is tested here again.
    if (!Preview_->HasImage()) return;
    SetBusy(true);
    QString error;
    const bool done = SetPictureAsWallpaper(Preview_->Image(), style, error);
    SetBusy(false);
    if (!done) Ask(error.toStdString(), mtWarning, "Wallpaper", false);
}

int TPictureBrowser::Count() { return List_->Count(); }

// No range check: the index must lie between 0 and Count() - 1.
std::string TPictureBrowser::URLAt(int index) { return List_->Item(index).Link; }

// The current row counts only if it is also selected. With rows 2 and 5 selected, a current row 5
// gives 5 and a current row 7 gives 2; with no selection the result is -1.
int TPictureBrowser::SelectedIndex() {
    const std::vector<int> rows = List_->SelectedRows();
    const int current = List_->CurrentRow();
    if (current >= 0 && std::find(rows.begin(), rows.end(), current) != rows.end()) return current;
    return rows.empty() ? -1 : rows.front();
}

void TPictureBrowser::RunViewer(bool slideShow) {
    if (Document_ == nullptr) return;
    // These two adapters live on the stack, so nothing may go on using them once RunImageViewer
    // has returned.
    TGlimmetDocument document(*Document_);
    // Called to store changed settings. Without options there is no file to write, and that counts
    // as success.
    TGlimmetSettings settings(Settings(), [this]() {
        return Options_ == nullptr || Options_->SaveOptions() == kOptionsOk;
    });
    const int toolbarStyle = Options_ != nullptr ? Options_->ToolbarStyle() : 2;
    std::string error;
    // The browser passes itself as the picture source. IGlimmetPictures is a private base, so this
    // conversion works only inside the class.
    if (!RunImageViewer(window(), *this, document, settings, toolbarStyle, slideShow, error, LibraryFolder)) {
        Ask(error, mtError, "Image Viewer", false);
    }
}

// ---------------------------------------------------------------- filters

void TPictureBrowser::FilterDropDown() {
    // Opening the box already drops the active filter, even if the user then closes it without a
    // choice. The reload is asked for in FilterChosen.
    List_->SetFilter(-1);
    // Clearing and refilling change the current index; blocked signals keep those changes from
    // looking like a choice.
    const QSignalBlocker block(FilterBox_);
    FilterBox_->clear();
    // Items must stay in the order of ImageFilters, none skipped or sorted, because FilterChosen
    // passes the item's index straight to SetFilter.
    for (const TImageFilter& filter : Settings().ImageFilters) FilterBox_->addItem(QString::fromStdString(filter.Name));
    FilterBox_->setCurrentIndex(-1);
}

void TPictureBrowser::FilterChosen(int index) {
    // The index is a position in ImageFilters, and a negative one means no filter.
    List_->SetFilter(index);
    if (index >= 0) List_->Reload();
}

void TPictureBrowser::ShowSettings() {
    TImageFiltersSettingsForm form(Settings(), this);
    if (form.exec() != QDialog::Accepted) return;
    // Taken over before saving, so when the save fails the new settings still hold for this
    // session and the user gets the reason.
    Settings() = form.Value();
    if (Options_ != nullptr && Options_->SaveOptions() != kOptionsOk) {
        Ask("The settings could not be saved: " + Options_->LastSaveError(), mtError, "Error", false);
    }
    // Runs whether or not the save worked, since the settings in memory have changed either way.
    // The filter box needs no update here; it refills at its next drop-down.
    List_->ThumbnailSettingsChanged();
}

}  // namespace tessarine
