// The desktop program. One instance runs per user: a second start hands its
// project file (or, with --new, its URL as a links message) to the running
// instance, which comes to the front, and ends.
//
//   tessarine [PROJECT.tsw]        open a project (in the running instance)
//   tessarine --new URL [--new URL] new projects that download at once
//   --write-language FILE          write the texts of the windows as a
//                                  language file (.lni) and quit
//   --screenshot FILE              once every project has finished
//                                  downloading (at once without projects,
//                                  the newest recent project selected),
//                                  show the first start page from the
//                                  downloaded copy, save a picture of the
//                                  main window and quit
//   --screenshot-downloading FILE  save a picture of the main window while
//                                  the first project downloads, once it has
//                                  a page downloaded and a fetch in its In
//                                  Progress list shows figures, and quit
//                                  (for a site that sends slowly)
//
// TESSARINE_TRACE_INSTANCE=1 writes one line to stderr per single-instance
// event (first instance, hand-over, each message taken), for tests.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QScreen>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "foundation/url_functions.h"
#include "options/download_binding.h"
#include "options/options.h"
#include "plugins/plugins_front_end.h"
#include "plugins/plugins_manager.h"
#include "shell/application_title.h"
#include "shell/auth_form.h"
#include "shell/browser_pane.h"
#include "shell/busy_window.h"
#include "shell/core_dialogs.h"
#include "shell/instance_channel.h"
#include "shell/language_hook.h"
#include "shell/language_menu.h"
#include "shell/language_texts.h"
#include "shell/message_dialog.h"
#include "shell/link_list_view.h"
#include "shell/main_form.h"
#include "shell/welcome_panel.h"
#include "shell/qt_main_loop.h"

namespace {

using namespace tessarine;

bool Tracing() {
    const char* value = std::getenv("TESSARINE_TRACE_INSTANCE");
    return value != nullptr && *value != '\0' && std::string(value) != "0";
}

void Trace(const std::string& line) {
    if (Tracing()) std::cerr << "tessarine: " << line << std::endl;
}

// Drives --screenshot: every download to its end, the first start page
// offline, then the picture. With `duringDownload` the picture is taken
// while the first project downloads instead, once it has a page downloaded
// (the trees and the Ready list show something) and its In Progress list
// shows a fetch's figures.
class TScreenshot final : public QObject {
public:
    TScreenshot(TMainForm& main, QString file, bool downloads, bool duringDownload)
        : Main_(main), File_(std::move(file)), Phase_(downloads ? 0 : 2), DuringDownload_(duringDownload) {
        connect(&Poll_, &QTimer::timeout, this, [this]() { Step(); });
        Poll_.start(200);
    }

private:
    // The first project downloads, has a page, and one of its fetches shows
    // how much is done.
    bool FetchFiguresShown() {
        TDocuments& documents = Main_.Documents();
        if (documents.Count() == 0) return false;
        TWWWDocForm& form = *documents.Items(0);
        if (form.Engine().State() != edsDownload || form.ListModel(llReady).Count() == 0) return false;
        TLinkListModel& progress = form.ListModel(llInProgress);
        constexpr size_t kDoneColumn = 2;
        for (int row = 0; row < progress.Count(); ++row) {
            if (!progress.Row(row).Texts[kDoneColumn].empty()) return true;
        }
        return false;
    }

    void Step() {
        TDocuments& documents = Main_.Documents();
        if (DuringDownload_) {
            if (!FetchFiguresShown()) return;
            Poll_.stop();
            Main_.Pages()->setCurrentIndex(0);
            documents.Items(0)->AllTreeView()->expandToDepth(1);
            // Long enough for a few more figures, short of the download's end.
            QTimer::singleShot(1500, this, [this]() { Shoot(); });
            return;
        }
        if (Phase_ == 0) {
            bool started = documents.Count() > 0;
            for (int i = 0; i < documents.Count(); ++i) {
                if (documents.Items(i)->Engine().Ready().Count() == 0 &&
                    documents.Items(i)->Engine().State() != edsDownload) {
                    started = false;
                }
            }
            if (started) Phase_ = 1;
        }
        if (Phase_ == 1) {
            for (int i = 0; i < documents.Count(); ++i) {
                if (documents.Items(i)->Engine().State() != edsReady) return;
            }
            Phase_ = 2;
            for (int i = documents.Count() - 1; i >= 0; --i) Show(*documents.Items(i));
            if (documents.Count() > 0) Main_.Pages()->setCurrentIndex(0);
        }
        if (Phase_ == 2) {
            Phase_ = 3;
            // Without projects: the newest recent project selected, with its summary.
            QTreeWidget* recent = Main_.Welcome().RecentList();
            if (documents.Count() == 0 && recent->topLevelItemCount() > 0) {
                recent->setCurrentItem(recent->topLevelItem(0));
            }
            Poll_.stop();
            // Let the pages and the trees paint before the picture.
            QTimer::singleShot(documents.Count() > 0 ? 4000 : 1500, this, [this]() { Shoot(); });
        }
    }

    static void Show(TWWWDocForm& form) {
        form.AllTreeView()->expandToDepth(1);
        form.ReadyTreeView()->expandToDepth(1);
        form.ListTabs()->setCurrentIndex(llReady);
        const std::vector<std::string> starts = form.Engine().StartURLs();
        if (starts.empty()) return;
        const std::string start = NormalizeURL(starts.front());
        form.LocateInTree(start);
        form.ListView(llReady).setCurrentIndex(form.ListModel(llReady).index(0, 0));
        form.BrowseOffline(start);
    }

    void Shoot() {
        QScreen* screen = Main_.screen();
        const QRect frame = Main_.frameGeometry();
        QPixmap shot = screen != nullptr ? screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                                         : Main_.grab();
        const bool saved = shot.save(File_, "PNG");
        std::cerr << (saved ? "tessarine: screenshot saved to " : "tessarine: could not save ")
                  << File_.toStdString() << '\n';
        QCoreApplication::exit(saved ? 0 : 1);
    }

    TMainForm& Main_;
    QString File_;
    QTimer Poll_;
    int Phase_;
    bool DuringDownload_;
};

std::string LinksMessage(const QStringList& urls) {
    std::string message = "URLCount=" + std::to_string(urls.size()) + "\n";
    for (int i = 0; i < urls.size(); ++i) message += "URL" + std::to_string(i) + "=" + urls[i].toStdString() + "\n";
    if (!urls.isEmpty()) message += "ProjectName=" + ServerOf(urls.front().toStdString(), true, false) + "\n";
    return message;
}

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
    const QCommandLineOption shotOption(
        QStringLiteral("screenshot"),
        QStringLiteral("Save a picture of the window to <file> once the downloads have ended, and quit."),
        QStringLiteral("file"));
    const QCommandLineOption shotDownloadingOption(
        QStringLiteral("screenshot-downloading"),
        QStringLiteral("Save a picture of the window to <file> while the first project downloads, and quit."),
        QStringLiteral("file"));
    const QCommandLineOption languageOption(
        QStringLiteral("write-language"),
        QStringLiteral("Write the texts of the program's windows as the language file <file>, and quit."),
        QStringLiteral("file"));
    parser.addOption(newOption);
    parser.addOption(shotOption);
    parser.addOption(shotDownloadingOption);
    parser.addOption(languageOption);
    parser.process(app);

    // The running instance has another working folder: it gets full paths.
    const QStringList positional = parser.positionalArguments();
    const std::string file =
        positional.isEmpty() ? std::string() : QFileInfo(positional.front()).absoluteFilePath().toStdString();
    const QStringList newURLs = parser.values(newOption);
    std::string body;
    if (!file.empty()) {
        body = kOpenFileMacro + file;
    } else if (!newURLs.isEmpty()) {
        body = LinksMessage(newURLs);
    }
    TInstanceStart instance;
    // A screenshot run is a program of its own, never a hand-over.
    const bool screenshotRun = parser.isSet(shotOption) || parser.isSet(shotDownloadingOption);
    if (!screenshotRun && !parser.isSet(languageOption)) StartInstance(InstanceFolder(), body, instance);
    if (instance.HandedOver) {
        Trace("handed over to the running instance");
        return 0;
    }
    Trace("first instance");

    int result = 0;
    {
        TQtMainLoop loop;
        // Every window gets the chosen language's texts; a file that cannot
        // be read leaves the program's own texts, with one message.
        TLanguageStore languages;
        languages.OnLoadError = [](TLanguageStore&, const std::string& error) {
            ShowMessageBox("The language file could not be used: " + error + "\nThe program keeps its English texts.",
                           mtError, {mbOK}, "Language");
        };
        TLanguageHooks languageHooks(languages);
        TOvelOptions options(&loop);
        InstallOptionsDialogs(options);
        TOptionsDownloadBinding binding(options);
        InstallLoginPrompt(loop);

        TProjectServices services;
        services.Loop = &loop;
        services.Options = &options;
        services.DownloadOptions = &binding;
        services.Dialer = &binding;
        // The plug-ins outlive the main window (their commands are its
        // actions) and see the options saved after it has gone.
        std::unique_ptr<TOvelPluginsManager> plugins;
        if (!parser.isSet(languageOption)) options.SetLanguageStore(&languages);
        auto main = std::make_unique<TMainForm>(services);
        plugins = std::make_unique<TOvelPluginsManager>(options, main.get());
        new TPluginsFrontEnd(*plugins, *main, options);  // owned by the main window
        InstallLanguageMenu(*main, options);
        // The options load the plug-ins, and reopen the projects of an
        // automatic exit: the main window takes them.
        options.LoadOptions();
        if (parser.isSet(languageOption)) {
            main->NewProjectWithLinks({"URLCount=1", "URL0=http://example.com/"}, false);
            try {
                WriteProgramTexts(*main, parser.value(languageOption).toStdString());
            } catch (const std::exception& error) {
                std::cerr << "tessarine: " << error.what() << '\n';
                result = 1;
            }
            main.reset();
            return result;
        }
        main->showMaximized();
        SetApplicationTitle(kProductTitle);

        std::unique_ptr<QSocketNotifier> listener;
        if (instance.Server.Fd() >= 0) {
            listener = std::make_unique<QSocketNotifier>(instance.Server.Fd(), QSocketNotifier::Read);
            QObject::connect(listener.get(), &QSocketNotifier::activated, main.get(), [&instance, &main]() {
                const std::optional<TInstanceMessage> message = instance.Server.AcceptOne();
                if (!message) return;
                const bool opened = main->HandleInstanceMessage(*message);
                switch (message->Kind) {
                    case imkActivate: Trace("message: activate"); break;
                    case imkOpenFile:
                        Trace("message: open " + message->FileName + (opened ? " (opened)" : " (activated)"));
                        break;
                    case imkLinks: Trace("message: links"); break;
                }
            });
        }

        // The command line takes the same way as a later hand-over.
        if (!file.empty()) {
            QTimer::singleShot(0, main.get(), [&main, file]() {
                TInstanceMessage message;
                message.Kind = imkOpenFile;
                message.FileName = file;
                const bool opened = main->HandleInstanceMessage(message);
                Trace("command line: open " + file + (opened ? " (opened)" : " (activated)"));
            });
        }
        for (const QString& url : newURLs) {
            main->NewProjectWithLinks({"URLCount=1", "URL0=" + url.toStdString()}, true);
        }
        std::unique_ptr<TScreenshot> screenshot;
        if (parser.isSet(shotOption)) {
            screenshot = std::make_unique<TScreenshot>(*main, parser.value(shotOption), !newURLs.isEmpty(), false);
        } else if (parser.isSet(shotDownloadingOption)) {
            screenshot =
                std::make_unique<TScreenshot>(*main, parser.value(shotDownloadingOption), !newURLs.isEmpty(), true);
        }
        if (screenshot == nullptr && options.ShowTipsAtStartup()) {
            QTimer::singleShot(0, main.get(), [&main]() { main->ShowTips(true); });
        }
        result = QApplication::exec();
        screenshot.reset();
        listener.reset();
        main.reset();
        options.SaveOptions();
        options.SetLanguageStore(nullptr);
        SetLoginPrompt({});
        DestroyBusyWindow();
    }
    return result;
}
