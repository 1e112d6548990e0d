// The image viewer's commands on the picture: the editing operations with
// their undo copy, saving, printing, the clipboard, the selection and the
// wallpaper.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>

#include <exception>

#include "viewer/image_form.h"
#include "viewer/picture_output.h"
#include "viewer/picture_view.h"
#include "viewer/viewer_dialogs.h"

namespace tessarine {
namespace {

// Contrast steps up and down multiply the spread around the middle grey.
constexpr double kContrastStep = 1.1;
constexpr int kBrightnessStep = 3;

// Reads a decimal number typed with a point or a comma.
std::optional<double> ParseNumber(const QString& text) {
    // Blanks around the number are dropped and a comma becomes a point, so " 12,5 " gives 12.5.
    // Thousands separators are not understood: "1,000.5" turns into "1.000.5" and is refused, as
    // is empty text.
    QString normal = text.trimmed();
    normal.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = normal.toDouble(&ok);
    if (!ok) return std::nullopt;
    return value;
}

// The picture with its annotation rectangles drawn in.
QImage WithAnnotations(const QImage& image, const std::vector<QRect>& notes) {
    // The conversion gives a format QPainter can draw on, which indexed images are not. Drawing
    // goes into this new image, so the picture in the view stays without the rectangles.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    QPainter painter(&out);
    painter.setPen(QPen(QColor(220, 30, 30), 2));
    for (const QRect& note : notes) painter.drawRect(note);
    return out;
}

}  // namespace

// Fills the Image menu and registers its actions. Commands with fixed parameters are made by the
// local helper, which ties an operation to Edit. Those that must first ask for a value get their
// own method, which calls Edit in the end.
void TImageForm::BuildEditCommands(QMenu* menu) {
    using TOperation = std::function<QImage(const QImage&, const TImageProgress&)>;
    const auto edit = [this](const char* name, const QString& caption, TOperation operation) {
        QAction* action = NewAction(name, caption);
        // The operation is captured by value because the connection outlives this method and its
        // local variables.
        connect(action, &QAction::triggered, this, [this, operation]() { Edit(operation); });
        return action;
    };
    QMenu* rotate = menu->addMenu(QStringLiteral("&Rotate"));
    rotate->addAction(edit("Rotate90", QStringLiteral("&90  Degrees"),
                           [](const QImage& i, const TImageProgress&) { return RotateQuarter(i, 90); }));
    rotate->addAction(edit("Rotate180", QStringLiteral("&180 Degrees"),
                           [](const QImage& i, const TImageProgress&) { return RotateQuarter(i, 180); }));
    rotate->addAction(edit("Rotate270", QStringLiteral("270 Degrees"),
                           [](const QImage& i, const TImageProgress&) { return RotateQuarter(i, 270); }));
    rotate->addAction(NewAction("RotateArbitrary", QStringLiteral("&Arbitrary")));
    connect(Action("RotateArbitrary"), &QAction::triggered, this, &TImageForm::RotateArbitrary);
    QMenu* shear = menu->addMenu(QStringLiteral("She&ar"));
    shear->addAction(NewAction("ShearHorizontal", QStringLiteral("&Horizontal")));
    shear->addAction(NewAction("ShearVertical", QStringLiteral("Vertical")));
    connect(Action("ShearHorizontal"), &QAction::triggered, this, [this]() { ShearBy(true); });
    connect(Action("ShearVertical"), &QAction::triggered, this, [this]() { ShearBy(false); });
    QMenu* flip = menu->addMenu(QStringLiteral("&Flip"));
    flip->addAction(edit("FlipHorizontal", QStringLiteral("&Horizontal"),
                         [](const QImage& i, const TImageProgress&) { return Flip(i, true); }));
    flip->addAction(edit("FlipVertical", QStringLiteral("&Vertical"),
                         [](const QImage& i, const TImageProgress&) { return Flip(i, false); }));
    menu->addAction(edit("Negative", QStringLiteral("&Negative"),
                         [](const QImage& i, const TImageProgress&) { return Negative(i); }));
    menu->addAction(NewAction("Crop", QStringLiteral("&Crop ...")));
    connect(Action("Crop"), &QAction::triggered, this, &TImageForm::CropDialog);
    menu->addSeparator();
    const std::pair<const char*, QString> filters[] = {{"Sharpen", QStringLiteral("&Sharpen")},
                                                       {"Smooth", QStringLiteral("S&mooth")},
                                                       {"EdgeDetection", QStringLiteral("E&dge Detection")},
                                                       {"Emboss", QStringLiteral("&Emboss")}};
    // The index is cast to TImageFilterKind, so the rows of the table must stay in the order of
    // that enum.
    for (int k = 0; k < 4; ++k) {
        const auto kind = static_cast<TImageFilterKind>(k);
        menu->addAction(edit(filters[k].first, filters[k].second,
                             [kind](const QImage& i, const TImageProgress& p) { return Convolve(i, kind, p); }));
    }
    QMenu* brightness = menu->addMenu(QStringLiteral("&Brightness"));
    brightness->addAction(edit("BrightnessUp", QStringLiteral("&Increase"), [](const QImage& i, const TImageProgress&) {
        return Brightness(i, kBrightnessStep);
    }));
    brightness->addAction(edit("BrightnessDown", QStringLiteral("&Decrease"),
                               [](const QImage& i, const TImageProgress&) { return Brightness(i, -kBrightnessStep); }));
    QMenu* contrast = menu->addMenu(QStringLiteral("&Contrast"));
    contrast->addAction(edit("ContrastUp", QStringLiteral("&Increase"),
                             [](const QImage& i, const TImageProgress&) { return Contrast(i, kContrastStep); }));
    // The inverse factor, about 0.909, is used so that one step up and one step down multiply to
    // 1. Subtracting the step instead would give 0.9, and 1.1 x 0.9 is 0.99.
    contrast->addAction(edit("ContrastDown", QStringLiteral("&Decrease"),
                             [](const QImage& i, const TImageProgress&) { return Contrast(i, 1 / kContrastStep); }));
    menu->addAction(NewAction("Gamma", QStringLiteral("&Gamma ...")));
    connect(Action("Gamma"), &QAction::triggered, this, &TImageForm::GammaDialog);
    QMenu* nblib = menu->addMenu(QStringLiteral("NBLib"));
    nblib->addAction(NewAction("Deskew", QStringLiteral("&Deskew")));
    nblib->addAction(NewAction("CleanupBorder", QStringLiteral("&Cleanup Border")));
    // These two have no handler. UpdateCommands does not list them either, so they stay disabled
    // when a picture is loaded.
    Action("Deskew")->setEnabled(false);
    Action("CleanupBorder")->setEnabled(false);
    menu->addSeparator();
    menu->addAction(edit("ConvertToGray", QStringLiteral("Convert to Gra&y"),
                         [](const QImage& i, const TImageProgress&) { return ConvertToGray(i); }));
    menu->addAction(NewAction("FormatConversion", QStringLiteral("F&ormat Conversion ...")));
    menu->addAction(NewAction("Resize", QStringLiteral("Resi&ze ...")));
    connect(Action("FormatConversion"), &QAction::triggered, this, &TImageForm::FormatConversion);
    connect(Action("Resize"), &QAction::triggered, this, &TImageForm::ResizeDialog);
    // The tool bar shows these by short names (the style has no pictures for them).
    Action("Rotate90")->setIconText(QStringLiteral("Rotate 90"));
    Action("Rotate270")->setIconText(QStringLiteral("Rotate 270"));
    Action("FlipHorizontal")->setIconText(QStringLiteral("Flip H"));
    Action("FlipVertical")->setIconText(QStringLiteral("Flip V"));
}

// ---------------------------------------------------------------- editing

void TImageForm::SetBusy(int percent) {
    // 100 means finished and hides the bar, while any smaller value shows it. Code that starts
    // with 0 must therefore end with 100 on each way out, as Edit does.
    Busy_->setValue(percent);
    Busy_->setVisible(percent < 100);
}

// The common path of the editing commands. The operation gets the current image and returns a new
// one, and the window's state changes only after it has succeeded. Operations run directly on the
// GUI thread, inside this call.
void TImageForm::Edit(const std::function<QImage(const QImage&, const TImageProgress&)>& operation) {
    if (!View_->HasImage()) return;
    // QImage shares its data until one side is written to, so keeping this copy for undo costs
    // little.
    const QImage before = View_->Image();
    QImage after;
    try {
        SetBusy(0);
        after = operation(before, [this](int percent) { SetBusy(percent); });
    } catch (const std::exception& error) {
        // The bar is hidden before the message opens, or it would stay on show behind the dialog.
        SetBusy(100);
        ShowMessage(QString::fromLatin1(kCaption), QString::fromUtf8(error.what()));
        return;
    }
    SetBusy(100);
    // A null result means there is nothing to show. The picture and the earlier undo copy are both
    // kept.
    if (after.isNull()) return;
    // There is one undo copy, so each successful edit replaces the previous one. After two edits,
    // Undo leads back to the result of the first.
    Undo_ = before;
    Modified_ = true;
    View_->ReplaceImage(after);
    // The selection was made on the old image, and after a crop or rotation its coordinates may
    // lie elsewhere or outside the picture.
    View_->ClearSelection();
    UpdateCommands();
}

void TImageForm::Undo() {
    if (Undo_.isNull()) return;
    View_->ReplaceImage(Undo_);
    View_->ClearSelection();
    // The undone image is not kept, so there is no redo, and the emptied copy disables the command
    // in UpdateCommands.
    Undo_ = {};
    UpdateCommands();
}

void TImageForm::RotateArbitrary() {
    const std::optional<QString> text = AskText(QStringLiteral("Rotate"), QStringLiteral("Rotation Angle"), QStringLiteral("45"));
    // Cancelling gives no value and ends silently, while text that is not a number gets a message.
    // ShearBy and GammaDialog treat their input in the same way.
    if (!text) return;
    const std::optional<double> angle = ParseNumber(*text);
    if (!angle) return ShowMessage(QStringLiteral("Rotate"), QStringLiteral("\"%1\" is not an angle.").arg(*text));
    Edit([a = *angle](const QImage& i, const TImageProgress&) { return RotateAngle(i, a); });
}

void TImageForm::ShearBy(bool horizontal) {
    // The title names the direction in both the question and the error message, since one method
    // serves both commands.
    const QString title = horizontal ? QStringLiteral("Shear horizontal") : QStringLiteral("Shear vertical");
    const std::optional<QString> text = AskText(title, QStringLiteral("Angle"), QStringLiteral("10"));
    if (!text) return;
    const std::optional<double> angle = ParseNumber(*text);
    if (!angle) return ShowMessage(title, QStringLiteral("\"%1\" is not an angle.").arg(*text));
    Edit([a = *angle, horizontal](const QImage& i, const TImageProgress&) { return Shear(i, a, horizontal); });
}

void TImageForm::GammaDialog() {
    const std::optional<QString> text =
        AskText(QStringLiteral("Gamma"), QStringLiteral("Gamma value (0.1 - 7.0)"), QStringLiteral("1.0"));
    if (!text) return;
    const std::optional<double> gamma = ParseNumber(*text);
    if (!gamma) return ShowMessage(QStringLiteral("Gamma"), QStringLiteral("\"%1\" is not a number.").arg(*text));
    // A number that parses is passed on as typed, since the range in the label is not applied
    // here. A std::exception thrown by the operation ends as a message in Edit.
    Edit([g = *gamma](const QImage& i, const TImageProgress&) { return Gamma(i, g); });
}

void TImageForm::CropDialog() {
    if (!View_->HasImage()) return;
    // The dialog starts from the selection, or from the whole picture when nothing is selected.
    // The image size goes along as well, which is why an empty view returns first.
    const QRect initial = View_->Selection().isEmpty() ? View_->Image().rect() : View_->Selection();
    TCropDialog dialog(initial, View_->Image().size(), this);
    if (RunDialog(dialog) != QDialog::Accepted) return;
    Edit([rect = dialog.Value()](const QImage& i, const TImageProgress&) { return Crop(i, rect); });
}

void TImageForm::FormatConversion() {
    TFormatConversionDialog dialog(this);
    if (RunDialog(dialog) != QDialog::Accepted) return;
    const TFormatRequest request = dialog.Value();
    // There is no check for a picture here because Edit makes it before running the operation.
    Edit([request](const QImage& i, const TImageProgress&) {
        return ConvertColorFormat(i, request.Format, request.Quantize, request.Dither);
    });
}

void TImageForm::ResizeDialog() {
    if (!View_->HasImage()) return;
    TResizeDialog dialog(View_->Image().size(), this);
    if (RunDialog(dialog) != QDialog::Accepted) return;
    const TResizeRequest request = dialog.Value();
    Edit([request](const QImage& i, const TImageProgress& progress) {
        QImage out = Resize(i, request.Size, request.Interpolated, request.Filter, progress);
        // A negative format means the resized image keeps the format it has. The conversion comes
        // second, so it works on the final pixels, with quantizing and dithering off.
        if (request.Format >= 0) out = ConvertColorFormat(out, static_cast<TColorFormat>(request.Format), false, false);
        return out;
    });
}

// ---------------------------------------------------------------- saving and printing

void TImageForm::SaveAs() {
    if (!View_->HasImage()) return;
    QStringList patterns;
    // Builds the filter from the formats that can be written: png and bmp would give "Pictures
    // (*.png *.bmp);;All files (*)".
    for (const QString& format : WritablePictureFormats()) patterns << QStringLiteral("*.") + format;
    const QString filter = QStringLiteral("Pictures (%1);;All files (*)").arg(patterns.join(QLatin1Char(' ')));
    QString fileName;
    if (ChooseSaveFile) {
        fileName = ChooseSaveFile(filter);
    } else {
        // Only the last part of the name is suggested, so "a/b/cat.png" offers "cat.png".
        // Multi-page pictures have no FileName_ and use the name they were opened under.
        const QString suggested = QFileInfo(FileName_.isEmpty() ? SourceName_ : FileName_).fileName();
        // The dialog's own overwrite question is switched off because SaveTo asks it, and the user
        // would otherwise be asked twice.
        fileName = QFileDialog::getSaveFileName(this, QStringLiteral("Save As"), suggested, filter, nullptr,
                                                QFileDialog::DontConfirmOverwrite);
    }
    if (!fileName.isEmpty()) SaveTo(fileName);
}

bool TImageForm::SaveTo(const QString& fileName) {
    // The suffix stands for the file format and is compared in lower case: "photo.TIF" gives
    // "tif". A name without one, such as "photo", is refused before anything is written.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix.isEmpty()) {
        ShowMessage(QString::fromLatin1(kCaption),
                    QStringLiteral("An extension must be specifed to indicate\n the file format."));
        return false;
    }
    if (QFileInfo::exists(fileName) &&
        !AskYesNo(QString::fromLatin1(kCaption), QStringLiteral("File %1 exists.\n Overwrite ?").arg(fileName))) {
        return false;
    }
    QImage image = View_->Image();
    // For TIFF the rectangles are drawn into the saved copy only. For other formats the message is
    // just a notice, and saving goes on without them.
    if (!View_->Annotations().empty()) {
        if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff")) {
            image = WithAnnotations(image, View_->Annotations());
        } else {
            ShowMessage(QString::fromLatin1(kCaption), QStringLiteral("Annotations will not be saved.\n\n"
                                                                      "Annotations are only saved with TIFF files."));
        }
    }
    QString error;
    if (!SavePictureFile(image, fileName, error)) {
        ShowMessage(QStringLiteral("Error"), error);
        return false;
    }
    // The title, file name and modified flag change only after a successful write, so a failed
    // save leaves the window as it was.
    setWindowTitle(fileName);
    FileName_ = fileName;
    Modified_ = false;
    return true;
}

void TImageForm::PrintSetup() {
    // The dialog works on the same printer object that Print uses, so the page setup carries over.
    // Its result can be ignored because an accepted dialog stores the choices in the printer
    // itself.
    QPageSetupDialog dialog(&Printer(), this);
    RunDialog(dialog);
}

void TImageForm::Print() {
    if (!View_->HasImage()) return;
    TPrintOptionsDialog dialog(this);
    if (RunDialog(dialog) != QDialog::Accepted) return;
    QString error;
    // The window title, which is the picture's URL or the name it was last saved under, goes along
    // with the print call.
    if (!PrintPicture(Printer(), View_->Image(), dialog.Value(), windowTitle(), error)) {
        ShowMessage(QStringLiteral("Error"), error);
    }
}

QPrinter& TImageForm::Printer() {
    // Created on the first request and then kept, so the settings last for as long as the window
    // does.
    if (Printer_ == nullptr) Printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *Printer_;
}

void TImageForm::Wallpaper(int style) {
    QString error;
    if (!SetPictureAsWallpaper(View_->Image(), style, error)) ShowMessage(QStringLiteral("Wallpaper"), error);
}

// ---------------------------------------------------------------- clipboard and selection

void TImageForm::CopyPicture() {
    // Setting the clipboard makes it emit dataChanged, which reaches UpdateCommands and enables
    // the paste commands.
    if (View_->HasImage()) QApplication::clipboard()->setImage(View_->Image());
}

void TImageForm::PasteNew() {
    const QImage pasted = QApplication::clipboard()->image();
    if (pasted.isNull()) return;
    if (!View_->HasImage()) {
        // A pasted picture in an empty window: nothing to undo to.
        SetPicture(pasted);
        // This path bypasses Edit, which returns at once in an empty view, so the flag and the
        // commands are updated here.
        Modified_ = true;
        UpdateCommands();
        return;
    }
    // The operation ignores its input and returns the pasted image. Going through Edit makes the
    // replaced picture the undo copy.
    Edit([pasted](const QImage&, const TImageProgress&) { return pasted; });
}

void TImageForm::CopySelection() {
    const QRect selection = View_->Selection();
    if (!selection.isEmpty()) QApplication::clipboard()->setImage(View_->Image().copy(selection));
}

void TImageForm::PasteIntoSelection() {
    const QImage pasted = QApplication::clipboard()->image();
    const QRect selection = View_->Selection();
    if (pasted.isNull() || selection.isEmpty()) return;
    Edit([pasted, selection](const QImage& image, const TImageProgress&) {
        // QPainter cannot draw on an indexed image, so the picture is converted first and the
        // result of a paste is always 32-bit ARGB.
        QImage out = image.convertToFormat(QImage::Format_ARGB32);
        QPainter painter(&out);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The pasted image is scaled to fill the selection without keeping its proportions: 200 x
        // 100 pixels put into a 50 x 50 selection are squeezed to a square.
        painter.drawImage(selection, pasted);
        return out;
    });
}

void TImageForm::CropToSelection() {
    // The rectangle is copied and captured by value, so the operation does not depend on the
    // view's selection, which Edit clears afterwards.
    const QRect selection = View_->Selection();
    if (selection.isEmpty()) return;
    Edit([selection](const QImage& image, const TImageProgress&) { return Crop(image, selection); });
}

void TImageForm::QuickSelectionDone(const QRect& selection) {
    // The question comes before the clipboard is touched, so answering no leaves its content as it
    // was.
    if (AskYesNo(QString::fromLatin1(kCaption), QStringLiteral("Copy selection to clipboard ?"))) {
        QApplication::clipboard()->setImage(View_->Image().copy(selection));
    }
}

void TImageForm::SelectionShown(const QRect& selection) {
    // The second pair is the last pixel inside the selection, since QRect::right is left + width -
    // 1. A selection at (10,20) of 30 x 40 pixels reads "(10,20) (39,59)". An empty one clears the
    // label.
    SelectionLabel_->setText(selection.isEmpty() ? QString()
                                                 : QStringLiteral("(%1,%2) (%3,%4)")
                                                       .arg(selection.left())
                                                       .arg(selection.top())
                                                       .arg(selection.right())
                                                       .arg(selection.bottom()));
    // Copying, cropping, zooming to and pasting into the selection depend on whether there is one,
    // so their state follows each change.
    UpdateCommands();
}

}  // namespace tessarine
