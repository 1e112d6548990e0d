/*
 * Turns a help topic into a file URL and shows it, in the program's own window or in the desktop's
 * browser depending on the build. F1 and the Help buttons wired by RegisterHelpPage go through
 * OpenHelp, which hands the request to the installed opener or, when there is none, to ShowPage.
 * The help folder is looked up again for each page.
 */
#include "shell/help.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>

#include <filesystem>
#include <system_error>

#include "options/shared_resources.h"
#include "shell/help_window.h"
#include "shell/message_dialog.h"

namespace tessarine {
namespace {

THelpOpener& Opener() {
    static THelpOpener opener;
    return opener;
}

#ifdef TESSARINE_WEBENGINE
// The window a help page belongs to: the one that asked, else the modal
// dialog or the active window of the moment.
QWidget* OwnerOf(QWidget* from) {
    if (from != nullptr) return from->window();
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return QApplication::activeWindow();
}
#endif

void ShowPage(THelpTopic topic, const std::string& anchor, QWidget* from) {
    const QUrl url = HelpPageURL(topic, anchor);
    if (url.isEmpty()) {
        ShowMessageBox("The help pages of Tessarine are not installed: no folder \"help\" was found among the "
                       "program's shared files.",
                       mtError, {mbOK}, "Help not found", 0, {{}, from});
        return;
    }
#ifdef TESSARINE_WEBENGINE
    // One help window, a child window of its owner: a modal dialog does not
    // block its own children, and the window closes with its owner.
    static QPointer<THelpWindow> window;
    QWidget* owner = OwnerOf(from);
    // A request from the help window itself keeps its present parent; otherwise the window would
    // become its own owner.
    if (window != nullptr && owner == window.data()) owner = window->parentWidget();
    if (window != nullptr && window->parentWidget() != owner) {
        window->close();  // deletes itself
        // Deletion after close may be deferred, so the pointer is cleared by hand for the check
        // below to build a new window.
        window = nullptr;
    }
    if (window == nullptr) window = new THelpWindow(HelpPageURL(htContents), owner);
    window->Navigate(url);
    window->show();
    window->raise();
    window->activateWindow();
#else
    if (!QDesktopServices::openUrl(url)) {
        ShowMessageBox("No web browser could be started to show the help page " + url.toString().toStdString() + ".",
                       mtError, {mbOK}, "Help", 0, {{}, from});
    }
#endif
}

}  // namespace

std::string HelpFolder() {
    const std::string shared = SharedResourceDir();
    if (shared.empty()) return {};
    const std::string folder = shared + "/help";
    std::error_code error;
    // The error_code overload does not throw: a path that cannot be examined counts as no help
    // folder.
    return std::filesystem::is_directory(folder, error) ? folder : std::string();
}

QUrl HelpPageURL(THelpTopic topic, const std::string& anchor) {
    const std::string folder = HelpFolder();
    if (folder.empty()) return {};
    const std::string_view file = HelpPageFile(topic);
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(folder + "/" + std::string(file)));
    // Added separately, because fromLocalFile would take a "#" as part of the file name.
    if (!anchor.empty()) url.setFragment(QString::fromStdString(anchor));
    return url;
}

THelpOpener SetHelpOpener(THelpOpener opener) {
    // The move leaves the stored opener in an unspecified state, so the assignment below is needed
    // even when the new opener is empty.
    THelpOpener previous = std::move(Opener());
    Opener() = std::move(opener);
    return previous;
}

void OpenHelp(THelpTopic topic, QWidget* from, const std::string& anchor) {
    if (Opener()) {
        Opener()(topic, anchor, from);
    } else {
        ShowPage(topic, anchor, from);
    }
}

void RegisterHelpPage(QWidget& dialog, THelpTopic topic, QAbstractButton* helpButton) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F1), &dialog);
    shortcut->setContext(Qt::WindowShortcut);
    QWidget* target = &dialog;
    // The dialog is also the context object, so the connection ends with it and the captured
    // pointer is not used afterwards.
    QObject::connect(shortcut, &QShortcut::activated, &dialog, [target, topic]() { OpenHelp(topic, target); });
    if (helpButton != nullptr) {
        QObject::connect(helpButton, &QAbstractButton::clicked, &dialog,
                         [target, topic]() { OpenHelp(topic, target); });
    }
}

}  // namespace tessarine
