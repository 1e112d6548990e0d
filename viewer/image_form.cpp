/*
 * Builds the viewer window and drives what it shows. The constructor creates the view, the menus,
 * the tool bar and the status bar, and later code finds each command by its name in one shared
 * map. Showing a list entry runs from the host's list through reading, header check and decoding
 * to the view, and ends by recomputing which commands are enabled. Two timers use the same path:
 * one steps through the list, the other through the loaded pages of one picture. The view holds
 * the live image of the current page, so it is written back before another page replaces it.
 */
#include "viewer/image_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPrinter>
#include <QProgressBar>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include "foundation/picture_values.h"
#include "viewer/picture_view.h"
#include "viewer/viewer_dialogs.h"

namespace tessarine {
namespace {

// The zoom modes in the order of the stored "ImageSize" value.
constexpr TZoomMode kStoredZooms[] = {zmActualSize, zmFullPage, zmFitWidth, zmFitHeight, zmFitToPage};

}  // namespace

// The order of the steps matters. The view must exist before BuildMenus connects actions to it,
// BuildToolBar fetches actions that BuildMenus has registered, and the ZoomChanged handler needs
// the zoom box from the tool bar. ReadSettings then marks entries in the finished action groups,
// and UpdateCommands looks up commands from all the menus.
TImageForm::TImageForm(QWidget* host, IGlimmetPictures& pictures, IGlimmetDocument& document,
                       IGlimmetSettings& settings, int toolbarStyle)
    : QMainWindow(host, Qt::Window), Pictures_(pictures), Document_(document), Settings_(settings) {
    setObjectName(QStringLiteral("TImageForm"));
    setWindowTitle(QString::fromLatin1(kCaption));
    View_ = new TPictureView(this);
    setCentralWidget(View_);
    // The questions and messages go through replaceable function members, given their real dialogs
    // here. ChooseSaveFile is left empty, and SaveAs then opens its own file dialog.
    AskYesNo = [this](const QString& title, const QString& text) {
        return QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    AskText = [this](const QString& title, const QString& label, const QString& initial) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, title, label, QLineEdit::Normal, initial, &ok);
        if (!ok) return std::nullopt;
        return text;
    };
    ShowMessage = [this](const QString& title, const QString& text) { QMessageBox::information(this, title, text); };
    RunDialog = [](QDialog& dialog) { return dialog.exec(); };
    BuildMenus();
    BuildToolBar(toolbarStyle);
    BuildStatusBar();
    connect(View_, &TPictureView::SelectionChanged, this, &TImageForm::SelectionShown);
    connect(View_, &TPictureView::QuickSelectionFinished, this, &TImageForm::QuickSelectionDone);
    connect(View_, &TPictureView::ZoomChanged, this, [this]() {
        // Without the blocker, setValue would run the box's valueChanged handler, which clears the
        // zoom mode marks and sets a fixed percentage. A mode such as Fit Width would be lost as
        // soon as the view reported its zoom.
        const QSignalBlocker block(ZoomBox_);
        ZoomBox_->setValue(View_->HasImage() ? View_->ZoomPercent() : 100);
    });
    // The paste commands depend on what the clipboard holds, which another program can change at
    // any time.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TImageForm::UpdateCommands);
    connect(&SlideTimer_, &QTimer::timeout, this, &TImageForm::SlideShowTick);
    connect(&AnimationTimer_, &QTimer::timeout, this, &TImageForm::AnimationTick);
    // Each tick starts the timer again with the delay of the page it has just shown, so pages can
    // have different delays.
    AnimationTimer_.setSingleShot(true);
    ReadSettings();
    UpdateCommands();
}

TImageForm::~TImageForm() = default;

QAction* TImageForm::Action(const char* name) const {
    // The map compares with std::less<>, so the lookup needs no temporary std::string. An unknown
    // name gives null, and callers in this class use the result unchecked, so the names they pass
    // must match those given to NewAction exactly.
    const auto found = Actions_.find(std::string_view(name));
    return found != Actions_.end() ? found->second : nullptr;
}

QAction* TImageForm::NewAction(const char* name, const QString& caption, const QKeySequence& shortcut) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    // The name is the key, so it must be unique: a second action of the same name would replace
    // the first in the map. The window, as parent, owns the action.
    Actions_[name] = action;
    return action;
}

// ---------------------------------------------------------------- construction

void TImageForm::BuildMenus() {
    QStyle* s = style();
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(NewAction("SaveAs", QStringLiteral("Save &As ..."), QKeySequence::SaveAs));
    file->addSeparator();
    file->addAction(NewAction("PrintSetup", QStringLiteral("P&rint Setup ...")));
    file->addAction(NewAction("Print", QStringLiteral("&Print ..."), QKeySequence::Print));
    QMenu* wallpaper = file->addMenu(QStringLiteral("Wallpaper"));
    wallpaper->addAction(NewAction("WallpaperCentered", QStringLiteral("Centered")));
    wallpaper->addAction(NewAction("WallpaperStretch", QStringLiteral("Stretch")));
    wallpaper->addAction(NewAction("WallpaperTiled", QStringLiteral("&Tiled")));
    file->addSeparator();
    file->addAction(NewAction("Close", QStringLiteral("Close"), Qt::Key_Escape));
    connect(Action("SaveAs"), &QAction::triggered, this, &TImageForm::SaveAs);
    connect(Action("PrintSetup"), &QAction::triggered, this, &TImageForm::PrintSetup);
    connect(Action("Print"), &QAction::triggered, this, &TImageForm::Print);
    // The number is the style handed on to SetPictureAsWallpaper: 1 for centered, 2 for stretch
    // and 0 for tiled, which is not the menu order.
    connect(Action("WallpaperCentered"), &QAction::triggered, this, [this]() { Wallpaper(1); });
    connect(Action("WallpaperStretch"), &QAction::triggered, this, [this]() { Wallpaper(2); });
    connect(Action("WallpaperTiled"), &QAction::triggered, this, [this]() { Wallpaper(0); });
    connect(Action("Close"), &QAction::triggered, this, &QWidget::close);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->addAction(NewAction("Undo", QStringLiteral("&Undo"), QKeySequence::Undo));
    edit->addSeparator();
    edit->addAction(NewAction("Copy", QStringLiteral("&Copy"), QKeySequence::Copy));
    edit->addAction(NewAction("PasteNew", QStringLiteral("&Paste New Image"), QKeySequence::Paste));
    edit->addSeparator();
    edit->addAction(NewAction("CopySelection", QStringLiteral("C&opy Selection")));
    edit->addAction(NewAction("PasteIntoSelection", QStringLiteral("Paste &Into Selection")));
    edit->addAction(NewAction("CropToSelection", QStringLiteral("C&rop to Selection")));
    connect(Action("Undo"), &QAction::triggered, this, &TImageForm::Undo);
    connect(Action("Copy"), &QAction::triggered, this, &TImageForm::CopyPicture);
    connect(Action("PasteNew"), &QAction::triggered, this, &TImageForm::PasteNew);
    connect(Action("CopySelection"), &QAction::triggered, this, &TImageForm::CopySelection);
    connect(Action("PasteIntoSelection"), &QAction::triggered, this, &TImageForm::PasteIntoSelection);
    connect(Action("CropToSelection"), &QAction::triggered, this, &TImageForm::CropToSelection);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    QAction* smooth = NewAction("AntiAliased", QStringLiteral("Ant&i aliased"));
    view->addAction(smooth);
    smooth->setCheckable(true);
    // The mark is set before the signal is connected, so the view is not told about it. The same
    // holds for the other entries checked at the start: they show a state but do not set it.
    smooth->setChecked(true);
    connect(smooth, &QAction::toggled, View_, &TPictureView::SetAntiAliased);
    QAction* centered = NewAction("Centered", QStringLiteral("&Centered"));
    view->addAction(centered);
    centered->setCheckable(true);
    centered->setChecked(true);
    connect(centered, &QAction::toggled, View_, &TPictureView::SetCentered);
    view->addSeparator();
    MouseGroup_ = new QActionGroup(this);
    // The position in this table is cast to TMouseMode when an entry is chosen, and ReadSettings
    // uses it as the stored number. Its order must therefore follow the enum.
    const std::pair<const char*, QString> mice[] = {{"MouseDrag", QStringLiteral("&Drag")},
                                                    {"MouseQuickSelect", QStringLiteral("&Quick Select")},
                                                    {"MouseSelect", QStringLiteral("&Select")},
                                                    {"Annotate", QStringLiteral("&Annotate")}};
    for (int i = 0; i < 4; ++i) {
        QAction* mouse = NewAction(mice[i].first, mice[i].second);
    view->addAction(mouse);
        mouse->setCheckable(true);
        MouseGroup_->addAction(mouse);
        // The signal is triggered, not toggled, so setChecked from code moves the mark without
        // changing the view's mode. ReadSettings therefore sets both itself.
        connect(mouse, &QAction::triggered, this, [this, i]() { View_->SetMouseMode(static_cast<TMouseMode>(i)); });
    }
    view->addSeparator();
    ZoomGroup_ = new QActionGroup(this);
    // The rows run in step with kStoredZooms, because one index serves both. Row 2, "FitWidth",
    // sets kStoredZooms[2], which is zmFitWidth.
    const std::pair<const char*, QString> zooms[] = {{"ActualSize", QStringLiteral("&Actual Size")},
                                                     {"FullPage", QStringLiteral("&Full Page")},
                                                     {"FitWidth", QStringLiteral("Fit &Width")},
                                                     {"FitHeight", QStringLiteral("Fit &Height")},
                                                     {"FitToPage", QStringLiteral("Fit to &Page")}};
    for (int i = 0; i < 5; ++i) {
        QAction* zoom = NewAction(zooms[i].first, zooms[i].second);
    view->addAction(zoom);
        zoom->setCheckable(true);
        ZoomGroup_->addAction(zoom);
        connect(zoom, &QAction::triggered, this, [this, i]() { View_->SetZoomMode(kStoredZooms[i]); });
    }
    view->addAction(NewAction("ZoomToSelection", QStringLiteral("&Zoom to Selection")));
    connect(Action("ZoomToSelection"), &QAction::triggered, View_, &TPictureView::ZoomToSelection);
    view->addSeparator();
    QAction* animated = NewAction("Animated", QStringLiteral("A&nimated"));
    view->addAction(animated);
    animated->setCheckable(true);
    animated->setChecked(true);
    // Switching the animation on moves to the next page at once, and that tick starts the timer
    // again. With fewer than two loaded pages the tick returns without doing anything.
    connect(animated, &QAction::toggled, this, [this](bool on) {
        if (on) {
            AnimationTick();
        } else {
            AnimationTimer_.stop();
        }
    });
    QAction* notes = NewAction("ShowAnnotations", QStringLiteral("Always &Show Annotations"));
    view->addAction(notes);
    notes->setCheckable(true);
    notes->setChecked(true);
    connect(notes, &QAction::toggled, View_, &TPictureView::SetShowAnnotations);

    // Must run inside this method: the loop at its end and the tool bar both need the editing
    // actions to be registered.
    BuildEditCommands(menuBar()->addMenu(QStringLiteral("&Image")));

    QMenu* go = menuBar()->addMenu(QStringLiteral("&Go"));
    go->addAction(NewAction("First", QStringLiteral("First"), Qt::Key_Home));
    go->addAction(NewAction("Prior", QStringLiteral("Prior"), Qt::Key_Backspace));
    go->addAction(NewAction("Next", QStringLiteral("Next"), Qt::Key_Space));
    go->addAction(NewAction("Last", QStringLiteral("Last"), Qt::Key_End));
    go->addSeparator();
    QAction* show = NewAction("SlideShow", QStringLiteral("Slide show"));
    go->addAction(show);
    show->setCheckable(true);
    go->addAction(NewAction("SlideShowProperties", QStringLiteral("Slide Show Properties ...")));
    Action("First")->setIcon(s->standardIcon(QStyle::SP_MediaSkipBackward));
    Action("Prior")->setIcon(s->standardIcon(QStyle::SP_MediaSeekBackward));
    Action("Next")->setIcon(s->standardIcon(QStyle::SP_MediaSeekForward));
    Action("Last")->setIcon(s->standardIcon(QStyle::SP_MediaSkipForward));
    show->setIcon(s->standardIcon(QStyle::SP_MediaPlay));
    Action("SaveAs")->setIcon(s->standardIcon(QStyle::SP_DialogSaveButton));
    Action("Close")->setIcon(s->standardIcon(QStyle::SP_DialogCloseButton));
    Action("Undo")->setIcon(s->standardIcon(QStyle::SP_ArrowBack));
    connect(Action("First"), &QAction::triggered, this, &TImageForm::First);
    connect(Action("Prior"), &QAction::triggered, this, &TImageForm::Prior);
    connect(Action("Next"), &QAction::triggered, this, &TImageForm::Next);
    connect(Action("Last"), &QAction::triggered, this, &TImageForm::Last);
    connect(show, &QAction::toggled, this, &TImageForm::SetSlideShow);
    connect(Action("SlideShowProperties"), &QAction::triggered, this, &TImageForm::SlideShowProperties);
    // Adding the actions to the window itself lets their shortcuts work without relying on a menu
    // or bar. It comes last because an action made after this loop would be left out.
    for (const auto& [name, action] : Actions_) addAction(action);
}

void TImageForm::BuildToolBar(int toolbarStyle) {
    QToolBar* bar = addToolBar(QStringLiteral("Viewer"));
    bar->setObjectName(QStringLiteral("viewerBar"));
    bar->setMovable(false);
    // Style 3 puts the text beside the icon, and any other number shows icons only.
    bar->setToolButtonStyle(toolbarStyle == 3 ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    for (const char* name : {"First", "Prior", "Next", "Last", "SlideShow"}) bar->addAction(Action(name));
    bar->addSeparator();
    for (const char* name : {"SaveAs", "Undo"}) bar->addAction(Action(name));
    bar->addSeparator();
    for (const char* name : {"Rotate90", "Rotate270", "FlipHorizontal", "FlipVertical"}) bar->addAction(Action(name));
    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral(" Zoom "), bar));
    ZoomBox_ = new QSpinBox(bar);
    ZoomBox_->setObjectName(QStringLiteral("zoomBox"));
    ZoomBox_->setRange(1, 3200);
    ZoomBox_->setSuffix(QStringLiteral(" %"));
    ZoomBox_->setValue(100);
    bar->addWidget(ZoomBox_);
    // A percentage set in the box is not one of the five modes, so their marks are cleared.
    // setChecked does not emit triggered, so the mode handlers stay quiet. The connection is made
    // after the first setValue(100), which therefore does not reach the view.
    connect(ZoomBox_, &QSpinBox::valueChanged, this, [this](int percent) {
        for (QAction* zoom : ZoomGroup_->actions()) zoom->setChecked(false);
        View_->SetZoomPercent(percent);
    });
    bar->addWidget(new QLabel(QStringLiteral(" Page "), bar));
    PageBox_ = new QSpinBox(bar);
    PageBox_->setObjectName(QStringLiteral("pageBox"));
    PageBox_->setRange(1, 1);
    bar->addWidget(PageBox_);
    // The box counts pages from 1, while ShowPage and Page_ count from 0.
    connect(PageBox_, &QSpinBox::valueChanged, this, [this](int page) { ShowPage(page - 1); });
    bar->addSeparator();
    bar->addAction(Action("Close"));
}

void TImageForm::BuildStatusBar() {
    InfoLabel_ = new QLabel(this);
    SelectionLabel_ = new QLabel(this);
    SelectionLabel_->setObjectName(QStringLiteral("selectionLabel"));
    Busy_ = new QProgressBar(this);
    Busy_->setRange(0, 100);
    Busy_->setFormat(QStringLiteral("Busy ... %p%"));
    Busy_->setMaximumWidth(200);
    // The bar stays hidden until SetBusy reports a value below 100.
    Busy_->hide();
    statusBar()->addWidget(InfoLabel_, 1);
    statusBar()->addPermanentWidget(Busy_);
    statusBar()->addPermanentWidget(SelectionLabel_);
}

void TImageForm::ReadSettings() {
    SlideShow_ = Settings_.SlideShow();
    const int zoom = Settings_.ImageSize();
    // A stored number outside 0 to 4 falls back to 0, so 7 selects zmActualSize. The check also
    // protects the two index accesses that follow.
    const int mode = zoom >= 0 && zoom < 5 ? zoom : 0;
    ZoomGroup_->actions().at(mode)->setChecked(true);
    View_->SetZoomMode(kStoredZooms[mode]);
    const int cursor = Settings_.ImageCursor();
    // Only 0 to 2 are accepted. The annotate entry, at position 3, is not restored, so the window
    // opens in one of the other mouse modes.
    const int mouse = cursor >= 0 && cursor < 3 ? cursor : 0;
    MouseGroup_->actions().at(mouse)->setChecked(true);
    View_->SetMouseMode(static_cast<TMouseMode>(mouse));
}

void TImageForm::WriteSettings() {
    // Turns the view's mode back into its position in kStoredZooms. A mode that is not in the
    // table leaves the 0, so it is stored as actual size.
    int zoom = 0;
    for (int i = 0; i < 5; ++i) {
        if (View_->ZoomMode() == kStoredZooms[i]) zoom = i;
    }
    Settings_.SetImageSize(zoom);
    // Annotating is stored as 0, matching the range that ReadSettings accepts.
    Settings_.SetImageCursor(View_->MouseMode() == mmAnnotate ? 0 : static_cast<int>(View_->MouseMode()));
}

// ---------------------------------------------------------------- opening and showing

void TImageForm::Open(bool slideShow) {
    // The window takes the screen of the host's window, or the primary screen when it has no
    // parent.
    if (QScreen* screen = (parentWidget() != nullptr ? parentWidget()->screen() : QApplication::primaryScreen())) {
        setGeometry(screen->availableGeometry());
    }
    HostSelected_ = Pictures_.SelectedIndex();
    // The timer takes an int, so a longer delay is cut to the largest one: 3000000000 becomes
    // 2147483647 instead of overflowing in the cast.
    SlideTimer_.setInterval(static_cast<int>(std::min<int64_t>(SlideShowDelay(SlideShow_.Delay), INT32_MAX)));
    // An index outside the list, such as -1 or 7 in a list of 5, falls back to the first picture.
    // An empty list shows nothing.
    if (Pictures_.Count() > 0) ShowItem(HostSelected_ >= 0 && HostSelected_ < Pictures_.Count() ? HostSelected_ : 0);
    // The check mark is the switch: its toggled signal calls SetSlideShow. It comes after the
    // first picture because ShowItem may wait on a question, and no slide should be due during
    // that time.
    Action("SlideShow")->setChecked(slideShow);
}

void TImageForm::Run(bool slideShow) {
    // Modality only takes effect when the window is shown, so it is set before showMaximized.
    setWindowModality(Qt::ApplicationModal);
    Open(slideShow);
    showMaximized();
    QEventLoop loop;
    // closeEvent emits Closed, which ends this local loop and lets Run return to its caller. Until
    // then the loop handles the events of the whole application.
    connect(this, &TImageForm::Closed, &loop, &QEventLoop::quit);
    loop.exec();
}

void TImageForm::closeEvent(QCloseEvent* event) {
    // The timers stop first so that no tick loads a picture into a closed window. Closed is
    // emitted last, when the settings have been handed over.
    SlideTimer_.stop();
    AnimationTimer_.stop();
    WriteSettings();
    QMainWindow::closeEvent(event);
    emit Closed();
}

const QImage& TImageForm::Picture() const { return View_->Image(); }

void TImageForm::ClearPicture(const QString& message) {
    // With Picture_ empty, LoadedPages is 0, so ShowPage and AnimationTick return early until
    // another picture is decoded.
    Picture_ = {};
    Page_ = 0;
    AnimationTimer_.stop();
    View_->SetImage({});
    View_->SetMessage(message);
    InfoLabel_->setText(message);
}

void TImageForm::SetPicture(const QImage& image) {
    View_->SetImage(image);
    View_->SetMessage({});
}

// Shows one list entry, ignoring an index out of range. Current_ moves before the content is read,
// so Next and Prior can step past an entry that cannot be read or decoded. Undo copy, modified
// flag and file name are reset early for the same reason: a failure must not leave those of the
// previous picture behind.
void TImageForm::ShowItem(int index) {
    if (index < 0 || index >= Pictures_.Count()) return;
    Current_ = index;
    const std::string url = Pictures_.URLAt(index);
    const QString caption = QString::fromStdString(url);
    setWindowTitle(caption);
    Undo_ = {};
    Modified_ = false;
    FileName_.clear();
    SourceName_ = caption;
    const QString format = QString::fromStdString(PictureFormatName(Document_.ContentType(url), url));
    std::string bytes;
    if (!Document_.Content(url, bytes)) {
        ClearPicture(QStringLiteral("The picture %1 could not be read from the project.").arg(caption));
        UpdateCommands();
        return;
    }
    const QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // The header is read before decoding because the page count decides whether the user is asked
    // about loading all images.
    const TPictureHeader header = ReadPictureHeader(data, format);
    bool all = false;
    if (header.Error.isEmpty() && header.PageCount > 1) {
        all = AskYesNo(QString::fromLatin1(kCaption),
                       QStringLiteral("The file contains %1 images.\nNote that for animations, all images\n"
                                      "must be loaded in memory.\nLoad all images in memory?\n")
                           .arg(header.PageCount));
    }
    // A header error is wrapped in an otherwise empty decoded picture, so that header and decoding
    // failures share the branch below.
    Picture_ = header.Error.isEmpty() ? DecodePicture(data, format, all) : TDecodedPicture{{}, {}, 0, header.Error};
    if (!Picture_.Ok()) {
        ClearPicture(QStringLiteral("%1\n\n%2").arg(caption, Picture_.Error));
        UpdateCommands();
        return;
    }
    {
        // At this point Page_ and the view still belong to the previous picture. If the box
        // signalled its change, ShowPage could write the old image into the new picture: with
        // Page_ at 3, the old page would land in the new Pages[3].
        const QSignalBlocker block(PageBox_);
        PageBox_->setRange(1, std::max(1, LoadedPages()));
        PageBox_->setValue(1);
    }
    Page_ = 0;
    SetPicture(Picture_.Pages.front());
    // The test uses the page count of the file, not the number of loaded pages. A multi-page file
    // therefore has no file name even when only one page is in memory, and SaveAs suggests
    // SourceName_ instead.
    if (Picture_.PageCount == 1) FileName_ = caption;
    InfoLabel_->setText(QStringLiteral("%1   %2 x %3   %4 of %5")
                            .arg(format.toUpper())
                            .arg(Picture_.Pages.front().width())
                            .arg(Picture_.Pages.front().height())
                            .arg(index + 1)
                            .arg(Pictures_.Count()));
    if (LoadedPages() > 1 && Action("Animated")->isChecked()) {
        // Delays are at least 20 ms, so a page with a delay of 0 does not keep the event loop busy
        // with ticks.
        AnimationTimer_.start(std::max(20, Picture_.Delays.front()));
    }
    UpdateCommands();
}

// Swaps the page in the view for another loaded one. Edits exist only in the view, so its image is
// stored back first: going from page 0 to page 2 writes the view into Pages[0] and then shows
// Pages[2]. The range check also covers the time when no picture is loaded.
void TImageForm::ShowPage(int page) {
    if (page < 0 || page >= LoadedPages() || page == Page_) return;
    Picture_.Pages[static_cast<size_t>(Page_)] = View_->Image();
    Page_ = page;
    View_->ReplaceImage(Picture_.Pages[static_cast<size_t>(page)]);
}

void TImageForm::AnimationTick() {
    if (LoadedPages() < 2 || !Action("Animated")->isChecked()) return;
    // The remainder wraps after the last page: with 5 pages, page 4 is followed by (4 + 1) % 5 =
    // 0.
    const int next = (Page_ + 1) % LoadedPages();
    // The box is changed silently, so the page changes through the direct ShowPage call and not
    // through the box's handler.
    const QSignalBlocker block(PageBox_);
    PageBox_->setValue(next + 1);
    ShowPage(next);
    AnimationTimer_.start(std::max(20, Picture_.Delays[static_cast<size_t>(next)]));
}

// Derives the enabled state of the commands from the view, the selection, the clipboard and the
// undo copy. Code that changes one of these must call it afterwards. A new command that needs a
// picture has to be added to the first list, or it stays enabled in an empty window.
void TImageForm::UpdateCommands() {
    const bool picture = View_->HasImage();
    const bool selection = picture && !View_->Selection().isEmpty();
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    const bool bitmap = clip != nullptr && clip->hasImage();
    for (const char* name : {"SaveAs", "Print", "WallpaperCentered", "WallpaperStretch", "WallpaperTiled", "Copy",
                             "Rotate90", "Rotate180", "Rotate270", "RotateArbitrary", "ShearHorizontal",
                             "ShearVertical", "FlipHorizontal", "FlipVertical", "Negative", "Crop", "Sharpen",
                             "Smooth", "EdgeDetection", "Emboss", "BrightnessUp", "BrightnessDown", "ContrastUp",
                             "ContrastDown", "Gamma", "ConvertToGray", "FormatConversion", "Resize"}) {
        Action(name)->setEnabled(picture);
    }
    for (const char* name : {"CopySelection", "CropToSelection", "ZoomToSelection"}) Action(name)->setEnabled(selection);
    Action("PasteIntoSelection")->setEnabled(selection && bitmap);
    Action("PasteNew")->setEnabled(bitmap);
    Action("Undo")->setEnabled(!Undo_.isNull());
}

// ---------------------------------------------------------------- navigation and slide show

void TImageForm::First() {
    if (Pictures_.Count() > 0) ShowItem(0);
}

// Steps back and wraps: in a list of 5, picture 0 is followed by 4. The count is asked from the
// host on each call, and before a first picture (Current_ is -1) it goes to the first one.
void TImageForm::Prior() {
    const int count = Pictures_.Count();
    if (count == 0) return;
    if (Current_ < 0) return First();
    ShowItem(Current_ > 0 ? Current_ - 1 : count - 1);
}

// The counterpart of Prior: in a list of 5, picture 4 is followed by 0.
void TImageForm::Next() {
    const int count = Pictures_.Count();
    if (count == 0) return;
    if (Current_ < 0) return First();
    ShowItem(Current_ + 1 < count ? Current_ + 1 : 0);
}

void TImageForm::Last() {
    if (Pictures_.Count() > 0) ShowItem(Pictures_.Count() - 1);
}

void TImageForm::SetSlideShow(bool on) {
    if (on && Pictures_.Count() == 0) {
        // Clearing the mark emits toggled again, so this method runs a second time with `on` false
        // and stops the timer.
        Action("SlideShow")->setChecked(false);
        return;
    }
    SlideTimer_.setInterval(static_cast<int>(std::min<int64_t>(SlideShowDelay(SlideShow_.Delay), INT32_MAX)));
    // A delay of 0 never fires.
    if (on && SlideTimer_.interval() > 0) {
        SlideTimer_.start();
    } else {
        SlideTimer_.stop();
    }
}

void TImageForm::SlideShowTick() {
    const int count = Pictures_.Count();
    // The host's list may have become empty since the last tick. Leaving here also keeps the
    // random range below valid, since its upper end is count - 1.
    if (count == 0) {
        Action("SlideShow")->setChecked(false);
        return;
    }
    const int current = Current_ < 0 ? 0 : Current_;
    switch (SlideShow_.Sequence) {
        case 1:  // backward
            if (current > 0) {
                ShowItem(current - 1);
            } else {
                // At the first picture, AutoRepeat decides between jumping to the end and staying:
                // in a list of 5 the next index is 4 or 0.
                ShowItem(SlideShow_.AutoRepeat ? count - 1 : 0);
            }
            break;
        // Both ends are included, so the picture already on show can be drawn again.
        case 2: ShowItem(std::uniform_int_distribution<int>(0, count - 1)(Random_)); break;
        default:
            if (current + 1 < count) {
                ShowItem(current + 1);
            } else {
                ShowItem(SlideShow_.AutoRepeat ? 0 : count - 1);
            }
            break;
    }
}

void TImageForm::SlideShowProperties() {
    // Clearing the mark stops the timer through SetSlideShow, so the picture does not change
    // behind the dialog. The show is not started again afterwards.
    Action("SlideShow")->setChecked(false);
    TSlideShowDialog dialog(SlideShow_, this);
    if (RunDialog(dialog) != QDialog::Accepted) return;
    SlideShow_ = dialog.Value();
    Settings_.SetSlideShow(SlideShow_);
    // When saving fails, the new values still apply to this window, because SlideShow_ has already
    // been replaced.
    if (!Settings_.Save()) ShowMessage(QStringLiteral("Error"), QStringLiteral("The settings could not be saved."));
    SlideTimer_.setInterval(static_cast<int>(std::min<int64_t>(SlideShowDelay(SlideShow_.Delay), INT32_MAX)));
}

}  // namespace tessarine
