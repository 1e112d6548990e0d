/*
 * Shows local help pages in a web view and keeps the reader inside the folder of the contents
 * page. A followed link reaches the page object, which asks the window whether the target lies in
 * that folder; if not, the current page stays and a clicked link goes to OpenOutside. The view's
 * signals flow back to the window, which refreshes its title and the Back and Forward actions and
 * passes on the end of loading. The light or dark mark is a script installed before the first
 * address is set.
 */
#include "shell/help_window.h"

#ifdef TESSARINE_WEBENGINE

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace tessarine {
namespace {

constexpr const char* kTitle = "Tessarine Help";

// The style sheet of the pages reads the palette from the root element.
QString ThemeScript() {
    // Lightness runs from 0 to 255, so a window grey of 50 gives "dark" and one of 240 gives
    // "light". The palette is read when the constructor builds the script; a later palette change
    // does not alter it.
    const bool dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
    // Runs before the root element exists: mark it as soon as it is there,
    // before the page is first drawn.
    return QStringLiteral(
               "(function () {"
               "  var mark = function () {"
               "    if (!document.documentElement) return false;"
               "    document.documentElement.setAttribute('data-theme', '%1');"
               "    return true;"
               "  };"
               "  if (!mark()) new MutationObserver(function (changes, observer) {"
               "    if (mark()) observer.disconnect();"
               "  }).observe(document, {childList: true});"
               "})();")
        .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

}  // namespace

// Keeps navigation to the help pages; hands every other clicked link to the
// window's OpenOutside and stays on the page.
class THelpWebPage final : public QWebEnginePage {
public:
    THelpWebPage(QWebEngineProfile* profile, THelpWindow& window) : QWebEnginePage(profile, &window), Window_(window) {}

protected:
    // Frames inside a page may load anything; the folder rule holds for the main frame alone. A
    // redirect that leads the main frame elsewhere is refused without calling OpenOutside, since
    // it was not a click.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (!isMainFrame || Window_.IsHelpPage(url)) return true;
        if (type == NavigationTypeLinkClicked && Window_.OpenOutside) Window_.OpenOutside(url);
        return false;
    }
    // Links that ask for a new window open here like any other link.
    QWebEnginePage* createWindow(WebWindowType) override { return this; }

private:
    THelpWindow& Window_;
};

THelpWindow::THelpWindow(QUrl contents, QWidget* parent)
    : QWidget(parent, Qt::Window),
      Contents_(std::move(contents)),
      Profile_(new QWebEngineProfile(this)),
      View_(new QWebEngineView(this)),
      Page_(new THelpWebPage(Profile_, *this)) {
    setObjectName(QStringLiteral("THelpWindow"));
    setWindowTitle(QString::fromLatin1(kTitle));
    // Closing destroys the window, so a pointer kept elsewhere has to be cleared then.
    setAttribute(Qt::WA_DeleteOnClose);
    OpenOutside = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    QWebEngineScript theme;
    theme.setName(QStringLiteral("theme"));
    theme.setSourceCode(ThemeScript());
    theme.setInjectionPoint(QWebEngineScript::DocumentCreation);
    theme.setWorldId(QWebEngineScript::MainWorld);
    Page_->scripts().insert(theme);
    Page_->setBackgroundColor(QApplication::palette().color(QPalette::Base));
    View_->setPage(Page_);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("helpNavigation"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Back_ = bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("&Back"));
    Forward_ = bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("&Forward"));
    QAction* home = bar->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), QStringLiteral("&Contents"));
    Back_->setShortcut(QKeySequence::Back);
    Forward_->setShortcut(QKeySequence::Forward);
    connect(Back_, &QAction::triggered, View_, &QWebEngineView::back);
    connect(Forward_, &QAction::triggered, View_, &QWebEngineView::forward);
    connect(home, &QAction::triggered, this, [this]() { Navigate(Contents_); });
    connect(View_, &QWebEngineView::titleChanged, this, [this]() { UpdateTitle(); });
    connect(View_, &QWebEngineView::urlChanged, this, [this]() {
        Back_->setEnabled(View_->history()->canGoBack());
        Forward_->setEnabled(View_->history()->canGoForward());
    });
    connect(View_, &QWebEngineView::loadFinished, this, &THelpWindow::Loaded);
    Back_->setEnabled(false);
    Forward_->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(View_, 1);

    // A reading column at the right of the screen, beside the program.
    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1280, 900);
    // An area of 1920 by 1040 at the origin gives a width of min(860, 1152) = 860, a height of 866
    // and a left edge of 1919 - 860 - 24 = 1035.
    const QSize size(qMin(860, area.width() * 3 / 5), area.height() * 5 / 6);
    setGeometry(QRect(QPoint(area.right() - size.width() - 24, area.top() + 24), size));
}

// Child objects would otherwise be deleted in order of creation, the profile first, while a web
// page must not outlive its profile. Profile_ itself is left to the base class.
THelpWindow::~THelpWindow() {
    // The page goes before its profile.
    delete View_;
    View_ = nullptr;
    delete Page_;
    Page_ = nullptr;
}

void THelpWindow::Navigate(const QUrl& url) { View_->setUrl(url); }

QUrl THelpWindow::Location() const { return View_->url(); }

bool THelpWindow::IsHelpPage(const QUrl& url) const {
    if (!url.isLocalFile() || !Contents_.isLocalFile()) return false;
    // With the contents at /opt/help/index.html the folder is /opt/help/ with its slash, so
    // /opt/help2/a.html does not match. Dot segments are resolved first: /opt/help/../a.html
    // becomes /opt/a.html and is refused.
    const QString folder = Contents_.adjusted(QUrl::RemoveFilename).toLocalFile();
    return url.adjusted(QUrl::NormalizePathSegments).toLocalFile().startsWith(folder);
}

void THelpWindow::UpdateTitle() {
    const QString page = View_->title();
    // A page without a title can report its address instead, hence the test for "file:". A page
    // called Printing gives "Printing - Tessarine Help"; one titled like the window gives the
    // plain name, not the name twice.
    const bool named = !page.isEmpty() && page != QLatin1String(kTitle) && !page.startsWith(QLatin1String("file:"));
    setWindowTitle(named ? page + QStringLiteral(" - ") + QLatin1String(kTitle) : QString::fromLatin1(kTitle));
}

}  // namespace tessarine

#endif
