/*
 * Shows the progress of a load and, if it fails, the error. Begin resets and shows the window,
 * Progress updates it, and either End hides it or ShowError holds it open until it is closed.
 */
#include "shell/load_form.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/header_band.h"

namespace tessarine {

TLoadForm::TLoadForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      Info_(new QLabel(this)),
      Error_(new QLabel(this)),
      Bar_(new QProgressBar(this)),
      Close_(new QPushButton(QStringLiteral("&Ok"), this)) {
    setObjectName(QStringLiteral("TLoadForm"));
    setWindowTitle(QStringLiteral("Loading..."));
    setWindowModality(Qt::WindowModal);
    Error_->setObjectName(QStringLiteral("error"));
    Error_->setWordWrap(true);
    Error_->hide();
    Bar_->setRange(0, 100);
    Close_->hide();
    connect(Close_, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(new THeaderBand(QStringLiteral("Loading..."),
                                      QStringLiteral("Tessarine is loading your project, please stand by"), this));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(14, 6, 14, 0);
    body->addWidget(Info_);
    body->addWidget(Bar_);
    body->addWidget(Error_);
    body->addWidget(Close_, 0, Qt::AlignRight);
    layout->addLayout(body);
    setMinimumWidth(420);
}

void TLoadForm::Begin(const QString& fileName) {
    Info_->setText(fileName);
    Bar_->setValue(0);
    Error_->hide();
    Close_->hide();
    show();
}

void TLoadForm::Progress(const QString& info, int percent) {
    // QProgressBar ignores a value outside its range of 0 to 100, so the bar then keeps its last
    // position while the text still changes.
    Info_->setText(info);
    Bar_->setValue(percent);
}

void TLoadForm::ShowError(const QString& text) {
    Error_->setText(text);
    Error_->show();
    Close_->show();
    Close_->setFocus();
    // Qt applies a new modality only when a window is next shown, so the visible window is hidden
    // first and exec shows it again. Unlike Begin, exec returns only after the dialog closes,
    // which the button does through accept.
    setWindowModality(Qt::ApplicationModal);
    hide();
    exec();
}

void TLoadForm::End() { hide(); }

int TLoadForm::Percent() const { return Bar_->value(); }
QString TLoadForm::ErrorText() const { return Error_->text(); }

}  // namespace tessarine
