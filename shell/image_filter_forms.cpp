/*
 * Two modal dialogs for picture filters, both built as copy, edit, read back. The constructor
 * fills the controls from the settings it is given, and Value() builds a new object from the
 * controls, so the caller's object is not touched. The list dialog opens the one-filter dialog
 * through EditFilter and keeps its filters in Settings_ in the same order as the rows of its list;
 * Add, Change, Remove and Move update both sides. UpdateState brings buttons and Quick Info in
 * line with the current row, while DrawPreview redraws a sample thumbnail after a slider or the
 * stretch box changes.
 */
#include "shell/image_filter_forms.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "foundation/regional_settings.h"
#include "shell/message_dialog.h"
#include "shell/thumbnail_drawing.h"

namespace tessarine {
namespace {

// Days since 1899-12-30 and QDateTime, to the second, in local time.
QDateTime ToDateTime(double days) {
    // A number that cannot be decoded becomes the present time, so the date field still has a
    // value to show. The fraction is the time of day: 2.25 is 1900-01-01 06:00:00.
    TDateTimeParts parts;
    if (!DecodeDateTime(days, parts)) return QDateTime::currentDateTime();
    return QDateTime(QDate(parts.Year, parts.Month, parts.Day), QTime(parts.Hour, parts.Minute, parts.Second));
}

double FromDateTime(const QDateTime& value) {
    TDateTimeParts parts;
    parts.Year = value.date().year();
    parts.Month = value.date().month();
    parts.Day = value.date().day();
    parts.Hour = value.time().hour();
    parts.Minute = value.time().minute();
    parts.Second = value.time().second();
    double days = 0;
    EncodeDateTime(parts, days);
    return days;
}

QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// A sample picture for the thumbnail preview: sky, sun and hills.
QImage SamplePicture() {
    QImage image(160, 120, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 120);
    sky.setColorAt(0, QColor(70, 130, 200));
    sky.setColorAt(1, QColor(200, 225, 245));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(250, 210, 60));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(120, 35), 16, 16);
    painter.setBrush(QColor(70, 140, 60));
    // The hill ellipses reach beyond the picture and are clipped: this one spans y 80 to 180, of
    // which the part down to 120 is visible. The darker hill is drawn later and covers part of it.
    painter.drawEllipse(QRectF(-40, 80, 160, 100));
    painter.setBrush(QColor(50, 110, 50));
    painter.drawEllipse(QRectF(60, 90, 160, 100));
    return image;
}

}  // namespace

// ---------------------------------------------------------------- one filter

TImageFilterForm::TImageFilterForm(const TImageFilter& filter, QWidget* parent)
    : QDialog(parent), Now_(NowAsDays()) {
    setWindowTitle(QStringLiteral("Image Filter"));
    Name_ = new QLineEdit(QString::fromStdString(filter.Name), this);
    Name_->setObjectName(QStringLiteral("filterName"));

    // The index in these three arrays is the condition number that Switch() and ValueField() take,
    // and Value() lists the members in the same order. A change in one array has to be made in the
    // others, or a caption would stand beside the value of another condition.
    static const char* const kCaptions[6] = {"File size smaller than", "File size larger than",
                                             "Width smaller than",    "Width larger than",
                                             "Height smaller than",   "Height larger than"};
    const bool switches[6] = {filter.FileSizeSmaller, filter.FileSizeLarger,  filter.FileWidthSmaller,
                              filter.FileWidthLarger, filter.FileHeightSmaller, filter.FileHeightLarger};
    const int32_t values[6] = {filter.FileSizeSmallerValue, filter.FileSizeLargerValue,  filter.FileWidthSmallerValue,
                               filter.FileWidthLargerValue, filter.FileHeightSmallerValue, filter.FileHeightLargerValue};
    auto* conditions = new QGroupBox(QStringLiteral("Conditions"), this);
    auto* grid = new QGridLayout(conditions);
    for (int i = 0; i < 6; ++i) {
        Switches_[size_t(i)] = new QCheckBox(QString::fromLatin1(kCaptions[i]), conditions);
        Switches_[size_t(i)]->setChecked(switches[i]);
        Values_[size_t(i)] = new QSpinBox(conditions);
        // The range comes before the value because a new spin box ends at 99 and would cut a width
        // of 800 down to 99. A stored number outside 0 to 1000000 is moved to the nearer limit and
        // comes back that way from Value().
        Values_[size_t(i)]->setRange(0, 1000000);
        Values_[size_t(i)]->setValue(values[i]);
        Values_[size_t(i)]->setSuffix(i < 2 ? QStringLiteral(" Kb") : QStringLiteral(" px"));
        grid->addWidget(Switches_[size_t(i)], i, 0);
        grid->addWidget(Values_[size_t(i)], i, 1);
        // Connected after setChecked, as UpdateEnables touches the date fields and type boxes too,
        // which do not exist yet at this point. The first call comes at the end of the
        // constructor.
        connect(Switches_[size_t(i)], &QCheckBox::toggled, this, &TImageFilterForm::UpdateEnables);
    }
    Newer_ = new QCheckBox(QStringLiteral("Newer than"), conditions);
    Newer_->setChecked(filter.ImageNewer);
    NewerDate_ = new QDateTimeEdit(ToDateTime(filter.ImageNewerDate), conditions);
    Older_ = new QCheckBox(QStringLiteral("Older than"), conditions);
    Older_->setChecked(filter.ImageOlder);
    OlderDate_ = new QDateTimeEdit(ToDateTime(filter.ImageOlderDate), conditions);
    for (QDateTimeEdit* date : {NewerDate_, OlderDate_}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        date->setMinimumWidth(date->sizeHint().width() + 12);
    }
    grid->addWidget(Newer_, 6, 0);
    grid->addWidget(NewerDate_, 6, 1);
    grid->addWidget(Older_, 7, 0);
    grid->addWidget(OlderDate_, 7, 1);
    connect(Newer_, &QCheckBox::toggled, this, &TImageFilterForm::UpdateEnables);
    connect(Older_, &QCheckBox::toggled, this, &TImageFilterForm::UpdateEnables);

    auto* types = new QGroupBox(QStringLiteral("Image types"), this);
    auto* typeGrid = new QGridLayout(types);
    AllTypes_ = new QCheckBox(QStringLiteral("All image types"), types);
    AllTypes_->setChecked(filter.AllImagesTypes);
    typeGrid->addWidget(AllTypes_, 0, 0, 1, 4);
    int shown = 0;
    for (int t = 0; t < kImageTypeCount; ++t) {
        // A type number without a name gets no box and its Types_ entry stays null, which the
        // loops over Types_ test for. Boxes are placed by the count of those shown, so gaps in the
        // numbers leave no holes: the fifth box (shown = 4) goes to row 2, column 0.
        if (ImageTypeName(t).empty()) continue;
        auto* box = new QCheckBox(QString::fromLatin1(ImageTypeName(t).data(), static_cast<qsizetype>(ImageTypeName(t).size())), types);
        box->setChecked(filter.ImageTypes[size_t(t)]);
        Types_[size_t(t)] = box;
        typeGrid->addWidget(box, 1 + shown / 4, shown % 4);
        ++shown;
    }
    CheckAll_ = new QPushButton(QStringLiteral("Check all"), types);
    UncheckAll_ = new QPushButton(QStringLiteral("Uncheck all"), types);
    // Below the last row of boxes: six boxes fill rows 1 and 2, and the buttons take row 3.
    typeGrid->addWidget(CheckAll_, 2 + shown / 4, 0, 1, 2);
    typeGrid->addWidget(UncheckAll_, 2 + shown / 4, 2, 1, 2);
    const auto setAll = [this](bool on) {
        for (QCheckBox* box : Types_) {
            if (box != nullptr) box->setChecked(on);
        }
    };
    connect(CheckAll_, &QPushButton::clicked, this, [setAll]() { setAll(true); });
    connect(UncheckAll_, &QPushButton::clicked, this, [setAll]() { setAll(false); });
    connect(AllTypes_, &QCheckBox::toggled, this, &TImageFilterForm::UpdateEnables);

    auto* nameRow = new QHBoxLayout;
    auto* nameLabel = new QLabel(QStringLiteral("&Name :"), this);
    nameLabel->setBuddy(Name_);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(Name_, 1);
    auto* columns = new QHBoxLayout;
    columns->addWidget(conditions);
    columns->addWidget(types);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addLayout(columns);
    layout->addWidget(OkCancel(this));
    UpdateEnables();
}

void TImageFilterForm::UpdateEnables() {
    // Disabling keeps the number in the field, and Value() reads disabled fields as well, so a
    // limit survives while its condition is off.
    for (size_t i = 0; i < Switches_.size(); ++i) Values_[i]->setEnabled(Switches_[i]->isChecked());
    NewerDate_->setEnabled(Newer_->isChecked());
    OlderDate_->setEnabled(Older_->isChecked());
    const bool pick = !AllTypes_->isChecked();
    for (QCheckBox* box : Types_) {
        if (box != nullptr) box->setEnabled(pick);
    }
    CheckAll_->setEnabled(pick);
    UncheckAll_->setEnabled(pick);
}

TImageFilter TImageFilterForm::Value() const {
    // Starts from a fresh filter made with the time the dialog was opened. A member without a
    // control here would take its value from that constructor, not from the filter passed in.
    TImageFilter filter(Now_);
    filter.Name = Name_->text().toStdString();
    bool* switches[6] = {&filter.FileSizeSmaller, &filter.FileSizeLarger,  &filter.FileWidthSmaller,
                         &filter.FileWidthLarger, &filter.FileHeightSmaller, &filter.FileHeightLarger};
    int32_t* values[6] = {&filter.FileSizeSmallerValue, &filter.FileSizeLargerValue,  &filter.FileWidthSmallerValue,
                          &filter.FileWidthLargerValue, &filter.FileHeightSmallerValue, &filter.FileHeightLargerValue};
    for (size_t i = 0; i < 6; ++i) {
        *switches[i] = Switches_[i]->isChecked();
        *values[i] = Values_[i]->value();
    }
    filter.ImageNewer = Newer_->isChecked();
    filter.ImageNewerDate = FromDateTime(NewerDate_->dateTime());
    filter.ImageOlder = Older_->isChecked();
    filter.ImageOlderDate = FromDateTime(OlderDate_->dateTime());
    filter.AllImagesTypes = AllTypes_->isChecked();
    // A type without a box is stored as true, whatever the original filter held, because the user
    // had no means to choose.
    for (size_t t = 0; t < Types_.size(); ++t) filter.ImageTypes[t] = Types_[t] == nullptr || Types_[t]->isChecked();
    return filter;
}

// ---------------------------------------------------------------- the filter list and thumbnails

TImageFiltersSettingsForm::TImageFiltersSettingsForm(const TOvelImageViewer& settings, QWidget* parent)
    : QDialog(parent) {
    // Value() copies the same five members back. A member added to TOvelImageViewer needs a line
    // in both places, or it would be lost when the caller takes the result.
    Settings_.Thumbnails = settings.Thumbnails;
    Settings_.SlideShow = settings.SlideShow;
    Settings_.ImageFilters = settings.ImageFilters;
    Settings_.ImageSize = settings.ImageSize;
    Settings_.ImageCursor = settings.ImageCursor;
    setWindowTitle(QStringLiteral("Image filters"));
    // The filter passed in is written only after OK; on Cancel it stays as it was and the answer
    // is false.
    EditFilter = [this](TImageFilter& filter) {
        TImageFilterForm form(filter, this);
        if (form.exec() != QDialog::Accepted) return false;
        filter = form.Value();
        return true;
    };
    ConfirmRemove = []() {
        return ShowMessageBox("Are you sure you want to delete selected image filter ?", mtConfirmation,
                              {mbOK, mbCancel}, "Delete") == mrOk;
    };

    auto* filters = new QGroupBox(QStringLiteral("Image filters"), this);
    auto* note = new QLabel(QStringLiteral("Please use this dialog if you want to customize filters you can use to "
                                           "filter images in the Tessarine images viewer"),
                            filters);
    note->setWordWrap(true);
    List_ = new QListWidget(filters);
    List_->setObjectName(QStringLiteral("filterList"));
    // Row i of the list stands for Settings_.ImageFilters[i]; the handlers below use the row as
    // the index into the vector.
    for (const TImageFilter& filter : Settings_.ImageFilters) List_->addItem(QString::fromStdString(filter.Name));
    Add_ = new QPushButton(QStringLiteral("&Add"), filters);
    Change_ = new QPushButton(QStringLiteral("&Change"), filters);
    Remove_ = new QPushButton(QStringLiteral("&Remove"), filters);
    Up_ = new QPushButton(style()->standardIcon(QStyle::SP_ArrowUp), QString(), filters);
    Up_->setToolTip(QStringLiteral("Move up"));
    Down_ = new QPushButton(style()->standardIcon(QStyle::SP_ArrowDown), QString(), filters);
    Down_->setToolTip(QStringLiteral("Move down"));
    Info_ = new QTextBrowser(filters);
    Info_->setObjectName(QStringLiteral("quickInfo"));
    Info_->setMinimumHeight(90);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {Add_, Change_, Remove_, Up_, Down_}) buttons->addWidget(button);
    buttons->addStretch(1);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(List_, 1);
    listRow->addLayout(buttons);
    auto* filterLayout = new QVBoxLayout(filters);
    filterLayout->addWidget(note);
    filterLayout->addLayout(listRow, 1);
    filterLayout->addWidget(new QLabel(QStringLiteral("Quick Info"), filters));
    filterLayout->addWidget(Info_);
    connect(Add_, &QPushButton::clicked, this, &TImageFiltersSettingsForm::Add);
    connect(Change_, &QPushButton::clicked, this, &TImageFiltersSettingsForm::Change);
    connect(Remove_, &QPushButton::clicked, this, &TImageFiltersSettingsForm::Remove);
    connect(Up_, &QPushButton::clicked, this, [this]() { Move(-1); });
    connect(Down_, &QPushButton::clicked, this, [this]() { Move(1); });
    connect(List_, &QListWidget::itemDoubleClicked, this, &TImageFiltersSettingsForm::Change);
    connect(List_, &QListWidget::currentRowChanged, this, &TImageFiltersSettingsForm::UpdateState);

    auto* thumbnails = new QGroupBox(QStringLiteral("Thumbnail configuration"), this);
    const auto slider = [thumbnails](Qt::Orientation orientation, int low, int high, int value) {
        auto* s = new QSlider(orientation, thumbnails);
        s->setRange(low, high);
        s->setValue(std::clamp(value, low, high));
        return s;
    };
    // Width and height sliders count tens of pixels, giving 20 to 150 and 20 to 130. The division
    // drops the last digit and the slider limits the rest: a width of 128 becomes 12 and returns
    // as 120, one of 300 becomes 15 and returns as 150. The border is not scaled.
    Width_ = slider(Qt::Horizontal, 2, 15, Settings_.Thumbnails.Width / 10);
    Height_ = slider(Qt::Vertical, 2, 13, Settings_.Thumbnails.Height / 10);
    Border_ = slider(Qt::Vertical, 1, 20, Settings_.Thumbnails.ThumbBorder);
    // A vertical slider has its lowest value at the bottom; inverted, pulling the handle down
    // makes the thumbnail taller.
    Height_->setInvertedAppearance(true);
    Stretch_ = new QCheckBox(QStringLiteral("Stretch small thumbnails to fit this size"), this);
    Stretch_->setChecked(Settings_.Thumbnails.StretchSmall);
    Preview_ = new QLabel(thumbnails);
    Preview_->setObjectName(QStringLiteral("thumbnailPreview"));
    Preview_->setAlignment(Qt::AlignCenter);
    Preview_->setMinimumSize(170, 150);
    auto* thumbGrid = new QGridLayout(thumbnails);
    thumbGrid->addWidget(new QLabel(QStringLiteral("Width"), thumbnails), 0, 1);
    thumbGrid->addWidget(Width_, 1, 1);
    thumbGrid->addWidget(new QLabel(QStringLiteral("Height"), thumbnails), 2, 0);
    thumbGrid->addWidget(Height_, 3, 0);
    thumbGrid->addWidget(Preview_, 3, 1);
    thumbGrid->addWidget(new QLabel(QStringLiteral("Border"), thumbnails), 2, 2);
    thumbGrid->addWidget(Border_, 3, 2);
    // Connected once the values are set and Preview_ exists, so filling the sliders does not draw.
    for (QSlider* s : {Width_, Height_, Border_}) connect(s, &QSlider::valueChanged, this, &TImageFiltersSettingsForm::DrawPreview);
    connect(Stretch_, &QCheckBox::toggled, this, &TImageFiltersSettingsForm::DrawPreview);
    auto* misc = new QGroupBox(QStringLiteral("Miscellaneous"), this);
    auto* miscLayout = new QVBoxLayout(misc);
    miscLayout->addWidget(Stretch_);
    FiltersGroup_ = filters;
    ThumbnailGroup_ = thumbnails;
    MiscGroup_ = misc;
    auto* right = new QVBoxLayout;
    right->addWidget(thumbnails);
    right->addWidget(misc);
    auto* columns = new QHBoxLayout;
    columns->addWidget(filters, 1);
    columns->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(OkCancel(this));
    // Selecting the first row runs UpdateState by signal, but an empty list sends none; the direct
    // call below covers that case and disables the buttons that need a row.
    if (List_->count() > 0) List_->setCurrentRow(0);
    UpdateState();
    DrawPreview();
}

TOvelImageViewer TImageFiltersSettingsForm::Value() const {
    TOvelImageViewer value;
    // The kept thumbnail settings are the base, so members without a control survive; the slider
    // values are scaled back to pixels, 12 to 120.
    value.Thumbnails = Settings_.Thumbnails;
    value.Thumbnails.Width = Width_->value() * 10;
    value.Thumbnails.Height = Height_->value() * 10;
    value.Thumbnails.ThumbBorder = Border_->value();
    value.Thumbnails.StretchSmall = Stretch_->isChecked();
    value.SlideShow = Settings_.SlideShow;
    value.ImageFilters = Settings_.ImageFilters;
    value.ImageSize = Settings_.ImageSize;
    value.ImageCursor = Settings_.ImageCursor;
    return value;
}

void TImageFiltersSettingsForm::Add() {
    TImageFilter filter(NowAsDays());
    if (!EditFilter(filter)) return;
    // Stored before the row is added and selected, because setCurrentRow runs UpdateState, which
    // reads the filter at that index.
    Settings_.ImageFilters.push_back(filter);
    List_->addItem(QString::fromStdString(filter.Name));
    List_->setCurrentRow(List_->count() - 1);
    UpdateState();
}

void TImageFiltersSettingsForm::Change() {
    const int row = List_->currentRow();
    if (row < 0) return;
    TImageFilter& filter = Settings_.ImageFilters[static_cast<size_t>(row)];
    // The edit works on a copy, since a replaced EditFilter may alter its argument and still
    // answer false.
    TImageFilter edited = filter;
    if (!EditFilter(edited)) return;
    filter = edited;
    List_->item(row)->setText(QString::fromStdString(filter.Name));
    // The current row is unchanged, so no signal refreshes Quick Info; this call does.
    UpdateState();
}

void TImageFiltersSettingsForm::Remove() {
    const int row = List_->currentRow();
    if (row < 0 || !ConfirmRemove()) return;
    Settings_.ImageFilters.erase(Settings_.ImageFilters.begin() + row);
    // takeItem only detaches the item; the caller then owns it and has to delete it.
    delete List_->takeItem(row);
    UpdateState();
}

void TImageFiltersSettingsForm::Move(int step) {
    const int row = List_->currentRow();
    // Exchanging two neighbours equals moving one, which is why step has to be -1 or 1. With row 2
    // and step -1, filters 2 and 1 change places, and the item is taken out at 2 and put back at
    // 1. Past either end nothing happens.
    const int to = row + step;
    if (row < 0 || to < 0 || to >= List_->count()) return;
    std::swap(Settings_.ImageFilters[static_cast<size_t>(row)], Settings_.ImageFilters[static_cast<size_t>(to)]);
    QListWidgetItem* item = List_->takeItem(row);
    List_->insertItem(to, item);
    // Taking the item out moved the current row away from it; setting it again lets repeated
    // clicks carry the same filter on.
    List_->setCurrentRow(to);
    UpdateState();
}

void TImageFiltersSettingsForm::UpdateState() {
    const int row = List_->currentRow();
    const bool selected = row >= 0;
    Change_->setEnabled(selected);
    Remove_->setEnabled(selected);
    Up_->setEnabled(selected && row > 0);
    // With three filters, row 0 allows only Down, row 1 both directions and row 2 only Up.
    Down_->setEnabled(selected && row < List_->count() - 1);
    Info_->setHtml(selected ? QString::fromStdString(Settings_.ImageFilters[static_cast<size_t>(row)].Description())
                            : QString());
}

void TImageFiltersSettingsForm::DrawPreview() {
    // A temporary object carries the control values to the drawing. Settings_ is not changed by
    // moving a slider; Value() reads the controls itself.
    TOvelViewerThumnails thumbnails;
    thumbnails.Width = Width_->value() * 10;
    thumbnails.Height = Height_->value() * 10;
    thumbnails.ThumbBorder = Border_->value();
    thumbnails.StretchSmall = Stretch_->isChecked();
    // Painted at the first preview and reused by later redraws and dialogs.
    static const QImage sample = SamplePicture();
    Preview_->setPixmap(QPixmap::fromImage(
        DrawThumbnail(sample, QStringLiteral("GIF"), thumbnails, palette().color(QPalette::Base))));
}

}  // namespace tessarine
