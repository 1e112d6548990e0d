// TQuickHelpMainForm ("Quick help"): the short help beside the work, docked
// at the right edge of the main window over its full height, so that the
// project stays in view while the user reads. It shows a help page (the
// quick-help page unless told otherwise) in a light browser of its own;
// links between help pages stay in it, links to anything else go to the
// desktop's programs. The status bar names the link under the mouse, else
// the page shown.
//
// Ownership: a child of the main window, which keeps at most one (through a
// guarded pointer); it deletes itself when closed.
// Threads: GUI thread only.
#pragma once

#include <QDockWidget>
#include <QUrl>

#include "shell/help_topics.h"

class QStatusBar;
class QTextBrowser;

namespace tessarine {

class TQuickHelpMainForm final : public QDockWidget {
    Q_OBJECT
public:
    explicit TQuickHelpMainForm(QWidget* parent = nullptr);

    // Shows a topic's page; a note instead when the help is not installed.
    void ShowTopic(THelpTopic topic);
    // The page shown; empty when there is none.
    QUrl Location() const;

    QTextBrowser* Browser() const { return Browser_; }
    QStatusBar* StatusBar() const { return Status_; }

private:
    void ShowPageName();

    QTextBrowser* Browser_;
    QStatusBar* Status_;
};

}  // namespace tessarine
