/*
 * Offers one web address for choosing out of the caller's link groups plus the addresses found in
 * the clipboard. The constructor fills a two-level tree in which a link row carries its address
 * under Qt::UserRole and a group row carries none, and this difference is what the handlers test.
 * Choosing a link row copies its address into the edit; from then on the edit's text alone decides
 * whether OK is enabled and what Link() returns.
 */
#include "shell/url_select_form.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <set>

namespace tessarine {
namespace {

bool IsWebAddress(const QString& text) {
    const QString lower = text.toLower();
    return lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://")) ||
           lower.startsWith(QLatin1String("ftp://"));
}

}  // namespace

TLinkGroup ClipboardLinks() {
    TLinkGroup group{"Clipboard", {}};
    // Shared by both clipboard modes, so an address in the clipboard and in the selection is
    // listed once, at its first place. The comparison is case-sensitive.
    std::set<QString> seen;
    QClipboard* clipboard = QApplication::clipboard();
    for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
        if (mode == QClipboard::Selection && !clipboard->supportsSelection()) continue;
        for (const QString& line : clipboard->text(mode).split(QLatin1Char('\n'))) {
            // Trimming also drops the "\r" that text with CRLF line ends leaves after the split at
            // "\n".
            const QString link = line.trimmed();
            if (IsWebAddress(link) && seen.insert(link).second) group.Links.push_back(link.toStdString());
        }
    }
    return group;
}

TUrlSelectForm::TUrlSelectForm(std::vector<TLinkGroup> groups, QWidget* parent)
    : QDialog(parent),
      Tree_(new QTreeWidget(this)),
      Link_(new QLineEdit(this)),
      Ok_(new QPushButton(QStringLiteral("&Ok"), this)) {
    setObjectName(QStringLiteral("TUrlSelectForm"));
    setWindowTitle(QStringLiteral("Open Link"));
    auto* layout = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral("<b>Browse for link</b><br>Select the link you want to use"), this);
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Base);
    header->setMargin(8);
    layout->addWidget(header);

    Tree_->setObjectName(QStringLiteral("linkTree"));
    Tree_->setHeaderHidden(true);
    Tree_->setRootIsDecorated(true);
    Tree_->setUniformRowHeights(true);
    groups.push_back(ClipboardLinks());
    for (const TLinkGroup& group : groups) {
        if (group.Links.empty()) continue;
        auto* row = new QTreeWidgetItem(Tree_, {QString::fromStdString(group.Title)});
        row->setForeground(0, QColor(Qt::darkGray));
        row->setBackground(0, QColor(235, 235, 235));
        // Enabled but not selectable: the caption can be expanded and collapsed, yet is not
        // highlighted as a choice.
        row->setFlags(Qt::ItemIsEnabled);
        for (const std::string& link : group.Links) {
            auto* item = new QTreeWidgetItem(row, {QString::fromStdString(link)});
            item->setData(0, Qt::UserRole, QString::fromStdString(link));
        }
        row->setExpanded(true);
    }
    // Empty groups add no row, so a count of zero means that no group had a link. The message row
    // has no flags and cannot be chosen.
    if (Tree_->topLevelItemCount() == 0) {
        auto* row = new QTreeWidgetItem(Tree_, {QStringLiteral("No links found in the open projects or the clipboard")});
        row->setFlags(Qt::NoItemFlags);
    }
    layout->addWidget(Tree_, 1);

    auto* linkRow = new QHBoxLayout;
    linkRow->addWidget(new QLabel(QStringLiteral("Link :"), this));
    Link_->setObjectName(QStringLiteral("linkEdit"));
    Link_->setReadOnly(true);
    linkRow->addWidget(Link_, 1);
    layout->addLayout(linkRow);

    auto* buttons = new QDialogButtonBox(this);
    Ok_->setObjectName(QStringLiteral("okButton"));
    Ok_->setDefault(true);
    buttons->addButton(Ok_, QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // A caption row yields an empty string, as does a null item. The edit then keeps the last
        // chosen link and OK stays enabled for it.
        const QString link = item != nullptr ? item->data(0, Qt::UserRole).toString() : QString();
        if (!link.isEmpty()) Link_->setText(link);
        Ok_->setEnabled(!Link_->text().trimmed().isEmpty());
    });
    connect(Tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // A double-click on a caption must not close the dialog, since the tree uses it to fold
        // the group.
        if (!item->data(0, Qt::UserRole).toString().isEmpty()) accept();
    });
    Ok_->setEnabled(false);
    resize(520, 400);
}

std::string TUrlSelectForm::Link() const { return Link_->text().trimmed().toStdString(); }

}  // namespace tessarine
