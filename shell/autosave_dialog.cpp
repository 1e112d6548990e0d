/*
 * Asks Yes or No before a save and settles on Yes when the time runs out. The constructor builds
 * the window and starts a one-second timer; Tick counts Remaining_ down and rewrites the caption
 * of the Yes button. A click or the last tick sets Answer_ and closes the dialog, and the caller
 * then reads Answer and the two check boxes. Answer_ begins as 7, so dismissing the window in
 * another way, such as with Escape, counts as No.
 */
#include "shell/autosave_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/header_band.h"
#include "shell/help.h"

namespace tessarine {

namespace {
constexpr int kNameWidth = 300;
}

// Keeps the same number of characters at both ends. For the ten letters abcdefghij the first try,
// with keep at 5, is longer than the text itself; the next one gives abcd..ghij.
QString TAutoSaveDialog::ShortenMiddle(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    // Shrink one character on each side until it fits.
    qsizetype keep = text.size() / 2;
    while (keep > 0) {
        const QString shortened = text.left(keep) + QStringLiteral("..") + text.right(keep);
        if (metrics.horizontalAdvance(shortened) <= width) return shortened;
        --keep;
    }
    // Reached when even one character on each side is too wide, or the text has fewer than two;
    // the dots come back even if they exceed `width`.
    return QStringLiteral("..");
}

// The first caption of the Yes button spells out 30 seconds, so it has to agree with kCountdown
// until Tick replaces it.
TAutoSaveDialog::TAutoSaveDialog(const std::string& projectName, const std::vector<std::string>& startURLs,
                                 const std::string& documentName, QWidget* parent)
    : QDialog(parent),
      AskAgain_(new QCheckBox(QStringLiteral("&Always ask me before saving"), this)),
      Disable_(new QCheckBox(QStringLiteral("Disable Autosave option for this document"), this)),
      Yes_(new QPushButton(QStringLiteral("&Yes (30s)"), this)),
      Timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("TAutoSaveDialog"));
    setWindowTitle(QStringLiteral("Autosave"));
    AskAgain_->setChecked(true);
    auto* lines = new QLabel(
        QStringLiteral("Tessarine is about to save your document based on your <B>Autosave</B> options<BR>"
                       "Press <B>Yes</b> to confirm that you want to save the document now, or <B>No</B> to skip "
                       "this operation"),
        this);
    lines->setWordWrap(true);
    auto* urls = new QListWidget(this);
    for (const std::string& url : startURLs) urls->addItem(QString::fromStdString(url));
    urls->setMaximumHeight(70);
    auto* document = new QLabel(this);
    // Measured in the label's own font; the tooltip keeps the full name.
    document->setText(ShortenMiddle(QString::fromStdString(documentName), document->fontMetrics(), kNameWidth));
    document->setToolTip(QString::fromStdString(documentName));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("ProjectName : "), new QLabel(QString::fromStdString(projectName), this));
    form->addRow(QStringLiteral("Project Url :"), urls);
    form->addRow(QStringLiteral("Document name :"), document);

    auto* no = new QPushButton(QStringLiteral("&No"), this);
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    // Answer_ is set before the dialog closes, so it is already right when exec returns.
    connect(Yes_, &QPushButton::clicked, this, [this]() {
        Answer_ = 6;
        accept();
    });
    connect(no, &QPushButton::clicked, this, [this]() {
        Answer_ = 7;
        reject();
    });
    Yes_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Yes_);
    buttons->addWidget(no);
    buttons->addWidget(help);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(new THeaderBand(QStringLiteral("Autosave"), QStringLiteral("Tessarine is about to save your project"), this));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(14, 6, 14, 0);
    body->addWidget(lines);
    body->addLayout(form);
    body->addWidget(AskAgain_);
    body->addWidget(Disable_);
    body->addLayout(buttons);
    layout->addLayout(body);

    RegisterHelpPage(*this, htProjectSecurity, help);

    Timer_->setInterval(1000);
    connect(Timer_, &QTimer::timeout, this, &TAutoSaveDialog::Tick);
    Timer_->start();
}

void TAutoSaveDialog::Tick() {
    --Remaining_;
    Yes_->setText(QStringLiteral("&Yes (%1s)").arg(Remaining_));
    // Counting from 30, the thirtieth tick reaches 0 and acts like a click on Yes.
    if (Remaining_ <= 0) {
        Timer_->stop();
        Answer_ = 6;
        accept();
    }
}

bool TAutoSaveDialog::AskAgain() const { return AskAgain_->isChecked(); }
bool TAutoSaveDialog::KeepAutoSave() const { return !Disable_->isChecked(); }

}  // namespace tessarine
