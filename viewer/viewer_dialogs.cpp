/*
 * Builds small option dialogs on plain Qt widgets. Each constructor creates the controls and sets
 * their starting state, and Value() reads the controls back on demand, with no copy of the edits
 * kept in between. OK and Cancel only close the dialog with a result code, so Value() returns the
 * edits after Cancel as well and the caller has to look at that code first. Several choices travel
 * by position: the index of a radio button or list entry is cast to an enum, so the order of the
 * labels must follow the enum. Qt's parent chain owns the widgets, which is why nothing is deleted
 * here.
 */
#include "viewer/viewer_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundation/picture_values.h"

namespace tessarine {
namespace {

// Upper limit of both sides in the resize dialog. A picture 40000 wide opens there with 32767 in
// the box, because a spin box pulls its value into range.
constexpr int kMaxSide = 32767;

// OK and Cancel at the bottom of `layout`.
void AddButtons(QDialog* dialog, QBoxLayout* layout) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    // The button box only emits signals; without these two connections neither button would close
    // the dialog.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
}

QSpinBox* NewSpin(int low, int high, int value, QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    // The range has to come before the value: a new QSpinBox allows 0 to 99, so setting 640 first
    // would store 99. A value outside low..high is moved to the nearer limit.
    spin->setRange(low, high);
    spin->setValue(value);
    return spin;
}

}  // namespace

// ---------------------------------------------------------------- slide show

TSlideShowDialog::TSlideShowDialog(const TGlimmetSlideShow& value, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Slide Show Properties"));
    auto* sequence = new QGroupBox(QStringLiteral("Sequence"), this);
    // Radio buttons with the same parent exclude each other, so the group box as parent is what
    // makes these three a single choice. Repeat_ is a check box and stays independent.
    Forward_ = new QRadioButton(QStringLiteral("Forward"), sequence);
    Reverse_ = new QRadioButton(QStringLiteral("Reverse"), sequence);
    Random_ = new QRadioButton(QStringLiteral("Random"), sequence);
    Repeat_ = new QCheckBox(QStringLiteral("Repeat"), sequence);
    auto* sequenceLayout = new QVBoxLayout(sequence);
    // The casts give the braced list one element type; a mix of QRadioButton and QCheckBox
    // pointers would not compile in a range for.
    for (QWidget* w : {static_cast<QWidget*>(Forward_), static_cast<QWidget*>(Reverse_),
                       static_cast<QWidget*>(Random_), static_cast<QWidget*>(Repeat_)}) {
        sequenceLayout->addWidget(w);
    }
    auto* delay = new QGroupBox(QStringLiteral("Delay"), this);
    Delay_ = new QSlider(Qt::Horizontal, delay);
    Delay_->setObjectName(QStringLiteral("delaySlider"));
    // The slider holds an index into the table of delays, not a time, so its last position is the
    // count less one.
    Delay_->setRange(0, kSlideShowDelayCount - 1);
    DelayMs_ = new QLineEdit(delay);
    // The text is derived from the slider, which is the only control that changes the delay.
    DelayMs_->setReadOnly(true);
    DelayLabel_ = new QLabel(delay);
    DelayTip_ = new QCheckBox(QStringLiteral("Delay flip until next image is fully loaded"), delay);
    auto* delayRow = new QHBoxLayout;
    delayRow->addWidget(DelayMs_);
    delayRow->addWidget(DelayLabel_, 1);
    auto* delayLayout = new QVBoxLayout(delay);
    delayLayout->addWidget(Delay_);
    delayLayout->addLayout(delayRow);
    delayLayout->addWidget(DelayTip_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sequence);
    layout->addWidget(delay);
    AddButtons(this, layout);

    (value.Sequence == 1 ? Reverse_ : value.Sequence == 2 ? Random_ : Forward_)->setChecked(true);
    Repeat_->setChecked(value.AutoRepeat);
    DelayTip_->setChecked(value.DelayTip);
    // Connected before the value is set, so that moving the slider to the stored delay already
    // updates the texts.
    connect(Delay_, &QSlider::valueChanged, this, &TSlideShowDialog::ShowDelay);
    Delay_->setValue(ClampSlideShowDelay(value.Delay));
    // A slider starts at 0 and emits valueChanged only on a change. For a stored index of 0 the
    // line above emits nothing, and without this call both texts would stay empty.
    ShowDelay(Delay_->value());
}

// Turns the slider's index into the two texts beside it, the number and its caption; runs on each
// slider change and once from the constructor.
void TSlideShowDialog::ShowDelay(int index) {
    DelayMs_->setText(QString::number(SlideShowDelay(index)));
    DelayLabel_->setText(QString::fromStdString(SlideShowDelayCaption(index)));
}

TGlimmetSlideShow TSlideShowDialog::Value() const {
    TGlimmetSlideShow value;
    // The reverse of the constructor's choice: 0 is forward, 1 reverse, 2 random. The constructor
    // shows a number other than 1 or 2 as Forward, so a stored 7 comes back as 0.
    value.Sequence = Forward_->isChecked() ? 0 : Reverse_->isChecked() ? 1 : 2;
    value.AutoRepeat = Repeat_->isChecked();
    // The index again, not milliseconds, matching what the constructor takes.
    value.Delay = Delay_->value();
    value.DelayTip = DelayTip_->isChecked();
    return value;
}

// ---------------------------------------------------------------- crop

TCropDialog::TCropDialog(const QRect& initial, const QSize& bounds, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Crop"));
    // Positions count from 0, so a picture 100 wide allows a left edge of 0 to 99 and a width of 1
    // to 100. The std::max calls keep the upper limit from falling below the lower one when the
    // bounds are empty. An empty initial rectangle at the origin opens as 0, 0 with size 1 by 1.
    Left_ = NewSpin(0, std::max(0, bounds.width() - 1), initial.x(), this);
    Top_ = NewSpin(0, std::max(0, bounds.height() - 1), initial.y(), this);
    Width_ = NewSpin(1, std::max(1, bounds.width()), initial.width(), this);
    Height_ = NewSpin(1, std::max(1, bounds.height()), initial.height(), this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Left :"), Left_);
    form->addRow(QStringLiteral("&Top :"), Top_);
    form->addRow(QStringLiteral("&Width :"), Width_);
    form->addRow(QStringLiteral("&Height :"), Height_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    AddButtons(this, layout);
}

QRect TCropDialog::Value() const { return {Left_->value(), Top_->value(), Width_->value(), Height_->value()}; }

// ---------------------------------------------------------------- resize

TResizeDialog::TResizeDialog(const QSize& size, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Resize"));
    Width_ = NewSpin(1, kMaxSide, size.width(), this);
    Height_ = NewSpin(1, kMaxSide, size.height(), this);
    Interpolated_ = new QCheckBox(QStringLiteral("&Interpolated"), this);
    Filter_ = new QComboBox(this);
    // Value() casts the index to TResizeFilter, so the entries must stay in that enum's order.
    Filter_->addItems({QStringLiteral("Triangle"), QStringLiteral("Hermite"), QStringLiteral("Bell"),
                       QStringLiteral("B-Spline"), QStringLiteral("Lanczos3"), QStringLiteral("Mitchell")});
    // Matches the unchecked box above. The toggled signal fires only on a change, so the starting
    // state has to be set by hand.
    Filter_->setEnabled(false);
    Format_ = new QComboBox(this);
    Format_->setObjectName(QStringLiteral("resizeFormat"));
    // The extra first entry shifts the formats by one: entry 0 means no change, and entry n stands
    // for TColorFormat n - 1.
    Format_->addItems({QStringLiteral("Same as the picture"), QStringLiteral("Black and White"),
                       QStringLiteral("16 Shades of Gray"), QStringLiteral("256 Shades of Gray"),
                       QStringLiteral("16 Colors"), QStringLiteral("256 Colors"), QStringLiteral("True Color")});
    connect(Interpolated_, &QCheckBox::toggled, Filter_, &QWidget::setEnabled);
    // QComboBox emits activated for a choice by the user, not for setCurrentIndex, so code that
    // sets the format brings up no message box.
    connect(Format_, &QComboBox::activated, this, [this](int index) {
        // Subtracting 1 undoes the shift of the list; the first entry gives -1 and matches neither
        // format.
        if (index - 1 == cfColor16 || index - 1 == cfColor256) {
            // Advice only: the chosen format stays selected after the message is closed.
            QMessageBox::warning(this, QStringLiteral("Resize"),
                                 QStringLiteral("When converting to 16 or 256 colors it is\n"
                                                "recommended to use the Format Conversion operation\n"
                                                "as the Resize operation will not perform color\n"
                                                "quantization."));
        }
    });
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Width :"), Width_);
    form->addRow(QStringLiteral("&Height :"), Height_);
    // The check box takes the place of the row's label, which puts it right beside the filter it
    // enables.
    form->addRow(Interpolated_, Filter_);
    form->addRow(QStringLiteral("&Format :"), Format_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    AddButtons(this, layout);
}

TResizeRequest TResizeDialog::Value() const {
    TResizeRequest request;
    request.Size = {Width_->value(), Height_->value()};
    request.Interpolated = Interpolated_->isChecked();
    // Read even while the list is disabled, so the filter has meaning only together with
    // Interpolated.
    request.Filter = static_cast<TResizeFilter>(Filter_->currentIndex());
    // Entry 0 becomes -1, which keeps the picture's format; entry 1 becomes 0, the first
    // TColorFormat.
    request.Format = Format_->currentIndex() - 1;
    return request;
}

// ---------------------------------------------------------------- format conversion

TFormatConversionDialog::TFormatConversionDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Format Conversion"));
    // In TColorFormat order, since the position is used as the enum value here and in Value().
    // Each "&" marks an Alt shortcut, and the letters differ from one another and from those of
    // the two check boxes below.
    static const char* const kNames[6] = {"&Black and White", "16 &Shades of Gray", "256 S&hades of Gray",
                                          "16 &Colors", "256 C&olors", "&True Color"};
    auto* formats = new QGroupBox(QStringLiteral("Convert to"), this);
    auto* formatLayout = new QVBoxLayout(formats);
    for (int i = 0; i < 6; ++i) {
        Formats_[i] = new QRadioButton(QString::fromLatin1(kNames[i]), formats);
        formatLayout->addWidget(Formats_[i]);
    }
    Formats_[cfTrueColor]->setChecked(true);
    Quantize_ = new QCheckBox(QStringLiteral("&Quantize"), this);
    Quantize_->setChecked(true);
    Dither_ = new QCheckBox(QStringLiteral("Floyd Steinberg &Dither"), this);
    Dither_->setChecked(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(formats);
    layout->addWidget(Quantize_);
    layout->addWidget(Dither_);
    AddButtons(this, layout);
}

TFormatRequest TFormatConversionDialog::Value() const {
    TFormatRequest request;
    // Exactly one button of the group is checked, so the loop assigns once; the position found is
    // the format.
    for (int i = 0; i < 6; ++i) {
        if (Formats_[i]->isChecked()) request.Format = static_cast<TColorFormat>(i);
    }
    // Both flags are passed on as they stand, whichever format is chosen.
    request.Quantize = Quantize_->isChecked();
    request.Dither = Dither_->isChecked();
    return request;
}

// ---------------------------------------------------------------- print options

TPrintOptionsDialog::TPrintOptionsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Print Options"));
    // In the order of TPrintSizing: position 3, "Specific Width", is psWidth. A new sizing needs
    // its label at the same position, and the array size and both loops changed with it.
    static const char* const kNames[6] = {
        "Full &Page (respect aspect ratio)",        "&Original Size (based on graphic resolution)",
        "&Stretch to page (ignore aspect ratio)",   "Specific &Width (respect aspect ratio)",
        "Specific &Height (respect aspect ratio)",  "Specific Width &and Height (ignore aspect ratio)"};
    auto* sizing = new QGroupBox(QStringLiteral("Size"), this);
    auto* sizingLayout = new QVBoxLayout(sizing);
    for (int i = 0; i < 6; ++i) {
        Sizing_[i] = new QRadioButton(QString::fromLatin1(kNames[i]), sizing);
        sizingLayout->addWidget(Sizing_[i]);
    }
    Sizing_[psFullPage]->setChecked(true);
    // Makes one inch field owned by the dialog. The range is set before the value, which would
    // otherwise be held to the default limits.
    const auto inches = [this](double value) {
        auto* spin = new QDoubleSpinBox(this);
        spin->setRange(0.1, 100);
        spin->setDecimals(2);
        spin->setSuffix(QStringLiteral(" in"));
        spin->setValue(value);
        return spin;
    };
    // The same 5 by 3 inches that a default TPrintRequest holds.
    Width_ = inches(5);
    Height_ = inches(3);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Width :"), Width_);
    form->addRow(QStringLiteral("Height :"), Height_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sizing);
    layout->addLayout(form);
    AddButtons(this, layout);
}

TPrintRequest TPrintOptionsDialog::Value() const {
    TPrintRequest request;
    for (int i = 0; i < 6; ++i) {
        if (Sizing_[i]->isChecked()) request.Sizing = static_cast<TPrintSizing>(i);
    }
    // Both sizes are filled in for every sizing, so an untouched dialog returns psFullPage along
    // with 5 and 3.
    request.WidthInches = Width_->value();
    request.HeightInches = Height_->value();
    return request;
}

}  // namespace tessarine
