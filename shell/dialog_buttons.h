// The bottom row of a small dialog: its accepting button and Cancel at the
// right. The accepting button is the default and starts disabled, for the
// dialog to enable once it has something to accept. GUI thread only; the
// buttons belong to the dialog.
#pragma once

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarine {

inline void AddAcceptRow(QDialog& dialog, QVBoxLayout& layout, QPushButton& accept) {
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 8, 0);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), &dialog);
    buttons->addStretch(1);
    buttons->addWidget(&accept);
    buttons->addWidget(cancel);
    layout.addLayout(buttons);
    accept.setDefault(true);
    accept.setEnabled(false);
    QObject::connect(&accept, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
}

}  // namespace tessarine
