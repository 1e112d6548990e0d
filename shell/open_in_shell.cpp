/*
 * Tries Qt's desktop services first and, when they report failure, shows an error whose wording
 * follows the kind of URL.
 */
#include "shell/open_in_shell.h"

#include <QDesktopServices>

#include "shell/message_dialog.h"

namespace tessarine {

bool OpenInShell(const QUrl& url, const std::string& what, QWidget* parent) {
    if (QDesktopServices::openUrl(url)) return true;
    const bool file = url.isLocalFile();
    // A local file is shown as a plain path instead of a file: URL, so the user can look it up on
    // disk.
    const std::string address = file ? url.toLocalFile().toStdString() : url.toString().toStdString();
    const std::string program = file ? "program" : url.scheme() == QStringLiteral("mailto") ? "mail program" : "web browser";
    TMessagePlacement placement;
    placement.Parent = parent;
    ShowMessageBox("No " + program + " could be started to open " + what + ":\n" + address +
                       "\nCheck the desktop's default applications, then try again.",
                   mtError, {mbOK}, "Unable to open", 0, placement);
    return false;
}

}  // namespace tessarine
