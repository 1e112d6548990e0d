// THelpWindow ("Tessarine Help"): shows the help pages in the program's web
// engine, with Back, Forward and Contents. Links to other places than the
// help pages (web sites, mail addresses) go to the desktop's programs
// instead. The pages follow the program's palette: the window marks each
// page as light or dark for the shared style sheet.
//
// Only built with Qt WebEngine (TESSARINE_WEBENGINE). One window is kept by
// shell/help.cpp; it is a child window of the window it was opened for.
// GUI thread only.
#pragma once

#ifdef TESSARINE_WEBENGINE

#include <QUrl>
#include <QWidget>

#include <functional>

class QAction;
class QWebEngineProfile;
class QWebEngineView;

namespace tessarine {

class THelpWebPage;

class THelpWindow final : public QWidget {
    Q_OBJECT
public:
    // `contents` is the URL the Contents button goes to.
    explicit THelpWindow(QUrl contents, QWidget* parent = nullptr);
    ~THelpWindow() override;

    void Navigate(const QUrl& url);
    QUrl Location() const;
    QWebEngineView* View() const { return View_; }
    // Where a clicked link that is not a help page goes (the desktop by default).
    std::function<void(const QUrl& url)> OpenOutside;

signals:
    // A page finished loading (ok false: it could not be shown).
    void Loaded(bool ok);

private:
    friend class THelpWebPage;
    // Whether a link target is one of the help pages (shown here).
    bool IsHelpPage(const QUrl& url) const;
    void UpdateTitle();

    QUrl Contents_;
    QWebEngineProfile* Profile_;
    QWebEngineView* View_;
    THelpWebPage* Page_;
    QAction* Back_;
    QAction* Forward_;
};

}  // namespace tessarine

#endif
