// TBrowserPane: the "Browse" tab of a project window: the navigation tool
// bar (Back, Forward, Stop, Refresh, "Find in page", Print, "View
// Source...", "Properties...", the start-URL, "Go" and "Translate" menus,
// "Block new popup windows" with its count, "Full screen", Copy and the busy
// animation), the address combo with Go, the browser, and a status bar with
// two panels (0 the status text, 1 the link-translation mode).
//
// The browser is Qt WebEngine when the program is built with it: it says
// "Tessarine 1.0" as its user agent, shows no script errors or page message
// boxes, replaces its context menu by the pane's, and redirects popups into
// itself while blocking them. Built without it, the pane opens every page in
// the system's browser and keeps only the address.
//
// Pages of the project's local server are recognised through `IsLocal` and
// shown by their project URL (`ProjectURLOf`), both set by the window.
//
// Threads: GUI thread only.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class QTimer;
class QWebEngineView;
class QWebEngineProfile;

namespace tessarine {

class TBrowserPage;

class TBrowserPane final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kUserAgent = "Tessarine 1.0";

    explicit TBrowserPane(QWidget* parent = nullptr);
    ~TBrowserPane() override;

    // Whether an address is on the project's local server, and its project URL.
    std::function<bool(const std::string& address)> IsLocal;
    std::function<std::string(const std::string& address)> ProjectURLOf;
    // The start URLs for the "Browse" submenu, read when it opens.
    std::function<std::vector<std::string>()> StartURLs;
    // Where an address typed into the combo leads (a downloaded page's copy
    // while browsing offline); unset or empty: the address as typed.
    std::function<std::string(const std::string& typed)> AddressOfTyped;
    // The "Go" and "Translate" menus' file ("address.ini").
    std::string AddressFile;

    void Navigate(const std::string& url);
    // The address shown by the browser (the combo's text once a page completed).
    std::string Location() const;
    std::string Address() const;
    const std::string& PageTitle() const { return PageTitle_; }
    // Panel 0: empty shows "Done", a local-server URL "Offline browse (" +
    // its project URL + ")", anything else as it is.
    void SetStatusText(const std::string& text);
    QString StatusText() const;
    void SetModeText(const QString& text);
    QString ModeText() const;
    // Runs a script in the page shown; `done` gets its result as text (an
    // empty text without a web engine).
    void EvaluateScript(const std::string& script, std::function<void(const QString& result)> done);
    // The text highlighted in the next page that completes.
    void SetPendingHighlight(std::string text) { PendingHighlight_ = std::move(text); }
    const std::string& PendingHighlight() const { return PendingHighlight_; }
    int PopupsBlocked() const { return PopupsBlocked_; }
    bool BlockPopups() const;
    void SetBlockPopups(bool value);
    bool FullScreen() const;
    void SetFullScreen(bool value);
    // Copies the browser's selection to the clipboard.
    void CopySelection();
    void SetCopyEnabled(bool value);
    // The widget that shows pages (the web view, or the fallback label).
    QWidget* View() const { return View_; }
    QComboBox* AddressCombo() const { return Address_; }
    bool HasWebEngine() const;

    // Menu actions the window wires to its commands.
    QAction* AddToAnyProjectAction() const { return AddToAny_; }
    QAction* AddToCurrentProjectAction() const { return AddToCurrent_; }
    QAction* DownloadVisitedAction() const { return DownloadVisited_; }

signals:
    // A page completed; the combo already shows `address`.
    void Completed(const QString& address, bool local);
    void TitleChanged(const QString& caption);
    void BackRequested();
    void FullScreenChanged(bool on);
    void StartURLChosen(const QString& url);

private:
    friend class TBrowserPage;

    void BuildToolBar();
    void FillAddressMenus();
    void Go();
    void PageLoadStarted();
    void PageLoadFinished(bool ok);
    void UpdateTitle();
    void UpdateNavigation();
    void PopupCreated();
    void BeforeNavigation(const std::string& target);
    void ShowContextMenu(const QPoint& position);
    void FindInPage();
    void PrintPage();
    void ViewSource();
    void ShowProperties();
    void OpenAddressEntry(const QString& section, const QString& key);
    std::string PathOf(const std::string& address) const;
    bool Local(const std::string& address) const { return IsLocal && IsLocal(address); }

    QToolBar* ToolBar_;
    QComboBox* Address_;
    QWidget* View_ = nullptr;
    QLabel* Status_;
    QLabel* Mode_;
    QAction* Back_;
    QAction* Forward_;
    QAction* Stop_;
    QAction* Refresh_;
    QAction* FindAction_;
    QAction* Print_;
    QAction* Source_;
    QAction* Properties_;
    QAction* Block_;
    QAction* FullScreen_;
    QAction* Copy_;
    QAction* AddToAny_;
    QAction* AddToCurrent_;
    QAction* DownloadVisited_;
    QMenu* StartMenu_;
    QMenu* GoMenu_;
    QMenu* TranslateMenu_;
    QMenu* Popup_;
    QLabel* Busy_;
    QTimer* BusyTimer_;
    int BusyStep_ = 0;
    bool AddressMenusFilled_ = false;
    int PopupsBlocked_ = 0;
    std::string PageTitle_;
    std::string PendingHighlight_;
    std::string Fallback_;  // the address without a web engine
#ifdef TESSARINE_WEBENGINE
    QWebEngineProfile* Profile_ = nullptr;
    QWebEngineView* Web_ = nullptr;
    TBrowserPage* Page_ = nullptr;
#endif
};

// The script that marks every occurrence of `term` in a page (any case)
// with a span "IESnifferMark" in black on yellow.
std::string HighlightScript(const std::string& term);

// The "Go" and "Translate" menus' default file, written when it is missing.
std::string DefaultAddressFile();

}  // namespace tessarine
