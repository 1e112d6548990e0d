// The desktop program. Until the main window exists, it shows one project
// window: `tessarine PROJECT.tsw` opens a project, `tessarine --new URL`
// starts a new download of URL, and `tessarine` alone an empty project.
// `--screenshot FILE` (with --new) waits for the download to end, shows the
// start page from the downloaded copy and saves a picture of the window.
#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include <iostream>
#include <memory>

#include "foundation/url_functions.h"
#include "options/download_binding.h"
#include "options/options.h"
#include "shell/application_title.h"
#include "shell/auth_form.h"
#include "shell/browser_pane.h"
#include "shell/busy_window.h"
#include "shell/core_dialogs.h"
#include "shell/link_list_view.h"
#include "shell/project_host_window.h"
#include "shell/qt_main_loop.h"

namespace {

using namespace tessarine;

// Drives --screenshot: download, then the start page offline, then the picture.
class TScreenshot final : public QObject {
public:
    TScreenshot(TProjectHostWindow& host, QString file) : Host_(host), File_(std::move(file)) {
        connect(&Poll_, &QTimer::timeout, this, [this]() { Step(); });
        connect(&Host_.Form().Browser(), &TBrowserPane::Completed, this, [this](const QString&, bool local) {
            if (Phase_ == 2 && local) {
                Phase_ = 3;
                // Let the page and the trees paint before the picture.
                QTimer::singleShot(2500, this, [this]() { Shoot(); });
            }
        });
        Poll_.start(200);
    }

private:
    void Step() {
        TWWWDocForm& form = Host_.Form();
        const TOvelState state = form.Engine().State();
        if (Phase_ == 0 && state == edsDownload) Phase_ = 1;
        if (Phase_ == 1 && state == edsReady) {
            Phase_ = 2;
            Poll_.stop();
            QTreeView* tree = form.AllTreeView();
            tree->expandToDepth(1);
            form.ReadyTreeView()->expandToDepth(1);
            form.ListTabs()->setCurrentIndex(llReady);
            const std::vector<std::string>& starts = form.Engine().General().BaseURL();
            if (!starts.empty()) {
                const std::string start = NormalizeURL(starts.front());
                form.LocateInTree(start);
                form.ListView(llReady).setCurrentIndex(form.ListModel(llReady).index(0, 0));
                form.BrowseOffline(start);
            }
        }
    }

    void Shoot() {
        QScreen* screen = Host_.screen();
        QPixmap shot = screen != nullptr ? screen->grabWindow(0, Host_.x(), Host_.y(), Host_.frameGeometry().width(),
                                                              Host_.frameGeometry().height())
                                         : Host_.grab();
        const bool saved = shot.save(File_, "PNG");
        std::cerr << (saved ? "tessarine: screenshot saved to " : "tessarine: could not save ")
                  << File_.toStdString() << '\n';
        QCoreApplication::exit(saved ? 0 : 1);
    }

    TProjectHostWindow& Host_;
    QString File_;
    QTimer Poll_;
    int Phase_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tessarine"));
    QApplication::setApplicationVersion(QStringLiteral(TESSARINE_VERSION));
    SetApplicationTitle("Loading Tessarine ...");

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Copies web sites to disk to browse them offline."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("project"), QStringLiteral("A project file (.tsw) to open."));
    const QCommandLineOption newOption(QStringLiteral("new"), QStringLiteral("Start a new download of <url>."),
                                       QStringLiteral("url"));
    const QCommandLineOption shotOption(QStringLiteral("screenshot"),
                                        QStringLiteral("With --new: save a picture of the window to <file> once the "
                                                       "download has ended, and quit."),
                                        QStringLiteral("file"));
    parser.addOption(newOption);
    parser.addOption(shotOption);
    parser.process(app);

    int result = 0;
    {
        TQtMainLoop loop;
        TOvelOptions options(&loop);
        InstallOptionsDialogs(options);
        options.LoadOptions();
        TOptionsDownloadBinding binding(options);
        InstallLoginPrompt(loop);

        TProjectServices services;
        services.Loop = &loop;
        services.Options = &options;
        services.DownloadOptions = &binding;
        services.Dialer = &binding;
        auto host = std::make_unique<TProjectHostWindow>(services);
        host->show();

        std::unique_ptr<TScreenshot> screenshot;
        const QStringList positional = parser.positionalArguments();
        if (!positional.isEmpty()) {
            if (!host->OpenProject(positional.front().toStdString())) result = 1;
        } else if (parser.isSet(newOption)) {
            if (parser.isSet(shotOption)) {
                screenshot = std::make_unique<TScreenshot>(*host, parser.value(shotOption));
            }
            host->NewProject(parser.value(newOption).toStdString(), true);
        }
        if (result == 0) result = QApplication::exec();
        screenshot.reset();
        host.reset();
        options.SaveOptions();
        SetLoginPrompt({});
        DestroyBusyWindow();
    }
    return result;
}
