/*
 * Shows project properties and link counts in a tree that the constructor builds once. It copies
 * the name, the password flag and the start URLs from the engine's settings and adds the status
 * and count rows with empty values. Refresh fills those in, first at the end of the constructor
 * and then from a timer every 500 ms. It finds the rows by caption, so the captions in both places
 * must match. The name, password and URL rows are not touched again and keep what was read at
 * construction.
 */
#include "shell/stats_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "engine/download.h"
#include "foundation/format_text.h"
#include "shell/header_band.h"

namespace tessarine {
namespace {

// A state without a case of its own reads as Ready, so a new engine state needs a case here to be
// told apart.
QString StateName(TOvelState state) {
    switch (state) {
        case edsDownload: return QStringLiteral("Downloading");
        case edsCancel: return QStringLiteral("Cancelling");
        case edsLoading: return QStringLiteral("Loading");
        case edsSaving: return QStringLiteral("Saving");
        default: return QStringLiteral("Ready");
    }
}

}  // namespace

TStatsForm::TStatsForm(TOvelDownload& engine, QWidget* parent)
    : QDialog(parent), Engine_(engine), Tree_(new QTreeWidget(this)), Timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("TStatsForm"));
    setWindowTitle(QStringLiteral("Statistics"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(new THeaderBand(QStringLiteral("Statistics"), QStringLiteral("Extended project information"), this));

    Tree_->setColumnCount(2);
    Tree_->setHeaderLabels({QStringLiteral("Properties"), QStringLiteral("Values")});
    Tree_->setColumnWidth(0, 220);
    Tree_->setColumnWidth(1, 261);
    Tree_->setUniformRowHeights(true);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 8, 8, 0);
    body->addWidget(Tree_, 1);
    layout->addLayout(body, 1);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 8, 0);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    struct TGeneral {
        std::string Name;
        bool Password;
        std::vector<std::string> URLs;
    };
    // The lambda returns copies, so the rows below can be built after the read without holding
    // references into the settings.
    const TGeneral general = engine.ReadSettings([](const TProjectSettings& settings) {
        return TGeneral{settings.General().ProjectName(), settings.General().HasPassword(), settings.General().BaseURL()};
    });
    QTreeWidgetItem* project = AddRow(nullptr, rkHeader, QStringLiteral("General project properties"));
    AddRow(project, rkValue, QStringLiteral("Project title"), QString::fromStdString(general.Name));
    AddRow(project, rkValue, QStringLiteral("Password protected"),
           general.Password ? QStringLiteral("YES") : QStringLiteral("NO"));
    // Added without a value; Refresh writes it, as it does for the statistics rows.
    AddRow(project, rkValue, QStringLiteral("Project status"));
    QTreeWidgetItem* urls = AddRow(project, rkHeader, QStringLiteral("Start Urls"),
                                   QStringLiteral("(%1)").arg(general.URLs.size()));
    // The heading shows the count while the rows are numbered from 0: three URLs give "(3)" and
    // "URL - 0" to "URL - 2".
    for (size_t i = 0; i < general.URLs.size(); ++i) {
        AddRow(urls, rkURL, QStringLiteral("URL - %1").arg(i), QString::fromStdString(general.URLs[i]));
    }
    QTreeWidgetItem* statistics = AddRow(nullptr, rkHeader, QStringLiteral("General project statistics"));
    // These captions are the keys Refresh searches for. One renamed here alone would leave its row
    // empty, without an error.
    for (const char* caption :
         {"Downloaded links", "Queued links", "Failed links", "Ignored links", "Total links", "Downloaded size"}) {
        AddRow(statistics, rkValue, QString::fromLatin1(caption));
    }
    project->setExpanded(true);
    urls->setExpanded(true);
    statistics->setExpanded(true);
    // At least the usual width, wider when a bold caption needs it.
    Tree_->resizeColumnToContents(0);
    // Fitting to the contents can also make the column narrower, hence the lower bound: a fitted
    // width of 200 gives 220, one of 240 gives 248.
    Tree_->setColumnWidth(0, std::max(220, Tree_->columnWidth(0) + 8));
    // Called once directly, so that the values are there before the timer first fires.
    Refresh();
    connect(Timer_, &QTimer::timeout, this, &TStatsForm::Refresh);
    Timer_->start(500);
    resize(580, 420);
}

// A null parent makes a top-level row. The tree or the parent item owns the new item, so callers
// must not delete the returned pointer.
QTreeWidgetItem* TStatsForm::AddRow(QTreeWidgetItem* parent, TRowKind kind, const QString& caption,
                                    const QString& value) {
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(Tree_);
    item->setText(0, caption);
    item->setText(1, value);
    item->setData(0, kKindRole, static_cast<int>(kind));
    // Indexed by TRowKind, so the order must follow its values: header 0, value 1, URL 2. A new
    // kind needs an entry here, or the index runs past the end.
    const QStyle::StandardPixmap images[] = {QStyle::SP_DirIcon, QStyle::SP_FileIcon, QStyle::SP_DriveNetIcon};
    item->setIcon(0, style()->standardIcon(images[kind]));
    item->setToolTip(0, caption);
    item->setToolTip(1, value);
    if (kind == rkHeader) {
        QFont bold = item->font(0);
        bold.setBold(true);
        item->setFont(0, bold);
        item->setFont(1, bold);
    } else if (kind == rkURL) {
        QFont underlined = item->font(1);
        underlined.setUnderline(true);
        item->setFont(1, underlined);
        item->setForeground(1, QColor(Qt::darkBlue));
    }
    return item;
}

// The search has to be recursive because the value rows lie below headings; without the flag only
// the top level would be compared.
QString TStatsForm::Value(const QString& caption) const {
    const QList<QTreeWidgetItem*> found = Tree_->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? QString() : found.front()->text(1);
}

void TStatsForm::Refresh() {
    const int ready = Engine_.Ready().Count();
    const int queued = Engine_.Queue().Count();
    const int failed = Engine_.Failed().Count();
    const int ignored = Engine_.Ignored().Count();
    // The total also counts the links being worked on, which have no row of their own. With 10
    // ready, 5 queued, 1 failed, 2 ignored and 3 working it shows 21, although the four rows add
    // up to 18.
    const int total = ready + queued + failed + ignored + Engine_.Working().Count();
    int64_t bytes = 0;
    Engine_.Ready().BeginRead();
    // A negative size counts as 0 and cannot lower the sum: 1000, -1 and 500 give 1500. The loop
    // asks for the count again because `ready` was taken before BeginRead, and the 64-bit sum has
    // room for totals beyond the range of an int.
    for (int i = 0; i < Engine_.Ready().Count(); ++i) bytes += std::max(Engine_.Ready().Get(i)->Size(), 0);
    Engine_.Ready().EndRead();
    const std::pair<const char*, QString> values[] = {
        {"Project status", StateName(Engine_.State())}, {"Downloaded links", QString::number(ready)},
        {"Queued links", QString::number(queued)},       {"Failed links", QString::number(failed)},
        {"Ignored links", QString::number(ignored)},     {"Total links", QString::number(total)},
        {"Downloaded size", QString::fromStdString(FormatSize(bytes))},
    };
    for (const auto& [caption, value] : values) {
        const QList<QTreeWidgetItem*> found =
            Tree_->findItems(QString::fromLatin1(caption), Qt::MatchExactly | Qt::MatchRecursive);
        // A missing row costs only its own value; the others are still updated.
        if (found.isEmpty()) continue;
        found.front()->setText(1, value);
        found.front()->setToolTip(1, value);
    }
}

}  // namespace tessarine
