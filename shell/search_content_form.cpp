/*
 * Lays out a frameless modal box and shows what the running search reports through SetProgress.
 * Cancel stops nothing by itself: a click sets Cancelled_, which the search has to poll. Nothing
 * here clears the flag again, so a form once cancelled stays cancelled.
 */
#include "shell/search_content_form.h"

#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tessarine {

TSearchContentForm::TSearchContentForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      Page_(new QLabel(this)),
      Gauge_(new QProgressBar(this)),
      Cancel_(new QPushButton(QStringLiteral("&Cancel"), this)) {
    setObjectName(QStringLiteral("TSearchContentForm"));
    setModal(true);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    auto* heading = new QLabel(QStringLiteral("Searching"), frame);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Searching in : "), frame), 0, 0);
    Page_->setObjectName(QStringLiteral("searchPage"));
    // Reserves three quarters of the width of 40 "m"s for page names: at 12 pixels each, 480 * 3 /
    // 4 = 360 pixels.
    Page_->setMinimumWidth(Page_->fontMetrics().horizontalAdvance(QString(40, QLatin1Char('m'))) * 3 / 4);
    grid->addWidget(Page_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Percent done :"), frame), 1, 0);
    Gauge_->setRange(0, 100);
    Gauge_->setValue(0);
    grid->addWidget(Gauge_, 1, 1);
    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(heading);
    inner->addWidget(new QLabel(QStringLiteral("This will take a few seconds"), frame));
    inner->addLayout(grid);
    inner->addWidget(Cancel_, 0, Qt::AlignRight);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    connect(Cancel_, &QPushButton::clicked, this, [this]() {
        Cancelled_ = true;
        // The search may take a while to notice the flag; the greyed button shows that the click
        // was taken.
        Cancel_->setEnabled(false);
    });
}

void TSearchContentForm::SetProgress(uint8_t percent, const std::string& page) {
    // QProgressBar ignores values outside its range, so a percent above 100 leaves the gauge where
    // it was.
    Gauge_->setValue(percent);
    Page_->setText(QString::fromStdString(page));
}

void TSearchContentForm::Open() {
    // The size must be settled before the centring below reads rect(). For a 400 x 150 box and a
    // screen centre of (960, 540), rect().center() is (199, 74) and the box moves to (761, 466).
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    show();
}

}  // namespace tessarine
