// The project window's commands: the link lists' commands and their
// enables, browsing from the lists and the trees, the Edit commands that
// follow the focus, and the browser's project commands.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDockWidget>
#include <QLineEdit>
#include <QMimeData>
#include <QStringList>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QUrl>

#include <set>

#include "foundation/url_functions.h"
#include "shell/browser_pane.h"
#include "shell/link_list_view.h"
#include "shell/message_dialog.h"
#include "shell/open_in_shell.h"
#include "shell/options_popup_menu.h"
#include "shell/project_form.h"

#include "shell/search_content_form.h"
#include "shell/search_list_box.h"
#include "shell/tree_updater.h"
#include "foundation/log_sink.h"

namespace tessarine {

namespace {

// Reason text that lcIgnore hands to the engine when it moves links from the queue to Ignored.
constexpr const char* kIgnoredByUser = "Ignored by user";

}  // namespace

// The pointers are the ones held in the list's rows, in the order of the view's selected
// positions. Use them at once: a row can go as soon as the engine moves or removes its link.
std::vector<TOvelLink*> TWWWDocForm::SelectedLinks(TLinkListKind kind) const {
    std::vector<TOvelLink*> links;
    for (int position : ListViews_[kind]->SelectedPositions()) links.push_back(Lists_[kind]->Row(position).Link);
    return links;
}

// Enables follow the number of selected rows. Commands that act on a single link need exactly one
// row, the bulk ones take one or more. With three rows selected in Failed, Delete and Retry are
// on, while Locate, Browse and both parent commands stay off.
void TWWWDocForm::ListSelectionChanged(TLinkListKind kind) {
    const size_t selected = ListViews_[kind]->SelectedPositions().size();
    const bool one = selected == 1;
    const bool some = selected >= 1;
    auto& actions = ListActions_[kind];
    // With everything off first, the switch below names just the commands to turn on, and a
    // command that does not belong to this kind stays off.
    for (QAction* action : actions) action->setEnabled(false);
    const auto enable = [&](TListCommand command, bool on) { actions[command]->setEnabled(on); };
    switch (kind) {
        case llInProgress: enable(lcSkip, some); break;
        case llEmails:
            for (TListCommand command : {lcCut, lcCopy, lcSendEmail, lcLocateParent, lcBrowseParent}) enable(command, one);
            enable(lcDelete, some);
            break;
        default:
            for (TListCommand command : {lcLocate, lcBrowse, lcLocateParent, lcBrowseParent}) enable(command, one);
            enable(lcDelete, some);
            if (kind == llQueued) enable(lcIgnore, some);
            if (kind == llFailed) enable(lcRetry, some);
            if (kind == llIgnored) enable(lcAddToQueue, some);
            break;
    }
}

// Single-link commands work on the first selected row, the bulk ones on the whole selection, and
// an empty selection ends quietly. Exceptions stop here because Qt's event loop, which runs the
// commands' handlers, is not built to carry them.
void TWWWDocForm::RunListCommand(TLinkListKind kind, TListCommand command) {
    try {
        const std::vector<TOvelLink*> links = SelectedLinks(kind);
        if (links.empty()) return;
        const TOvelLink& first = *links.front();
        switch (command) {
            case lcLocate: LocateInTree(first.URL()); break;
            case lcLocateParent: LocateInTree(first.Page()); break;
            case lcBrowse:
                if (kind == llReady) {
                    BrowseOffline(first.URL());
                } else {
                    BrowseOnline(first.URL());
                }
                break;
            case lcBrowseParent: BrowseOffline(first.Page()); break;
            case lcDelete: DeleteSelected(kind); break;
            // The engine gets URLs copied out beforehand rather than the row pointers, so rows may
            // come and go while it works. The statuses are source and target; lcAddToQueue makes
            // the reverse move and gives no reason.
            case lcIgnore: Engine().MoveLinks(URLsOf(links), kStatusQueue, kStatusIgnored, kIgnoredByUser); break;
            case lcRetry: Engine().RetryLinks(URLsOf(links)); break;
            case lcAddToQueue: Engine().MoveLinks(URLsOf(links), kStatusIgnored, kStatusQueue); break;
            // Each ends in Ignored, "Skipped by user".
            case lcSkip: Engine().SkipLinks(URLsOf(links)); break;
            case lcCut:
            case lcCopy:
                QApplication::clipboard()->setText(QString::fromStdString(EmailAddressOf(first.URL())));
                // Cut is Copy followed by removal, in that order, so the address is on the
                // clipboard before its link leaves the Emails list. Nothing may use first after
                // this point.
                if (command == lcCut) Engine().RemoveLinks({first.URL()}, {kStatusEmail});
                break;
            case lcSendEmail:
                OpenInShell(QUrl(QString::fromStdString("mailto:" + EmailAddressOf(first.URL()))),
                            "a mail to " + EmailAddressOf(first.URL()), this);
                break;
        }
    } catch (...) {
        LogCaught("desktop: list command");
        // A list command that fails does nothing more.
    }
}

// Copies the strings, so the result stays valid after the links themselves are gone.
std::vector<std::string> TWWWDocForm::URLsOf(const std::vector<TOvelLink*>& links) {
    std::vector<std::string> urls;
    urls.reserve(links.size());
    for (const TOvelLink* link : links) urls.push_back(link->URL());
    return urls;
}

void TWWWDocForm::DeleteSelected(TLinkListKind kind) {
    TreeMenu_->DeleteLinks(URLsOf(SelectedLinks(kind)));
}

// Ready links open offline. For queued, failed and ignored links, Enter forces the offline way,
// and any other activation follows UnfollowedLinksOffline(). In-progress links and emails do not
// react.
void TWWWDocForm::ListActivated(TLinkListKind kind, int position, bool byEnter) {
    // The position may be out of range, for instance -1 for no row, and Row() must not be asked
    // for it.
    if (position < 0 || position >= Lists_[kind]->Count()) return;
    const TOvelLink& link = *Lists_[kind]->Row(position).Link;
    switch (kind) {
        case llReady: BrowseOffline(link.URL()); break;
        case llQueued:
        case llFailed:
        case llIgnored:
            if (byEnter || UnfollowedLinksOffline()) {
                BrowseOffline(link.URL());
            } else {
                BrowseOnline(link.URL());
            }
            break;
        default: break;
    }
}

// Nodes without a URL cannot be browsed and are passed over. A node whose Normal is zero goes
// offline whatever the setting; the others follow UnfollowedLinksOffline(), as in ListActivated.
void TWWWDocForm::TreeActivated(const QModelIndex& index) {
    const TSiteNode* node = TSiteTreeModel::NodeOf(index);
    if (node == nullptr || node->URL.empty()) return;
    if (node->Normal == 0 || UnfollowedLinksOffline()) {
        BrowseOffline(node->URL);
    } else {
        BrowseOnline(node->URL);
    }
}

// ---------------------------------------------------------------- Edit commands

void TWWWDocForm::TreeEdit(QTreeView* view, TEditCommand command) {
    switch (command) {
        case ecDelete: TreeMenu_->DeleteSelection(view); break;
        case ecCut: TreeMenu_->Cut(view); break;
        case ecCopy: TreeMenu_->Copy(view); break;
        case ecPaste: break;
    }
}

// Destroying_ is tested first because focus still moves while the window is torn down, and
// FollowEditFocus would then reach for panes that may be gone.
void TWWWDocForm::FocusChanged(QWidget*, QWidget* now) {
    if (Destroying_ || now == nullptr) return;
    // Focus in another window (a dialog) leaves the state as it is; focus
    // elsewhere in this window counts as leaving the panes below.
    if (now->window() != window()) return;
    FollowEditFocus(now);
}

// The Edit state depends on how many rows are selected as well as on the focus, so a new selection
// must recompute it although the focus has not moved. The focused widget is asked of the
// application, under the same conditions as in FocusChanged.
void TWWWDocForm::SelectionOfFocusChanged() {
    QWidget* focus = QApplication::focusWidget();
    if (Destroying_ || focus == nullptr || focus->window() != window()) return;
    FollowEditFocus(focus);
}

// Focus often sits on a child of the view, such as an editor or the viewport, so ancestors count
// too. Returns null when the widget is in none of the lists.
TLinkListView* TWWWDocForm::ListViewAround(QWidget* widget) const {
    for (TLinkListView* view : ListViews_) {
        if (widget == view || view->isAncestorOf(widget)) return view;
    }
    return nullptr;
}

void TWWWDocForm::ListEdit(TLinkListKind kind, TEditCommand command) {
    switch (command) {
        case ecDelete: DeleteSelected(kind); break;
        // Goes through RunListCommand to share its clipboard and removal steps and its exception
        // handling.
        case ecCut: RunListCommand(kind, lcCut); break;
        case ecCopy: {
            QStringList urls;
            for (const std::string& url : URLsOf(SelectedLinks(kind))) {
                urls << QString::fromStdString(kind == llEmails ? EmailAddressOf(url) : url);
            }
            // One line per selected row: two emails give two bare addresses with a line break
            // between them. With nothing selected the clipboard keeps what it had.
            if (!urls.isEmpty()) QApplication::clipboard()->setText(urls.join(QLatin1Char('\n')));
            break;
        }
        case ecPaste: break;
    }
}

// Finds the pane that holds the focus and gives CommandState_ four enables, in the order Delete,
// Cut, Copy, Paste, with the handler that will run them. Each branch also sets the browser's own
// copy enable, which is on just while the page view has the focus; a new branch must do the same
// or the old value lingers.
void TWWWDocForm::FollowEditFocus(QWidget* now) {
    QComboBox* address = Browser_->AddressCombo();
    QTreeView* tree = nullptr;
    if (now == AllView_ || AllView_->isAncestorOf(now)) tree = AllView_;
    if (now == ReadyView_ || ReadyView_->isAncestorOf(now)) tree = ReadyView_;
    TLinkListView* list = ListViewAround(now);
    // The in-progress list has no Edit commands, so it is let through to the later branches and
    // normally reaches the last one, where everything is off.
    if (list != nullptr && list->Model().Kind() != llInProgress) {
        // The lists' rows: Delete and Copy (the URLs) take any selection,
        // Cut only the Emails list's single address.
        const TLinkListKind kind = list->Model().Kind();
        const size_t selected = list->SelectedPositions().size();
        // Three rows selected in Emails give Delete and Copy but no Cut; one row gives all three.
        // The handler keeps the kind, not the rows, and reads the selection again when a command
        // runs.
        CommandState_.SetEditState(selected > 0, kind == llEmails && selected == 1, selected > 0, false,
                                   [this, kind](TEditCommand command) { ListEdit(kind, command); });
        Browser_->SetCopyEnabled(false);
    } else if (now == address || address->isAncestorOf(now)) {
        // The clipboard is looked at now, so Paste reflects its content at the last focus or
        // selection change.
        const bool paste = QApplication::clipboard()->mimeData() != nullptr && QApplication::clipboard()->mimeData()->hasText();
        CommandState_.SetEditState(true, true, true, paste, [address](TEditCommand command) {
            QLineEdit* edit = address->lineEdit();
            switch (command) {
                case ecDelete: address->clear(); break;
                case ecCut: edit->cut(); break;
                case ecCopy: edit->copy(); break;
                case ecPaste: edit->paste(); break;
            }
        });
        Browser_->SetCopyEnabled(false);
    } else if (tree != nullptr) {
        const bool canDelete = TOvelOptionsPopupMenu::CanDelete(tree);
        const bool oneReady = TreeMenu_->CanCut(tree);
        CommandState_.SetEditState(canDelete, oneReady, oneReady, TOvelOptionsPopupMenu::CanPaste(),
                                   [this, tree](TEditCommand command) { TreeEdit(tree, command); });
        Browser_->SetCopyEnabled(false);
    } else if (now == Browser_->View() || Browser_->View()->isAncestorOf(now)) {
        CommandState_.SetEditState(false, false, true, false, [this](TEditCommand command) {
            if (command == ecCopy) Browser_->CopySelection();
        });
        Browser_->SetCopyEnabled(true);
    } else {
        CommandState_.SetEditState(false, false, false, false, {});
        Browser_->SetCopyEnabled(false);
    }
}

// ---------------------------------------------------------------- browser

void TWWWDocForm::BrowserCompleted(const QString& address, bool local) {
    // Kept for local pages and about:blank too, since SaveExtra stores it with the project.
    // Visited_ below is stricter: online pages, once each, in the order of their first visit.
    LastAddress_ = address.toStdString();
    if (!local && LastAddress_ != "about:blank" &&
        std::find(Visited_.begin(), Visited_.end(), LastAddress_) == Visited_.end()) {
        Visited_.push_back(LastAddress_);
    }
}

void TWWWDocForm::AddPageToCurrentProject() {
    const std::string location = Browser_->Location();
    if (location.empty() || Browser_->IsLocal(location)) return;
    // A link the user adds stands for itself, at level 0.
    TOvelLink link(location);
    link.SetRawLink(location);
    link.SetLevel(0);
    TOvelDownload& engine = Engine();
    // Asked before Enqueue so that a page the project already has brings a warning rather than a
    // second entry.
    if (!engine.IsNewLink(link, true)) {
        ShowMessageBox("This page link already exists in your project file", mtWarning, {mbOK}, "Unable to add link");
        return;
    }
    engine.Enqueue(link);
}

void TWWWDocForm::AddPageToAnyProject() {
    const std::string location = Browser_->Location();
    if (location.empty() || Browser_->IsLocal(location) || !OnAddLinksToAnyProject) return;
    // Same parameter form as in DownloadVisited: a count, then the URLs numbered from zero.
    OnAddLinksToAnyProject({"URLCount=1", "URL0=" + location});
}

void TWWWDocForm::DownloadVisited() {
    if (Visited_.empty()) {
        ShowMessageBox("You can use this option to download the online webpages you have recently visited using the "
                       "built in browser. Since you have visited no online webpages so far, there is nothing you can "
                       "save. Check the help for more information related to this option.",
                       mtInformation, {mbOK}, "No webpages to download");
        return;
    }
    if (!OnAddLinksToAnyProject) return;
    std::vector<std::string> parameters{"URLCount=" + std::to_string(Visited_.size())};
    // Two visited pages give URLCount=2, URL0=... and URL1=..., so the last number is one below
    // the count.
    for (size_t i = 0; i < Visited_.size(); ++i) parameters.push_back("URL" + std::to_string(i) + "=" + Visited_[i]);
    OnAddLinksToAnyProject(parameters);
}

void TWWWDocForm::FullScreenChanged(bool on) {
    // Set before the docks move, so code that reacts to their hiding or showing already sees the
    // new mode.
    InFullScreen_ = on;
    if (on) {
        TreeDock_->hide();
        ListsDock_->hide();
    } else {
        // CommandState_ remembers which panes are wanted, so a pane that was switched off before
        // full screen is not brought back by leaving it.
        if (CommandState_.TreeVisible()) TreeDock_->show();
        if (CommandState_.InfoVisible()) ListsDock_->show();
    }
}

void TWWWDocForm::FindContent() {
    const std::string term = FindEdit_->text().trimmed().toStdString();
    if (!term.empty()) FindResults_->Start(term);
}

// A search borrows the Resume and Pause commands: their states are saved at its begin, switched
// off, and put back at its end. The progress form lives for one search.
void TWWWDocForm::BindFindResults() {
    FindResults_->OnSearchBegin = [this]() {
        ResumeBeforeSearch_ = CommandState_.Resume();
        PauseBeforeSearch_ = CommandState_.Pause();
        CommandState_.SetResume(false);
        CommandState_.SetPause(false);
        SearchProgress_ = std::make_unique<TSearchContentForm>(this);
        SearchProgress_->Open();
    };
    FindResults_->OnSearchProgress = [this](uint8_t percent, const std::string& page, bool& cancel) {
        if (!SearchProgress_) return;
        SearchProgress_->SetProgress(percent, ProgressPageText(page));
        // The form's answer is polled at each report, so a cancel takes effect with the next one.
        // Without a form, cancel keeps the value it came with.
        cancel = SearchProgress_->Cancelled();
    };
    FindResults_->OnSearchEnd = [this]() {
        CommandState_.SetResume(ResumeBeforeSearch_);
        CommandState_.SetPause(PauseBeforeSearch_);
        SearchProgress_.reset();
    };
    FindResults_->OnNavigateLink = [this](const std::string& link) {
        // The term is set before Navigate so that it is already pending when the page arrives.
        Browser_->SetPendingHighlight(FindResults_->Term());
        BrowseTabs_->setCurrentIndex(0);
        Browser_->Navigate(Server_->BaseURLOf() + link);
    };
}

// The hint text "<Search keyword>" counts as no input, and so do blanks alone.
void TWWWDocForm::UpdateFindButton() {
    const QString text = FindEdit_->text().trimmed();
    FindButton_->setEnabled(!text.isEmpty() && text != QStringLiteral("<Search keyword>"));
}

}  // namespace tessarine
