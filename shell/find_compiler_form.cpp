/*
 * Runs the compiler search on a worker thread and turns its reports into changes to the dialog.
 * StartOrStop prepares the widgets and starts the thread; its callbacks post closures to the GUI
 * thread, which show the current folder and append each hit, and a last one calls Finished to
 * bring the idle state back. Worker_ and Done_ together tell whether a search runs and belong to
 * the GUI thread, while Stop_ is the atomic flag handed to the search.
 */
#include "shell/find_compiler_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "shell/header_band.h"
#include "shell/help.h"

namespace tessarine {

TFindCompilerForm::TFindCompilerForm(TCompilerSearchPlaces places, QWidget* parent)
    : QDialog(parent), Places_(std::move(places)) {
    setObjectName(QStringLiteral("TFindCompilerForm"));
    setWindowTitle(QStringLiteral("Finding available compilers"));
    Results_ = new QListWidget(this);
    Results_->setObjectName(QStringLiteral("compilers"));
    Pages_ = new QStackedWidget(this);
    auto* idle = new QLabel(
        QStringLiteral("Press Start to let Tessarine search your computer for HTML Help compilers."), Pages_);
    idle->setWordWrap(true);
    auto* working = new QWidget(Pages_);
    Folder_ = new QLabel(working);
    Folder_->setObjectName(QStringLiteral("searchFolder"));
    Animation_ = new QProgressBar(working);
    Animation_->setRange(0, 1);
    Animation_->setTextVisible(false);
    auto* workingLayout = new QVBoxLayout(working);
    workingLayout->setContentsMargins(0, 0, 0, 0);
    workingLayout->addWidget(new QLabel(QStringLiteral("Searching in :"), working));
    workingLayout->addWidget(Folder_);
    workingLayout->addWidget(Animation_);
    // The order matters: the idle page gets index 0 and the working page index 1, the numbers
    // Finished and StartOrStop switch to.
    Pages_->addWidget(idle);
    Pages_->addWidget(working);
    Start_ = new QPushButton(QStringLiteral("Start"), this);
    Start_->setObjectName(QStringLiteral("start"));
    Ok_ = new QPushButton(QStringLiteral("OK"), this);
    Ok_->setDefault(true);
    Cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    connect(Start_, &QPushButton::clicked, this, &TFindCompilerForm::StartOrStop);
    connect(Ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(Results_, &QListWidget::itemSelectionChanged, this, &TFindCompilerForm::UpdateOk);
    connect(Results_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    RegisterHelpPage(*this, htSettings);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Start_);
    buttons->addStretch(1);
    buttons->addWidget(Ok_);
    buttons->addWidget(Cancel_);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 6, 12, 0);
    body->addWidget(new QLabel(QStringLiteral("Compilers found :"), this));
    body->addWidget(Results_, 1);
    body->addWidget(Pages_);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(new THeaderBand(QStringLiteral("Finding available compilers"),
                                      QStringLiteral("Searching for an HTML Help compiler"), this));
    layout->addLayout(body, 1);
    resize(520, 360);
    UpdateOk();
}

// The thread uses this dialog, Places_ and Stop_, so it must end before any member is destroyed; a
// std::thread destroyed while joinable would also terminate the program.
TFindCompilerForm::~TFindCompilerForm() { StopWorker(); }

void TFindCompilerForm::StopWorker() {
    Stop_ = true;
    if (Worker_.joinable()) Worker_.join();
}

void TFindCompilerForm::StartOrStop() {
    if (Searching()) {
        // Just raises the flag, since joining here would block the GUI. The buttons change back
        // when the worker's posted call reaches Finished.
        Stop_ = true;
        return;
    }
    // A finished worker stays joinable until joined, and assigning to a joinable std::thread
    // terminates the program. This call also sets Stop_, so the flag can be cleared only after it.
    StopWorker();
    Stop_ = false;
    Done_ = false;
    Start_->setText(QStringLiteral("Stop"));
    Animation_->setRange(0, 0);
    Cancel_->setEnabled(false);
    Ok_->setEnabled(false);
    Results_->clear();
    Results_->setEnabled(false);
    Pages_->setCurrentIndex(1);
    // The worker only posts to this dialog; queued calls are dropped once
    // the dialog is gone, and the destructor joins the worker first.
    TCompilerSearchReport report;
    report.OnFolder = [this](const std::string& folder) {
        // The shortened text is kept in the closure because that runs later, when the folder
        // reference may be gone.
        QMetaObject::invokeMethod(this, [this, shown = QString::fromStdString(ShortenSearchPath(folder))]() {
            Folder_->setText(shown);
        }, Qt::QueuedConnection);
    };
    report.OnFound = [this](const std::string& path) {
        QMetaObject::invokeMethod(this, [this, line = QString::fromStdString(path)]() { Results_->addItem(line); },
                                  Qt::QueuedConnection);
    };
    Worker_ = std::thread([this, report]() {
        SearchHelpCompilers(Places_, report, Stop_);
        // Posted after the search has returned, so Qt delivers it behind the calls posted before
        // it, and the list is complete when Finished runs.
        QMetaObject::invokeMethod(this, [this]() { Finished(); }, Qt::QueuedConnection);
    });
}

void TFindCompilerForm::Finished() {
    // Must come before UpdateOk, which keeps OK grey while Searching() is true.
    Done_ = true;
    Start_->setText(QStringLiteral("Start"));
    Animation_->setRange(0, 1);
    Cancel_->setEnabled(true);
    Results_->setEnabled(true);
    Pages_->setCurrentIndex(0);
    UpdateOk();
}

// An item can be current without being selected, so both are tested; SelectedPath uses the same
// test.
void TFindCompilerForm::UpdateOk() { Ok_->setEnabled(!Searching() && Results_->currentItem() != nullptr && Results_->currentItem()->isSelected()); }

std::string TFindCompilerForm::SelectedPath() const {
    const QListWidgetItem* item = Results_->currentItem();
    return item != nullptr && item->isSelected() ? item->text().toStdString() : std::string();
}

}  // namespace tessarine
