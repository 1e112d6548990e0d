// Opening the help: where the pages are, the one call that shows a page,
// and F1 in dialogs.
//
// The pages are HTML files in the "help" folder of the shared resources
// (options/shared_resources.h). With Qt WebEngine a page opens in the
// program's help window (shell/help_window.h), which belongs to the window
// that asked (so that a modal dialog does not block it, and it closes with
// its owner); without WebEngine it opens in the desktop's web browser.
//
// GUI thread only.
#pragma once

#include <QUrl>

#include <functional>
#include <string>

#include "shell/help_topics.h"

class QAbstractButton;
class QWidget;

namespace tessarine {

// The help folder, without a trailing "/"; empty when it is not installed.
std::string HelpFolder();
// The file URL of a topic's page, with "#anchor" when one is given; empty
// when the help folder is missing.
QUrl HelpPageURL(THelpTopic topic, const std::string& anchor = {});

// What opening a page does. Tests replace it to see the requests.
using THelpOpener = std::function<void(THelpTopic topic, const std::string& anchor, QWidget* from)>;
// Installs `opener` (empty: the program's own way) and returns the previous one.
THelpOpener SetHelpOpener(THelpOpener opener);

// Shows a topic's page. `from` is the window that asks (may be null).
void OpenHelp(THelpTopic topic, QWidget* from = nullptr, const std::string& anchor = {});

// F1 anywhere in `dialog`, and a click on `helpButton` when given, opens
// `topic`. Call once the dialog is built.
void RegisterHelpPage(QWidget& dialog, THelpTopic topic, QAbstractButton* helpButton = nullptr);

}  // namespace tessarine
