/*
 * Shows a modal dialog that checks links for updates with a TDocumentUpdater and closes with a
 * modal result. The first show event starts the updater, whose callbacks then fill two lists, move
 * the progress bar and report state changes. StateChanged closes the dialog when the update ends
 * by itself, while the buttons and the Escape key go through StopAndClose; both ways meet in
 * Finish, which lets only the first result count. UpdateResultOf turns that result into the
 * caller's own type.
 */
#include "shell/update_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "checker/document_updater.h"
#include "shell/header_band.h"
#include "shell/help.h"
#include "shell/message_dialog.h"
#include "shell/state_images.h"

namespace tessarine {
namespace {

// The picture of a check state 0..5 (pending, checking, unchanged, error,
// not found, changed), from the project window's own images.
QIcon StateImage(TCheckState state) {
    switch (state) {
        case csPending: return TreeImage(tiQueued);
        case csChecking: return TreeImage(tiDownloading);
        case csUnchanged: return TreeImage(tiReady);
        case csError: return TreeImage(tiFailed);
        case csNotFound: return TreeImage(tiIgnored);
        case csChanged: return TreeImage(tiQueued);
    }
    // Reached only for a value outside the cases above; the row then has no picture.
    return {};
}

// The picture of a result's action: back to the queue, removed, left alone.
QIcon ActionImage(TCheckAction action) {
    switch (action) {
        case caModified: return TreeImage(tiQueued);
        case caMovedOrDeleted: return TreeImage(tiIgnored);
        case caCheckError: return TreeImage(tiFailed);
    }
    return {};
}

QString ResultCaption(const TCheckedLink& link) {
    // Both values go into one arg call, which replaces the markers in a single pass. With chained
    // calls a "%2F" inside the URL would be taken for the second marker.
    return QStringLiteral("\"%1\" (%2)")
        .arg(QString::fromStdString(link.Link().URL()), QString::fromUtf8(CheckActionText(link.Action())));
}

QTreeWidget* NewList(const char* name, QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    // Lets Qt measure one row instead of all of them, which holds only while the rows of a list
    // have the same height.
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    return list;
}

// The row an entry carries; rows belong to the dialog's lists.
template <class TEntry>
QTreeWidgetItem* RowOf(const TEntry& entry) {
    // The cast is not checked, so SetRow must be given only QTreeWidgetItem pointers or null, as
    // WireUpdater does.
    return static_cast<QTreeWidgetItem*>(entry.Row());
}

}  // namespace

// Both lists take Pages_ as their parent, and C++ initialises members in the order of their
// declaration, so Pages_ must be declared before them in the class. StopResult_ starts as
// mrIgnore, so an update that ends cancelled without a button having been pressed counts as
// skipped.
TUpdateOnDownloadForm::TUpdateOnDownloadForm(IMainLoop& loop, TOvelDownload& project, IDownloadOptions* options,
                                             QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint),
      Updater_(std::make_unique<TDocumentUpdater>(loop)),
      Pages_(new QTabWidget(this)),
      ProgressList_(NewList("progressList", Pages_)),
      ChangesList_(NewList("changesList", Pages_)),
      Bar_(new QProgressBar(this)),
      Completed_(new QLabel(QStringLiteral("0 of 0 items are completed"), this)),
      Details_(new QPushButton(QStringLiteral("&Details"), this)),
      Skip_(new QPushButton(QStringLiteral("&Skip files checking"), this)),
      Cancel_(new QPushButton(QStringLiteral("&Cancel Download"), this)),
      StopResult_(mrIgnore) {
    setObjectName(QStringLiteral("TUpdateOnDownloadForm"));
    setWindowTitle(QStringLiteral("Checking for new updates"));
    setModal(true);
    RegisterHelpPage(*this, htUpdate);
    Pages_->addTab(ProgressList_, QStringLiteral("&Progress"));
    Pages_->addTab(ChangesList_, QStringLiteral("&File changes found"));
    // A range of 0 to 0 makes Qt draw a busy indicator, which stays until ShowProgress sets a real
    // total.
    Bar_->setRange(0, 0);
    Bar_->setValue(0);
    Bar_->setTextVisible(false);
    Details_->setCheckable(true);
    // Skip and Cancel work only while an update can be stopped; StateChanged enables them at
    // TMSBusy.
    Skip_->setEnabled(false);
    Cancel_->setEnabled(false);
    connect(Details_, &QPushButton::toggled, this, &TUpdateOnDownloadForm::SetDetailsShown);
    connect(Skip_, &QPushButton::clicked, this, [this]() { StopAndClose(mrIgnore); });
    connect(Cancel_, &QPushButton::clicked, this, [this]() {
        // Once renamed "&Done" the update is over and its result stands.
        if (!Finished_) StopAndClose(mrCancel);
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Details_);
    buttons->addStretch();
    buttons->addWidget(Skip_);
    buttons->addWidget(Cancel_);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(14, 6, 14, 0);
    body->addWidget(Bar_);
    body->addWidget(Completed_);
    body->addLayout(buttons);
    body->addWidget(Pages_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(new THeaderBand(
        QStringLiteral("Checking for file updates"),
        QStringLiteral("Please wait while Tessarine asks the servers for new or changed files."), this));
    layout->addLayout(body);
    setMinimumWidth(480);

    // The callbacks are set before the updater gets its options and project, so any event those
    // calls raise already reaches the dialog.
    WireUpdater();
    Updater_->SetOptions(options);
    Updater_->SetProject(&project);
    SetDetailsShown(false);
}

TUpdateOnDownloadForm::~TUpdateOnDownloadForm() {
    // The updater stops on destruction; its late events must not reach the
    // widgets being torn down, and its entries keep no pointers to them.
    TDocumentUpdater& updater = *Updater_;
    updater.OnCheckedAdd = nullptr;
    updater.OnCheckedDelete = nullptr;
    updater.OnCheckedAction = nullptr;
    updater.OnUnCheckedAdd = nullptr;
    updater.OnUnCheckedDelete = nullptr;
    updater.OnUnCheckedState = nullptr;
    updater.OnState = nullptr;
    updater.OnProgress = nullptr;
    Updater_.reset();
}

// Ties each entry of the updater to one list row: the add events create the row and store it in
// the entry, the state and action events redraw it, and the delete events remove it.
void TUpdateOnDownloadForm::WireUpdater() {
    TDocumentUpdater& updater = *Updater_;
    updater.OnUnCheckedAdd = [this](TDocumentUpdater&, TUnCheckedLink& link) {
        auto* row = new QTreeWidgetItem(ProgressList_, {QString::fromStdString(link.Link().URL())});
        row->setIcon(0, StateImage(link.State()));
        link.SetRow(row);
    };
    updater.OnUnCheckedState = [](TDocumentUpdater&, TUnCheckedLink& link) {
        if (QTreeWidgetItem* row = RowOf(link)) row->setIcon(0, StateImage(link.State()));
    };
    updater.OnUnCheckedDelete = [](TDocumentUpdater&, TUnCheckedLink& link) {
        // Deleting a QTreeWidgetItem also takes it out of its list, and deleting null does
        // nothing. The entry's pointer is cleared so that a later event finds null instead of a
        // row that is gone.
        delete RowOf(link);
        link.SetRow(nullptr);
    };
    updater.OnCheckedAdd = [this](TDocumentUpdater&, TCheckedLink& link) {
        auto* row = new QTreeWidgetItem(ChangesList_, {ResultCaption(link)});
        row->setIcon(0, ActionImage(link.Action()));
        link.SetRow(row);
    };
    updater.OnCheckedAction = [](TDocumentUpdater&, TCheckedLink& link) {
        if (QTreeWidgetItem* row = RowOf(link)) {
            row->setText(0, ResultCaption(link));
            row->setIcon(0, ActionImage(link.Action()));
        }
    };
    updater.OnCheckedDelete = [](TDocumentUpdater&, TCheckedLink& link) {
        delete RowOf(link);
        link.SetRow(nullptr);
    };
    updater.OnState = [this](TDocumentUpdater&, TThreadManagerState state) { StateChanged(state); };
    updater.OnProgress = [this](TDocumentUpdater&) { ShowProgress(); };
}

bool TUpdateOnDownloadForm::DetailsShown() const { return Details_->isChecked(); }

// The check state of Details_ is the only record of whether the details are shown. A click has
// already changed it when this runs; a call from code changes it here, and the nested call from
// the toggled signal finds the two equal and goes no deeper.
void TUpdateOnDownloadForm::SetDetailsShown(bool shown) {
    if (Details_->isChecked() != shown) Details_->setChecked(shown);  // comes back here once
    Pages_->setVisible(shown);
    // The fixed height follows the details, so the user cannot resize the dialog vertically.
    setFixedHeight(shown ? kExpandedHeight : kCollapsedHeight);
}

void TUpdateOnDownloadForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Qt also sends a show event when a minimised window is restored, and that must not start the
    // update again.
    if (Started_) return;
    Started_ = true;
    SetDetailsShown(false);
    Updater_->Start();
}

void TUpdateOnDownloadForm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // A modal dialog minimised alone would leave the blocked main window up.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && parentWidget() != nullptr) {
        // The parent may be a widget inside a window, so window() looks up the top-level one to
        // minimise.
        parentWidget()->window()->showMinimized();
    }
}

// QDialog calls this for the Escape key. The base version is not called, so the key does nothing
// until the update is running, and nothing again while it is being cancelled.
void TUpdateOnDownloadForm::reject() {
    if (Cancel_->isEnabled() && !Finished_) StopAndClose(mrCancel);
}

void TUpdateOnDownloadForm::StateChanged(TThreadManagerState state) {
    switch (state) {
        case TMSBusy:
            Skip_->setEnabled(true);
            Cancel_->setEnabled(true);
            ShowProgress();
            break;
        // While cancelling, both buttons are off so that a stop under way is not asked for twice.
        case TMSReady:
        case TMSCanceling:
            Skip_->setEnabled(false);
            Cancel_->setEnabled(false);
            break;
        case TMSCancelled:
        case TMSDone:
            Skip_->hide();
            Cancel_->setText(QStringLiteral("&Done"));
            Cancel_->setEnabled(true);
            // Only an update that ran to its end gives mrOk; a cancelled one gives the result of
            // the button that stopped it.
            Finish(state == TMSDone ? mrOk : StopResult_);
            break;
    }
}

void TUpdateOnDownloadForm::ShowProgress() {
    const int total = Updater_->LinksToCheck();
    const int done = Updater_->Completed();
    // With a total of 0 the range is 0 to 0 again and the bar goes back to the busy indicator.
    Bar_->setRange(0, total);
    Bar_->setValue(done);
    Completed_->setText(QStringLiteral("%1 of %2 items are completed").arg(done).arg(total));
}

void TUpdateOnDownloadForm::StopAndClose(int result) {
    // Must be set before Stop, because the state change that Stop causes reads it in StateChanged.
    // If that already closed the dialog, the Finish below does nothing; otherwise it closes the
    // dialog now.
    StopResult_ = result;
    // A running update ends in TMSCancelled, which closes with StopResult_.
    Updater_->Stop();
    Finish(result);
}

void TUpdateOnDownloadForm::Finish(int result) {
    if (Finished_) return;
    // Set before done(), so that anything done() sets off finds the dialog finished and cannot
    // replace the result.
    Finished_ = true;
    done(result);
}

TUpdateModalResult TUpdateOnDownloadForm::UpdateResultOf(int modalResult) {
    switch (modalResult) {
        case mrOk: return umrOK;
        case mrIgnore: return umrIgnore;
        // Any code other than the two above, mrCancel included, counts as a cancel.
        default: return umrCancel;
    }
}

}  // namespace tessarine
