/*
 * Hosts a text browser over a status bar and decides for itself where each clicked link goes.
 * ShowTopic sets the browser's source, and the browser's sourceChanged signal then has
 * ShowPageName put the page's title in the bar. Hovering over a link replaces that title until the
 * mouse leaves the link.
 */
#include "shell/quick_help_form.h"

#include <QDesktopServices>
#include <QStatusBar>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "shell/help.h"

namespace tessarine {

TQuickHelpMainForm::TQuickHelpMainForm(QWidget* parent)
    : QDockWidget(QStringLiteral("Quick help"), parent), Browser_(new QTextBrowser), Status_(new QStatusBar) {
    setObjectName(QStringLiteral("TQuickHelpMainForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    Browser_->setObjectName(QStringLiteral("quickHelpBrowser"));
    // Help pages open here; the browser hands every other link to us.
    Browser_->setOpenLinks(false);
    Status_->setSizeGripEnabled(false);
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Browser_, 1);
    layout->addWidget(Status_);
    setWidget(body);

    connect(Browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (url.isLocalFile() || url.isRelative()) {
            Browser_->setSource(Browser_->source().resolved(url));
        } else {
            QDesktopServices::openUrl(url);
        }
    });
    connect(Browser_, &QTextBrowser::highlighted, this, [this](const QUrl& url) {
        // Qt sends an empty URL when the mouse leaves a link, which is the moment to put the
        // page's title back.
        if (url.isEmpty()) {
            ShowPageName();
        } else {
            Status_->showMessage(url.isLocalFile() ? url.fileName() : url.toString());
        }
    });
    connect(Browser_, &QTextBrowser::sourceChanged, this, [this]() { ShowPageName(); });
}

void TQuickHelpMainForm::ShowTopic(THelpTopic topic) {
    const QUrl url = HelpPageURL(topic);
    if (url.isEmpty()) {
        Browser_->setHtml(QStringLiteral("<p>The help pages of Tessarine are not installed: no folder \"help\" was "
                                         "found among the program's shared files.</p>"));
        Status_->showMessage(QStringLiteral("Help not found"));
        return;
    }
    Browser_->setSource(url);
}

QUrl TQuickHelpMainForm::Location() const { return Browser_->source(); }

void TQuickHelpMainForm::ShowPageName() {
    const QString title = Browser_->documentTitle();
    // A page without a title clears the bar, so that the name of the last hovered link does not
    // stay behind.
    if (title.isEmpty()) {
        Status_->clearMessage();
    } else {
        Status_->showMessage(title);
    }
}

}  // namespace tessarine
