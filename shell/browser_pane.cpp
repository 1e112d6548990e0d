/*
 * Puts a toolbar, an address row, a page view and a status line into one widget. With
 * TESSARINE_WEBENGINE defined, the signals of a Qt WebEngine view drive the buttons, title and
 * status; otherwise a label takes its place and Navigate hands addresses to the desktop's browser.
 * Typed addresses and the entries of the Go and Translate menus both end in Navigate. Local()
 * tells pages of the local server from online ones, and for local pages PathOf supplies the
 * project's address where one is shown or passed on. Optional callbacks are tested before use.
 */
#include "shell/browser_pane.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>

#include "foundation/ini_files.h"
#include "foundation/url_functions.h"
#include "shell/open_in_shell.h"

#ifdef TESSARINE_WEBENGINE
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#endif

namespace tessarine {

namespace {

// The maker's product page, opened by a click on the busy animation.
constexpr const char* kProductPage = "https://tessarine.example/";
// One frame for each step of the busy timer. The constructor counts modulo 4, so a frame more or
// less needs a change there too.
constexpr const char* kSpinner[] = {"|", "/", "-", "\\"};

// The first content of the address file. A section fills the menu of the same name, a key is the
// menu text, and its value is the address to open, in which OpenAddressEntry replaces {URL} and
// {DOMAIN}.
const char* kDefaultAddressIni =
    "[Go]\r\n"
    "Archived copies of this page=https://web.archive.org/web/*/{URL}\r\n"
    "Pages of this site in a search engine=https://duckduckgo.com/?q=site%3A{DOMAIN}\r\n"
    "[Translate]\r\n"
    "Translate this page=https://translate.google.com/translate?u={URL}\r\n";

}  // namespace

#ifdef TESSARINE_WEBENGINE
// The pane's page: no message boxes or script errors, popups redirected
// while blocked, and every navigation reported before it starts.
class TBrowserPage final : public QWebEnginePage {
public:
    TBrowserPage(QWebEngineProfile* profile, TBrowserPane& pane) : QWebEnginePage(profile, &pane), Pane_(pane) {}

protected:
    // Script dialogs are answered without being shown, so a page cannot hold up the pane: an alert
    // returns at once, a confirmation gets yes and a prompt gets its own default.
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return true; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString& defaultValue, QString* result) override {
        if (result != nullptr) *result = defaultValue;
        return true;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
    // Only the main frame is reported, so a page's inner frames do not switch the pane's actions.
    // No navigation is refused.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (isMainFrame) Pane_.BeforeNavigation(url.toString().toStdString());
        return true;
    }
    QWebEnginePage* createWindow(WebWindowType) override {
        // Returning this page makes the popup's address load in the pane itself instead of a new
        // window. The counter on the toolbar goes up by one each time.
        if (Pane_.BlockPopups()) {
            Pane_.PopupCreated();
            return this;
        }
        // An allowed popup gets a browser window of its own.
        auto* view = new QWebEngineView;
        // The window has no parent, so it must free itself when closed. Its page is a child of the
        // view and goes with it.
        view->setAttribute(Qt::WA_DeleteOnClose);
        // This is a plain page on the same profile, so its navigations do not reach the pane and
        // leave its actions alone.
        auto* page = new QWebEnginePage(profile(), view);
        view->setPage(page);
        view->resize(800, 600);
        view->show();
        return page;
    }

private:
    TBrowserPane& Pane_;
};
#else
class TBrowserPage {};
#endif

std::string DefaultAddressFile() { return kDefaultAddressIni; }

// The order matters: BuildToolBar makes Back_ and Forward_, which UpdateNavigation needs, and
// places Busy_, which the initializer list has already made. View_ must be set in either build
// before the layout takes it.
TBrowserPane::TBrowserPane(QWidget* parent)
    : QWidget(parent),
      ToolBar_(new QToolBar(this)),
      Address_(new QComboBox(this)),
      Status_(new QLabel(this)),
      Mode_(new QLabel(this)),
      Busy_(new QLabel(this)),
      BusyTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("browsePane"));
    Address_->setObjectName(QStringLiteral("address"));
    Address_->setEditable(true);
    // The combo box must not add typed text to its list by itself.
    Address_->setInsertPolicy(QComboBox::NoInsert);
    Address_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Status_->setObjectName(QStringLiteral("statusText"));
    Mode_->setObjectName(QStringLiteral("modeText"));
    Busy_->setObjectName(QStringLiteral("busyAnimation"));
    Busy_->setFixedWidth(18);
    Busy_->setAlignment(Qt::AlignCenter);
    // One step every 150 ms, so a full turn of four frames takes 600 ms. The timer runs only
    // between PageLoadStarted and PageLoadFinished.
    BusyTimer_->setInterval(150);
    connect(BusyTimer_, &QTimer::timeout, this, [this]() {
        BusyStep_ = (BusyStep_ + 1) % 4;
        Busy_->setText(QString::fromLatin1(kSpinner[BusyStep_]));
    });

    BuildToolBar();

#ifdef TESSARINE_WEBENGINE
    // A profile made without a storage name is off the record, so cookies and cache stay in memory
    // and end with the pane.
    Profile_ = new QWebEngineProfile(this);
    Profile_->setHttpUserAgent(QString::fromLatin1(kUserAgent));
    Web_ = new QWebEngineView(this);
    Page_ = new TBrowserPage(Profile_, *this);
    Web_->setPage(Page_);
    // Makes a right click emit customContextMenuRequested, so that Popup_ opens instead of the
    // engine's own menu.
    Web_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Scripts must be allowed to open windows for their popups to reach createWindow, where they
    // are redirected and counted. With this off the counter would miss them.
    Page_->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    connect(Web_, &QWidget::customContextMenuRequested, this, &TBrowserPane::ShowContextMenu);
    connect(Web_, &QWebEngineView::loadStarted, this, &TBrowserPane::PageLoadStarted);
    connect(Web_, &QWebEngineView::loadFinished, this, &TBrowserPane::PageLoadFinished);
    connect(Web_, &QWebEngineView::titleChanged, this, [this](const QString& title) {
        PageTitle_ = title.toStdString();
        UpdateTitle();
    });
    // The address can change without a full load, for example through a link to an anchor, and
    // Back and Forward must follow that too.
    connect(Web_, &QWebEngineView::urlChanged, this, [this]() { UpdateNavigation(); });
    // When the pointer leaves a link the text is empty, which SetStatusText turns into "Done".
    connect(Page_, &QWebEnginePage::linkHovered, this,
            [this](const QString& url) { SetStatusText(url.toStdString()); });
    View_ = Web_;
#else
    auto* fallback = new QLabel(QStringLiteral("Pages open in your web browser."), this);
    fallback->setAlignment(Qt::AlignCenter);
    fallback->setObjectName(QStringLiteral("browserFallback"));
    View_ = fallback;
#endif

    auto* addressRow = new QHBoxLayout;
    addressRow->setContentsMargins(4, 0, 4, 0);
    addressRow->addWidget(new QLabel(QStringLiteral("Address"), this));
    addressRow->addWidget(Address_, 1);
    auto* go = new QToolButton(this);
    go->setText(QStringLiteral("Go"));
    go->setObjectName(QStringLiteral("go"));
    go->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    go->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    connect(go, &QToolButton::clicked, this, &TBrowserPane::Go);
    addressRow->addWidget(go);
    // The button, the Return key and a choice from the list all lead to Go, which reads the text
    // of the box. That is why the index passed by activated is dropped.
    connect(Address_->lineEdit(), &QLineEdit::returnPressed, this, &TBrowserPane::Go);
    connect(Address_, &QComboBox::activated, this, [this](int) { Go(); });

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    status->addWidget(Status_, 1);
    status->addPermanentWidget(Mode_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(ToolBar_);
    layout->addLayout(addressRow);
    layout->addWidget(View_, 1);
    layout->addWidget(status);
    // Sets the first state. An empty text shows "Done" without asking Local(), and Back and
    // Forward start disabled because there is no history yet.
    SetStatusText({});
    UpdateNavigation();
}

TBrowserPane::~TBrowserPane() {
#ifdef TESSARINE_WEBENGINE
    // The page goes before its profile.
    delete Web_;
    Web_ = nullptr;
    // The page is a child of the pane and not of the view, so deleting the view does not delete
    // it. Profile_ is left to the pane's base class, which deletes the remaining children
    // afterwards.
    delete Page_;
    Page_ = nullptr;
#endif
}

bool TBrowserPane::HasWebEngine() const {
#ifdef TESSARINE_WEBENGINE
    return true;
#else
    return false;
#endif
}

// Runs before the web view exists, so the handlers made here may use Web_ and Page_ only when an
// action is triggered, not while the bar is built.
void TBrowserPane::BuildToolBar() {
    ToolBar_->setObjectName(QStringLiteral("navigation"));
    ToolBar_->setIconSize(QSize(16, 16));
    ToolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QStyle* s = style();
    Back_ = ToolBar_->addAction(s->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Back"));
    Forward_ = ToolBar_->addAction(s->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("Forward"));
    Stop_ = ToolBar_->addAction(s->standardIcon(QStyle::SP_BrowserStop), QStringLiteral("Stop"));
    Refresh_ = ToolBar_->addAction(s->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Refresh"));
    // Back is left out on purpose of this loop and keeps its caption beside the icon; the other
    // three show the icon alone.
    for (QAction* a : {Forward_, Stop_, Refresh_}) {
        if (auto* button = qobject_cast<QToolButton*>(ToolBar_->widgetForAction(a))) {
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
    }
    ToolBar_->addSeparator();

    StartMenu_ = new QMenu(QStringLiteral("Browse"), this);
    StartMenu_->setObjectName(QStringLiteral("startUrlMenu"));
    // The list is built anew each time the menu opens, so it follows the current start addresses.
    // Without a StartURLs callback it stays empty.
    connect(StartMenu_, &QMenu::aboutToShow, this, [this]() {
        StartMenu_->clear();
        if (!StartURLs) return;
        for (const std::string& url : StartURLs()) {
            const QString text = QString::fromStdString(url);
            // The text is captured by value, because the list it came from is gone when the entry
            // is clicked.
            StartMenu_->addAction(text, this, [this, text]() { emit StartURLChosen(text); });
        }
    });
    GoMenu_ = new QMenu(QStringLiteral("Go"), this);
    TranslateMenu_ = new QMenu(QStringLiteral("Translate"), this);
    // Both menus share one handler, and whichever opens first fills the two of them.
    for (QMenu* menu : {GoMenu_, TranslateMenu_}) {
        connect(menu, &QMenu::aboutToShow, this, &TBrowserPane::FillAddressMenus);
    }
    for (QMenu* menu : {StartMenu_, GoMenu_, TranslateMenu_}) {
        auto* button = new QToolButton(ToolBar_);
        button->setText(menu->title());
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
        ToolBar_->addWidget(button);
    }
    ToolBar_->addSeparator();
    FindAction_ = ToolBar_->addAction(s->standardIcon(QStyle::SP_FileDialogContentsView), QStringLiteral("Find in page"));
    Print_ = ToolBar_->addAction(QStringLiteral("Print"));
    // These two actions are not put on the toolbar; they appear in the context menu below.
    Source_ = new QAction(QStringLiteral("View Source..."), this);
    Properties_ = new QAction(QStringLiteral("Properties..."), this);
    Copy_ = ToolBar_->addAction(QStringLiteral("Copy"));
    Copy_->setEnabled(false);
    ToolBar_->addSeparator();
    // The caption is the number of popups blocked so far. The action starts checked, so popups are
    // blocked until the user or SetBlockPopups changes that.
    Block_ = ToolBar_->addAction(QStringLiteral("(0)"));
    Block_->setObjectName(QStringLiteral("blockPopups"));
    Block_->setCheckable(true);
    Block_->setChecked(true);
    Block_->setToolTip(QStringLiteral("Block new popup windows"));
    FullScreen_ = ToolBar_->addAction(QStringLiteral("Full screen"));
    FullScreen_->setCheckable(true);
    ToolBar_->addWidget(Busy_);
    auto* product = ToolBar_->addAction(QStringLiteral("Tessarine"));
    product->setToolTip(QStringLiteral("Tessarine on the web"));
    connect(product, &QAction::triggered, this,
            [this]() { OpenInShell(QUrl(QString::fromLatin1(kProductPage)), "the product page", this); });

    AddToAny_ = new QAction(QStringLiteral("Add &current page link to any project ..."), this);
    AddToCurrent_ = new QAction(QStringLiteral("Add this page link to current project"), this);
    DownloadVisited_ = new QAction(QStringLiteral("Download visited web pages"), this);
    Popup_ = new QMenu(this);
    // The menu takes the same action objects as the toolbar, so enabling or disabling one shows in
    // both places.
    for (QAction* a : {Back_, Forward_, Refresh_}) Popup_->addAction(a);
    Popup_->addSeparator();
    Popup_->addAction(Copy_);
    Popup_->addAction(Source_);
    Popup_->addAction(Properties_);
    Popup_->addSeparator();
    for (QAction* a : {AddToAny_, AddToCurrent_, DownloadVisited_}) Popup_->addAction(a);

    // The signal goes out before the history moves, so a directly connected slot still sees the
    // page that is being left.
    connect(Back_, &QAction::triggered, this, [this]() {
        emit BackRequested();
#ifdef TESSARINE_WEBENGINE
        Web_->back();
#endif
    });
#ifdef TESSARINE_WEBENGINE
    connect(Forward_, &QAction::triggered, this, [this]() { Web_->forward(); });
    connect(Stop_, &QAction::triggered, this, [this]() { Web_->stop(); });
    connect(Refresh_, &QAction::triggered, this, [this]() { Web_->reload(); });
#endif
    connect(FindAction_, &QAction::triggered, this, &TBrowserPane::FindInPage);
    connect(Print_, &QAction::triggered, this, &TBrowserPane::PrintPage);
    connect(Source_, &QAction::triggered, this, &TBrowserPane::ViewSource);
    connect(Properties_, &QAction::triggered, this, &TBrowserPane::ShowProperties);
    connect(Copy_, &QAction::triggered, this, &TBrowserPane::CopySelection);
    // toggled fires for a click and for SetFullScreen alike, but not when the value stays the
    // same, so a listener may set the state back without starting a loop.
    connect(FullScreen_, &QAction::toggled, this, &TBrowserPane::FullScreenChanged);
}

// The checked state of the action is the setting itself. No second flag has to be kept in step
// with it.
bool TBrowserPane::BlockPopups() const { return Block_->isChecked(); }
void TBrowserPane::SetBlockPopups(bool value) { Block_->setChecked(value); }
bool TBrowserPane::FullScreen() const { return FullScreen_->isChecked(); }
void TBrowserPane::SetFullScreen(bool value) { FullScreen_->setChecked(value); }
void TBrowserPane::SetCopyEnabled(bool value) { Copy_->setEnabled(value); }

// Called by the page for each redirected popup. The count is not started again for a new page: the
// third one blocked shows "(3)" wherever it came from.
void TBrowserPane::PopupCreated() {
    ++PopupsBlocked_;
    Block_->setText(QStringLiteral("(%1)").arg(PopupsBlocked_));
}

void TBrowserPane::Navigate(const std::string& url) {
    Address_->setEditText(QString::fromStdString(url));
#ifdef TESSARINE_WEBENGINE
    Web_->setUrl(QUrl::fromUserInput(QString::fromStdString(url)));
#else
    // No page reports the navigation in this build, so it is done by hand. Fallback_ is set before
    // Completed goes out, so that a listener asking Location() gets the new address.
    BeforeNavigation(url);
    Fallback_ = url;
    if (url != "about:blank") QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(url)));
    emit Completed(QString::fromStdString(url), Local(url));
#endif
}

// Blank input is ignored. AddressOfTyped may turn the text into another address; when it is unset
// or answers with an empty string, the text is used as typed.
void TBrowserPane::Go() {
    const std::string text = Address_->currentText().trimmed().toStdString();
    if (text.empty()) return;
    const std::string address = AddressOfTyped ? AddressOfTyped(text) : std::string();
    Navigate(address.empty() ? text : address);
}

// The address of the page shown, unlike Address(), which returns the text of the box and may hold
// something the user is still typing.
std::string TBrowserPane::Location() const {
#ifdef TESSARINE_WEBENGINE
    return Web_->url().toString().toStdString();
#else
    return Fallback_;
#endif
}

std::string TBrowserPane::Address() const { return Address_->currentText().toStdString(); }

// Without a ProjectURLOf callback the address comes back unchanged.
std::string TBrowserPane::PathOf(const std::string& address) const {
    return ProjectURLOf ? ProjectURLOf(address) : address;
}

void TBrowserPane::SetStatusText(const std::string& text) {
    if (text.empty()) {
        Status_->setText(QStringLiteral("Done"));
    } else if (Local(text)) {
        Status_->setText(QString::fromStdString("Offline browse (" + PathOf(text) + ")"));
    } else {
        Status_->setText(QString::fromStdString(text));
    }
}

QString TBrowserPane::StatusText() const { return Status_->text(); }
void TBrowserPane::SetModeText(const QString& text) { Mode_->setText(text); }
QString TBrowserPane::ModeText() const { return Mode_->text(); }

// Builds a script that marks `term` in the page. `term` must not be empty, because the search
// advances by its length and would never end. Text nodes are collected before any is replaced, so
// the walk does not meet its own spans. For "an" in "Banana" the pieces are "B", a marked "an", an
// empty text, a marked "an" and "a".
std::string HighlightScript(const std::string& term) {
    // JSON does the quoting, so quotes and backslashes in the term cannot break the script.
    // QJsonDocument takes only an array or object, hence the array here and the [0] at the
    // script's end: a"b goes in as ["a\"b"][0].
    const QByteArray quoted = QJsonDocument(QJsonArray{QString::fromStdString(term)}).toJson(QJsonDocument::Compact);
    // Every occurrence in the text of the page and its frames, any case,
    // inside words too, goes into a marked span; scripts and styles are not text.
    return "(function (term) {\n"
           "  var lower = term.toLowerCase();\n"
           "  function mark(doc) {\n"
           "    if (!doc || !doc.body) return;\n"
           "    var walker = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT, null), nodes = [];\n"
           "    while (walker.nextNode()) nodes.push(walker.currentNode);\n"
           "    nodes.forEach(function (node) {\n"
           "      var parent = node.parentNode;\n"
           "      if (!parent || /^(SCRIPT|STYLE|NOSCRIPT)$/.test(parent.nodeName)) return;\n"
           "      var text = node.nodeValue, at = text.toLowerCase().indexOf(lower), start = 0;\n"
           "      if (at < 0) return;\n"
           "      var pieces = doc.createDocumentFragment();\n"
           "      while (at >= 0) {\n"
           "        pieces.appendChild(doc.createTextNode(text.substring(start, at)));\n"
           "        var span = doc.createElement('span');\n"
           "        span.id = 'IESnifferMark';\n"
           "        span.setAttribute('style', 'color: #000000; background-color: #FFFF00');\n"
           "        span.textContent = text.substr(at, term.length);\n"
           "        pieces.appendChild(span);\n"
           "        start = at + term.length;\n"
           "        at = text.toLowerCase().indexOf(lower, start);\n"
           "      }\n"
           "      pieces.appendChild(doc.createTextNode(text.substring(start)));\n"
           "      parent.replaceChild(pieces, node);\n"
           "    });\n"
           "    var frames = doc.querySelectorAll('iframe, frame');\n"
           "    for (var i = 0; i < frames.length; ++i) { try { mark(frames[i].contentDocument); } catch (e) {} }\n"
           "  }\n"
           "  mark(document);\n"
           "})(" + quoted.toStdString() + "[0]);";
}

// With the engine, `done` runs later, after this function has returned, so what it captures must
// live until then. Without it, `done` is called at once with an empty string. It must be callable
// in both cases.
void TBrowserPane::EvaluateScript(const std::string& script, std::function<void(const QString& result)> done) {
#ifdef TESSARINE_WEBENGINE
    Page_->runJavaScript(QString::fromStdString(script),
                         [done = std::move(done)](const QVariant& result) { done(result.toString()); });
#else
    (void)script;
    done(QString());
#endif
}

void TBrowserPane::PageLoadStarted() {
    BusyTimer_->start();
    UpdateNavigation();
}

// The success flag is ignored, so a failed load also stops the animation, updates the box and
// emits Completed.
void TBrowserPane::PageLoadFinished(bool) {
#ifdef TESSARINE_WEBENGINE
    const std::string location = Location();
    Address_->setEditText(QString::fromStdString(location));
    const bool local = Local(location);
    if (local) {
        // Links that leave the local server cannot be followed offline.
        const std::string base = location.substr(0, location.find('/', location.find("//") + 2) + 1);
        Page_->runJavaScript(QString::fromStdString(
            "for (const a of document.links) { if (!a.href.startsWith('" + base +
            "')) a.style.cursor = 'no-drop'; }"));
    }
    // The term serves one load only. Clearing it keeps the pages visited next from being marked as
    // well.
    if (!PendingHighlight_.empty()) {
        Page_->runJavaScript(QString::fromStdString(HighlightScript(PendingHighlight_)));
        PendingHighlight_.clear();
    }
    UpdateTitle();
    // Sent only in the engine build, since Navigate emits Completed itself in the other one.
    emit Completed(QString::fromStdString(location), local);
#endif
    BusyTimer_->stop();
    Busy_->clear();
    UpdateNavigation();
}

// Gives "Offline Browse (Page A)" for a local page and "Browse (Page A)" for an online one.
// Without a page title the brackets are left out.
void TBrowserPane::UpdateTitle() {
    const bool local = Local(Location());
    std::string caption = local ? "Offline Browse " : "Browse ";
    if (!PageTitle_.empty()) caption += "(" + PageTitle_ + ")";
    emit TitleChanged(QString::fromStdString(caption));
}

void TBrowserPane::UpdateNavigation() {
#ifdef TESSARINE_WEBENGINE
    Back_->setEnabled(Web_->history()->canGoBack());
    Forward_->setEnabled(Web_->history()->canGoForward());
#else
    Back_->setEnabled(false);
    Forward_->setEnabled(false);
#endif
}

// Called before the page changes, so it judges the address being opened and not Location(). Links
// can be added to a project only from online pages, because a local page's address is that of the
// local server.
void TBrowserPane::BeforeNavigation(const std::string& target) {
    const bool online = !Local(target);
    AddToAny_->setEnabled(online);
    AddToCurrent_->setEnabled(online);
}

// The position is relative to the view and not to the pane, so View_ has to do the mapping.
void TBrowserPane::ShowContextMenu(const QPoint& position) {
    Popup_->popup(View_->mapToGlobal(position));
}

void TBrowserPane::CopySelection() {
#ifdef TESSARINE_WEBENGINE
    Page_->triggerAction(QWebEnginePage::Copy);
#endif
}

void TBrowserPane::FindInPage() {
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("Find in page"), QStringLiteral("Find what:"),
                                               QLineEdit::Normal, {}, &ok);
    // The flag is needed because an empty text alone does not tell Cancel from OK. OK with an
    // empty text goes on, and findText then clears the earlier search.
    if (!ok) return;
#ifdef TESSARINE_WEBENGINE
    Page_->findText(text);
#endif
}

void TBrowserPane::PrintPage() {
#ifdef TESSARINE_WEBENGINE
    auto printer = std::make_shared<QPrinter>();
    QPrintDialog dialog(printer.get(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    // Printing goes on after this function returns. The handler's copy of the shared pointer keeps
    // the printer alive until printFinished, and the single-shot connection then drops the handler
    // and the printer with it.
    connect(Web_, &QWebEngineView::printFinished, this, [printer](bool) {}, Qt::SingleShotConnection);
    Web_->print(printer.get());
#endif
}

void TBrowserPane::ViewSource() {
#ifdef TESSARINE_WEBENGINE
    const QString title = QString::fromStdString(Location());
    // The HTML arrives later, so the title is taken now and captured by value; the user may have
    // moved on by then. The handler does not use the pane, and its window has no parent and frees
    // itself on closing.
    Page_->toHtml([title](const QString& html) {
        auto* viewer = new QPlainTextEdit;
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->setReadOnly(true);
        viewer->setWindowTitle(title);
        viewer->setPlainText(html);
        viewer->resize(800, 600);
        viewer->show();
    });
#endif
}

// exec() blocks until the dialog is closed, so the dialog can live on the stack and take its child
// widgets with it. The address is that of the page, not the text of the box.
void TBrowserPane::ShowProperties() {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Properties"));
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Title :"), new QLabel(QString::fromStdString(PageTitle_), &dialog));
    auto* address = new QLabel(QString::fromStdString(Location()), &dialog);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QStringLiteral("Address :"), address);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    form->addRow(buttons);
    dialog.exec();
}

void TBrowserPane::FillAddressMenus() {
    // While no file name is set the flag stays off, so a later opening can still fill the menus.
    // Once filled they are not read again, and keys added to the file do not show up in this pane.
    if (AddressMenusFilled_ || AddressFile.empty()) return;
    AddressMenusFilled_ = true;
    std::error_code error;
    // The default list is written when no file is found, so the user's own entries stay. The
    // error_code form reports a failure without throwing.
    if (!std::filesystem::exists(AddressFile, error)) {
        QFile file(QString::fromStdString(AddressFile));
        if (file.open(QIODevice::WriteOnly)) file.write(kDefaultAddressIni);
    }
    TOvelIniFile ini(AddressFile);
    for (const auto& [menu, section] : {std::pair{GoMenu_, QStringLiteral("Go")},
                                        std::pair{TranslateMenu_, QStringLiteral("Translate")}}) {
        std::vector<std::string> keys;
        ini.ReadSection(section.toStdString(), keys);
        for (const std::string& key : keys) {
            const QString name = QString::fromStdString(key);
            // The values are read from "GO" (the same section: names compare without case).
            const QString values = section == QStringLiteral("Go") ? QStringLiteral("GO") : section;
            // Only the section and key are kept, by value. The address is read from the file at
            // each click, so an edited value works at once.
            menu->addAction(name, this, [this, values, name]() { OpenAddressEntry(values, name); });
        }
        menu->addSeparator();
        // Added after the entries, and also when the section is empty, so the user can always
        // reach the file.
        menu->addAction(QStringLiteral("Customize ..."), this, [this]() {
            OpenInShell(QUrl::fromLocalFile(QString::fromStdString(AddressFile)), "the address list", this);
        });
    }
}

void TBrowserPane::OpenAddressEntry(const QString& section, const QString& key) {
    TOvelIniFile ini(AddressFile);
    std::string value = ini.ReadString(section.toStdString(), key.toStdString(), "");
    // The entry may have been removed or emptied since the menu was filled; then nothing is
    // opened.
    if (value.empty()) return;
    std::string address = Location();
    // An outside service cannot reach the local server, so it is given the project's address of
    // the page.
    if (Local(address)) address = PathOf(address);
    const std::string domain = ServerOf(address);
    for (const auto& [mark, text] : {std::pair<std::string, std::string>{"{URL}", address},
                                     std::pair<std::string, std::string>{"{DOMAIN}", domain}}) {
        for (size_t at = value.find(mark); at != std::string::npos; at = value.find(mark, at + text.size())) {
            value.replace(at, mark.size(), text);
        }
    }
    Navigate(value);
}

}  // namespace tessarine
