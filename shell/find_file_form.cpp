/*
 * Drives a link search from a dialog and shows its rows as they arrive. SearchOrCancel clears the
 * old result, sets the widgets for a running search and starts Search_, whose callbacks move the
 * gauge, append rows through RowsFound and restore the widgets in SearchEnded. Search_.Idle()
 * decides what the search button does and whether a row may be accepted, and the caller reads the
 * choice through SelectedURL.
 */
#include "shell/find_file_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tessarine {
namespace {

// The values are column indexes and follow the header labels set in the constructor, so both must
// change together.
enum TColumn : int { colURL, colStatus, colLevel, colPage };

// The row icon of each list, in the order of TUrlSearchList.
QIcon ListIcon(TUrlSearchList list) {
    // The list value is the index and is not range-checked, so a list added to TUrlSearchList
    // needs an icon here.
    static const QStyle::StandardPixmap icons[] = {QStyle::SP_DialogApplyButton, QStyle::SP_ArrowRight,
                                                   QStyle::SP_MessageBoxCritical, QStyle::SP_DialogCancelButton};
    return QApplication::style()->standardIcon(icons[list]);
}

}  // namespace

TFindFileForm::TFindFileForm(IMainLoop& mainLoop, TOvelDownload& engine, const std::string& projectName,
                             QWidget* parent)
    : QDialog(parent),
      Search_(mainLoop, engine),
      Edit_(new QLineEdit(this)),
      Case_(new QCheckBox(QStringLiteral("Case sensitive"), this)),
      SearchButton_(new QPushButton(QStringLiteral("&Search"), this)),
      Go_(new QPushButton(QStringLiteral("Go to file"), this)),
      Close_(new QPushButton(QStringLiteral("&Close"), this)),
      Rows_(new QTreeWidget(this)),
      Gauge_(new QProgressBar(this)),
      Status_(new QLabel(QStringLiteral("0 Records found"), this)) {
    setObjectName(QStringLiteral("TFindFileForm"));
    setWindowTitle(QStringLiteral("Find Files and Folders"));
    auto* title = new QLabel(QString::fromStdString("Searching for files in \"" + projectName + "\""), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    Edit_->setObjectName(QStringLiteral("findFileEdit"));
    Edit_->setPlaceholderText(QStringLiteral("<Type your keyword here>"));
    Rows_->setObjectName(QStringLiteral("findFileRows"));
    Rows_->setHeaderLabels({QStringLiteral("URL"), QStringLiteral("Status"), QStringLiteral("Level"),
                            QStringLiteral("Page")});
    Rows_->setRootIsDecorated(false);
    Rows_->setUniformRowHeights(true);
    Rows_->setSelectionMode(QAbstractItemView::SingleSelection);
    Rows_->header()->setStretchLastSection(true);
    Rows_->setColumnWidth(colURL, 360);
    Rows_->setColumnWidth(colStatus, 70);
    Rows_->setColumnWidth(colLevel, 50);
    Gauge_->setRange(0, 100);
    Gauge_->hide();
    Go_->setEnabled(false);
    Go_->setDefault(false);
    SearchButton_->setDefault(true);

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(Edit_, 1);
    searchRow->addWidget(Case_);
    searchRow->addWidget(SearchButton_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Status_, 1);
    buttons->addWidget(Gauge_, 1);
    buttons->addWidget(Go_);
    buttons->addWidget(Close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(searchRow);
    layout->addWidget(Rows_, 1);
    layout->addLayout(buttons);
    resize(720, 420);

    connect(SearchButton_, &QPushButton::clicked, this, &TFindFileForm::SearchOrCancel);
    connect(Edit_, &QLineEdit::returnPressed, this, [this]() {
        if (Search_.Idle()) SearchOrCancel();
    });
    connect(Go_, &QPushButton::clicked, this, &QDialog::accept);
    connect(Close_, &QPushButton::clicked, this, &QDialog::reject);
    connect(Rows_, &QTreeWidget::itemSelectionChanged, this, &TFindFileForm::UpdateGoButton);
    connect(Rows_, &QTreeWidget::itemDoubleClicked, this, [this]() {
        // Rows arrive while the search runs and can be double-clicked then, so this repeats the
        // condition of the Go button.
        if (Search_.Idle() && !SelectedURL().empty()) accept();
    });
    // The callbacks use the widgets, so they are set once these exist; percent goes straight into
    // the gauge's range of 0 to 100.
    Search_.OnSearchProgress = [this](TUrlSearch&, uint8_t percent) { Gauge_->setValue(percent); };
    Search_.OnRowsFound = [this](TUrlSearch&, size_t first) { RowsFound(first); };
    Search_.OnSearchEnd = [this](TUrlSearch&) { SearchEnded(); };
}

TFindFileForm::~TFindFileForm() = default;

std::string TFindFileForm::SelectedURL() const {
    const QList<QTreeWidgetItem*> selected = Rows_->selectedItems();
    return selected.isEmpty() ? std::string() : selected.front()->text(colURL).toStdString();
}

void TFindFileForm::SearchOrCancel() {
    if (!Search_.Idle()) {
        // The widgets stay as they are here; SearchEnded sets them back.
        Search_.Cancel();
        return;
    }
    Rows_->clear();
    Gauge_->setValue(0);
    Gauge_->show();
    Close_->setEnabled(false);
    Status_->setText(QStringLiteral("Searching ..."));
    SearchButton_->setText(QStringLiteral("&Cancel"));
    // The rows are gone, so this greys Go even though Search_ is still idle.
    UpdateGoButton();
    // Started last, so that a search ending inside this call would not have SearchEnded's changes
    // overwritten.
    Search_.Start(Edit_->text().toStdString(), Case_->isChecked());
}

void TFindFileForm::RowsFound(size_t first) {
    const std::vector<TUrlSearchRow>& rows = Search_.Rows();
    // Rows() holds the whole result, and first is where the new part starts: with three rows shown
    // and five held, first is 3 and rows 3 and 4 are added.
    for (size_t i = first; i < rows.size(); ++i) {
        const TUrlSearchRow& row = rows[i];
        auto* item = new QTreeWidgetItem(Rows_);
        item->setText(colURL, QString::fromStdString(row.URL));
        // The length is passed along, so the name need not end in a null character.
        item->setText(colStatus, QString::fromUtf8(UrlSearchListName(row.List).data(),
                                                   static_cast<qsizetype>(UrlSearchListName(row.List).size())));
        item->setText(colLevel, QString::number(row.Level));
        item->setText(colPage, QString::fromStdString(row.Page));
        item->setIcon(colURL, ListIcon(row.List));
        item->setToolTip(colURL, item->text(colURL));
    }
}

void TFindFileForm::SearchEnded() {
    Gauge_->hide();
    Close_->setEnabled(true);
    SearchButton_->setText(QStringLiteral("&Search"));
    Status_->setText(QString::fromStdString(RecordsFoundText(Search_.Rows().size())));
    // A row selected during the search left Go grey, and no selection change follows now, so the
    // state is worked out again.
    UpdateGoButton();
}

void TFindFileForm::UpdateGoButton() { Go_->setEnabled(Search_.Idle() && !SelectedURL().empty()); }

}  // namespace tessarine
