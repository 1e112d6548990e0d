// Handing a web page, a mail address or a file to the desktop's own program
// for it (the browser, the mail program, the text editor), and saying so
// when none could be started instead of doing nothing.
//
// GUI thread only.
#pragma once

#include <QUrl>

#include <string>

class QWidget;

namespace tessarine {

// Opens `url` with the desktop's program for it; when none starts, shows an
// error naming `what` ("the home page") and the address. False then.
bool OpenInShell(const QUrl& url, const std::string& what, QWidget* parent = nullptr);

}  // namespace tessarine
