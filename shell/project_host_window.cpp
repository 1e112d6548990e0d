/*
 * Puts one project window into a main window with menus, status bar, progress bar and tray icon,
 * and serves as the command target to which that window reports. Control runs both ways: menu
 * actions call the form, and the form calls back to enable commands, set texts and pass in its
 * edit and find handlers. Menus and bars must therefore exist before the form is activated, and
 * the form is detached before they go. Closing is decided in closeEvent, from the engine's state,
 * the options and unsaved changes.
 */
#include "shell/project_host_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QSystemTrayIcon>

#include "foundation/url_functions.h"
#include "options/default_template.h"
#include "shell/application_title.h"
#include "shell/busy_window.h"
#include "shell/message_dialog.h"
#include "shell/state_images.h"

namespace tessarine {

// Services_ takes a copy before the original is moved into the form, so it must stay declared
// ahead of Form_. The form and the widgets are children of this window, which deletes them.
TProjectHostWindow::TProjectHostWindow(TProjectServices services, QWidget* parent)
    : QMainWindow(parent),
      Services_(services),
      Form_(new TWWWDocForm(std::move(services), this)),
      Status_(new QLabel(this)),
      ProgressCaption_(new QLabel(this)),
      Progress_(new QProgressBar(this)) {
    setObjectName(QStringLiteral("TProjectHostWindow"));
    setCentralWidget(Form_);
    Form_->show();
    // Needs Form_, because the View menu takes over the toggle actions of its docks.
    BuildMenus();
    Status_->setObjectName(QStringLiteral("mainStatus"));
    ProgressCaption_->setObjectName(QStringLiteral("progressCaption"));
    Progress_->setRange(0, 100);
    Progress_->setMaximumWidth(160);
    statusBar()->addWidget(Status_, 1);
    statusBar()->addPermanentWidget(ProgressCaption_);
    statusBar()->addPermanentWidget(Progress_);
    Progress_->hide();

    // Tray_ stays null on a desktop without a system tray, so its users test it first.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        Tray_ = new QSystemTrayIcon(TreeImage(tiServer), this);
        Tray_->show();
    }
    Form_->OnTrayBalloon = [this](const std::string& title, const std::string& text, bool warning) {
        if (Tray_ == nullptr) return;
        // The 5000 is the display time in milliseconds, which the platform may treat as a mere
        // hint.
        Tray_->showMessage(QString::fromStdString(title), QString::fromStdString(text),
                           warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information, 5000);
    };
    Form_->OnStateImage = [this](int state) { setWindowIcon(StateTabImage(state)); };
    Form_->OnCaptionChanged = [this]() { UpdateTitle(); };
    SetBusyAnchor(this);
    // Comes after the menus and bars because the form now starts reporting, and its calls reach
    // the command actions, the labels and the progress bar.
    Form_->Activate(this);
    UpdateTitle();
    resize(1200, 820);
}

// As a child, the form is deleted only by the base class, when this object's own members are
// already gone. It has to let go of its target here, while they still exist.
TProjectHostWindow::~TProjectHostWindow() {
    Form_->Deactivate();
    SetBusyAnchor(nullptr);
}

void TProjectHostWindow::BuildMenus() {
    // Creates a menu action and files it under its command, so that SetCommandEnabled can find it.
    // It starts disabled and stays so until the form reports the command as available.
    const auto add = [this](QMenu* menu, TProjectCommand command, const char* caption, QKeySequence key = {}) {
        QAction* action = menu->addAction(QString::fromLatin1(caption));
        action->setShortcut(key);
        action->setEnabled(false);
        Commands_[command] = action;
        return action;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    connect(add(file, kcSave, "&Save", QKeySequence(Qt::CTRL | Qt::Key_S)), &QAction::triggered, this,
            [this]() { Form_->SaveDocument(); });
    connect(add(file, kcSaveAs, "Save As.."), &QAction::triggered, this, [this]() { Form_->SaveDocumentAs(); });
    file->addSeparator();
    connect(add(file, kcClose, "C&lose", QKeySequence(Qt::CTRL | Qt::Key_L)), &QAction::triggered, this, [this]() {
        try {
            Form_->Engine().Stop(CrNone);
        } catch (...) {
            // Closing goes on even when stopping raised.
        }
        // This still goes through closeEvent, so the window stays open if the engine is not at
        // rest yet or the user keeps the document.
        close();
    });
    add(file, kcPasswordProtect, "Password protect");
    file->addSeparator();
    QAction* exit = file->addAction(QStringLiteral("E&xit"));
    exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    // Each entry reads: edit command for the handler, project command for enabling, caption,
    // shortcut.
    const std::pair<TEditCommand, std::pair<TProjectCommand, std::pair<const char*, QKeySequence>>> edits[] = {
        {ecDelete, {kcDelete, {"Delete", QKeySequence(Qt::Key_Delete)}}},
        {ecCut, {kcCut, {"Cut", QKeySequence(Qt::CTRL | Qt::Key_X)}}},
        {ecCopy, {kcCopy, {"Copy", QKeySequence(Qt::CTRL | Qt::Key_C)}}},
        {ecPaste, {kcPaste, {"Paste", QKeySequence(Qt::CTRL | Qt::Key_V)}}},
    };
    for (const auto& [editCommand, rest] : edits) {
        QAction* action = add(edit, rest.first, rest.second.first, rest.second.second);
        EditActions_[editCommand] = action;
        // The command is copied into the closure, since the loop's binding is gone when the action
        // fires. The handler is looked up at that moment, so a later SetEditHandler takes effect
        // and an empty one makes the action do nothing.
        connect(action, &QAction::triggered, this, [this, editCommand = editCommand]() {
            if (EditHandler_) EditHandler_(editCommand);
        });
    }
    edit->addSeparator();
    FindContent_ = add(edit, kcFindContent, "Find Content", QKeySequence(Qt::CTRL | Qt::Key_F));
    // "Find Content" shows the project window's Find pane (it is disabled
    // while the window is detached).
    connect(FindContent_, &QAction::triggered, this, [this]() {
        if (FindContentHandler_) {
            FindContentHandler_();
        } else {
            Form_->ShowFindPane();
        }
    });
    add(edit, kcFindFiles, "Find Files and Folders");

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    // The dock supplies this action and keeps its check mark in step with its visibility, so only
    // the caption is set here.
    QAction* tree = Form_->TreeDock()->toggleViewAction();
    tree->setText(QStringLiteral("Project Tree"));
    view->addAction(tree);
    QAction* info = Form_->ListsDock()->toggleViewAction();
    info->setText(QStringLiteral("&Download Info"));
    view->addAction(info);
    view->addSeparator();
    add(view, kcProperties, "P&roperties", QKeySequence(Qt::CTRL | Qt::Key_P));
    add(view, kcWizard, "Configuration Wizard");
    add(view, kcStatistics, "Statistics");

    QMenu* download = menuBar()->addMenu(QStringLiteral("&Download"));
    connect(add(download, kcResume, "&Resume", QKeySequence(Qt::Key_F5)), &QAction::triggered, this,
            [this]() { Form_->Resume(); });
    connect(add(download, kcPause, "Pau&se", QKeySequence(Qt::CTRL | Qt::Key_F5)), &QAction::triggered, this,
            [this]() { Form_->Pause(); });
    // Update has no command of its own and is not in Commands_: SetCommandEnabled switches it
    // together with Resume.
    Update_ = download->addAction(QStringLiteral("&Update"));
    Update_->setEnabled(false);

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    add(tools, kcExport, "&Export Wizard");
}

void TProjectHostWindow::UpdateTitle() {
    const std::string caption = Form_->ProjectCaption();
    // A project called "Site" gives "Site - " followed by the product title, and without a caption
    // the product title stands alone.
    const std::string title = caption.empty() ? std::string(kProductTitle) : caption + " - " + kProductTitle;
    SetApplicationTitle(title);
    setWindowTitle(QString::fromStdString(title));
    if (Tray_ != nullptr) Tray_->setToolTip(QString::fromStdString(title));
}

bool TProjectHostWindow::OpenProject(const std::string& fileName) {
    SetBusy(true);
    const bool opened = Form_->OpenDocument(fileName);
    SetBusy(false);
    // Runs whether or not opening succeeded, so the title matches whatever the form now holds.
    UpdateTitle();
    return opened;
}

// The template is applied before the URL and name, so its values cannot overwrite them. The crawl
// starts only on request.
void TProjectHostWindow::NewProject(const std::string& url, bool start) {
    TOvelDownload& engine = Form_->Engine();
    // The values of the shipped default template: the categories and rules
    // a new project starts with.
    ApplyDefaultTemplateValues(engine.Settings());
    engine.General().SetBaseURL({url});
    engine.General().SetProjectName(ServerOf(url, true));
    UpdateTitle();
    if (start) Form_->Resume();
}

void TProjectHostWindow::SetCommandEnabled(TProjectCommand command, bool enabled) {
    // A command without a menu entry yields a null action and is skipped.
    if (QAction* action = Commands_[command]) action->setEnabled(enabled);
    if (command == kcResume && Update_ != nullptr) Update_->setEnabled(enabled);
}

void TProjectHostWindow::SetEditHandler(TEditHandler handler) { EditHandler_ = std::move(handler); }
void TProjectHostWindow::SetFindContentHandler(std::function<void()> handler) {
    FindContentHandler_ = std::move(handler);
}
void TProjectHostWindow::SetStatusText(const std::string& text) { Status_->setText(QString::fromStdString(text)); }
void TProjectHostWindow::SetProgressText(const std::string& text) {
    ProgressCaption_->setText(QString::fromStdString(text));
}
void TProjectHostWindow::SetProgressVisible(bool visible) { Progress_->setVisible(visible); }
void TProjectHostWindow::SetProgressPosition(int position) { Progress_->setValue(position); }
QString TProjectHostWindow::StatusText() const { return Status_->text(); }
QString TProjectHostWindow::ProgressText() const { return ProgressCaption_->text(); }

// Returns whether the window may go. An unchanged document passes, and so does a changed one
// without options to ask, whose changes are dropped. Otherwise CloseDocument decides: true
// discards the changes, false saves them, and then the result of saving is the answer, so an
// unsuccessful save keeps the window open.
bool TProjectHostWindow::MayClose() {
    TOvelDocument& document = Form_->Doc();
    if (!document.Changed()) return true;
    const bool discard = Services_.Options == nullptr || Services_.Options->CloseDocument(Form_);
    if (discard) return true;
    return Form_->SaveDocument();
}

// Three checks can each refuse by ignoring the event. The document comes last, so nothing is saved
// or discarded when the engine is still busy or the options decline to quit.
void TProjectHostWindow::closeEvent(QCloseEvent* event) {
    if (Form_->Engine().State() != edsReady) {
        ShowMessageBox("Please stop all the downloads in progress before trying to quit Tessarine", mtError, {mbOK},
                       "Can not quiting at this time");
        event->ignore();
        return;
    }
    if (Services_.Options != nullptr && !Services_.Options->CloseApplication()) {
        event->ignore();
        return;
    }
    if (!MayClose()) {
        event->ignore();
        return;
    }
    // The options are saved once the project window is gone (it writes its
    // list layouts into them as it goes).
    event->accept();
}

}  // namespace tessarine
