/*
 * Drives a real picture viewer window through its named actions and public calls, and checks the
 * picture, labels, messages and files that result. A fixture holds a fake host that supplies
 * pictures and settings, and swaps the window's prompts for callbacks that record what was asked
 * and return a prepared answer. Its tests fill the host first, then call Open, because the window
 * takes its selection, settings and slide show state while opening. Dialog commands go through a
 * replaceable RunDialog hook, so a stub fills in the dialog and accepts it. Expected pictures are
 * mostly computed by calling the image operations directly, which tests how commands are wired
 * rather than the pixel arithmetic. A last test loads the viewer as a shared library and runs its
 * window modally through the exported function.
 */
#include "viewer/image_form.h"

#include <QAction>
#include <QCheckBox>
#include <QRadioButton>
#include <QSlider>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPrinter>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include "testsupport/test_util.h"
#include "viewer/picture_output.h"
#include "viewer/picture_view.h"
#include "viewer/viewer_dialogs.h"
#include "viewer/viewer_test_support.h"

namespace tessarine {
namespace {

using testing::Plain;
using testing::TFakeViewerHost;

// A viewer window over a fake host whose questions a test answers.
class ImageFormTest : public ::testing::Test {
protected:
    // Builds a fresh window over the same host, so a second call in one test sees whatever the
    // first left in the host. The hooks must be in place before Form->Open, since opening shows a
    // picture and an animation already asks its question there.
    void Open(bool slideShow = false) {
        Form = std::make_unique<TImageForm>(nullptr, Host, Host, Host, 2);
        // Answer is read when the question comes, not when the hook is installed, so a test can
        // switch between Yes and No on an open window.
        Form->AskYesNo = [this](const QString&, const QString& text) {
            Questions.push_back(text);
            return Answer;
        };
        Form->ShowMessage = [this](const QString&, const QString& text) { Messages.push_back(text); };
        // A null Typed accepts the value the prompt starts with, as if the user only pressed OK.
        // The hook never returns an empty optional, so a cancelled prompt is not simulated here.
        Form->AskText = [this](const QString&, const QString&, const QString& initial) -> std::optional<QString> {
            return Typed.isNull() ? initial : Typed;
        };
        Form->Open(slideShow);
    }
    // QImage comparison also compares the pixel format, so both sides of a comparison are brought
    // to RGB32 first.
    QImage Shown() const { return Form->Picture().convertToFormat(QImage::Format_RGB32); }

    // Declared before Form, so it is destroyed after it: the window keeps working on this very
    // object, as the settings written back on close show.
    TFakeViewerHost Host;
    std::unique_ptr<TImageForm> Form;
    std::vector<QString> Questions;
    std::vector<QString> Messages;
    bool Answer = true;
    QString Typed;
};

// Makes a 6 x 4 picture in which each pixel has its own colour: (5, 3) is red 200, green 180, blue
// 90. A flip, turn or crop that puts pixels in the wrong place therefore shows, and the unequal
// sides reveal a quarter turn that keeps the old size.
QImage Gradient() {
    QImage image(6, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) image.setPixel(x, y, qRgb(x * 40, y * 60, 90));
    }
    return image;
}

// The size is passed explicitly because GIF data contains zero bytes, at which a plain C string
// would end.
QByteArray FixtureGif() {
    const std::string bytes = testing::ReadFileBytes(testing::TestDataDir() / "pictures" / "animated-12-frames.gif");
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

TEST_F(ImageFormTest, OpensOnTheHostsSelectionAndStepsWithWrapping) {
    Host.Add("http://www.example.com/a.png", Plain(qRgb(255, 0, 0)), "png");
    Host.Add("http://www.example.com/b.png", Plain(qRgb(0, 255, 0)), "png");
    Host.Add("http://www.example.com/c.png", Plain(qRgb(0, 0, 255)), "png");
    // Indexes count from 0, so this selects the green picture, b.png.
    Host.Selected = 1;
    Open();
    EXPECT_EQ(Form->Current(), 1);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("http://www.example.com/b.png"));
    EXPECT_EQ(Shown().pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(Form->FileName(), QStringLiteral("http://www.example.com/b.png"));
    struct TStep {
        const char* Action;
        int Then;
    };
    // The steps build on each other, starting from picture 1 of 0 to 2: Next gives 2, Next again
    // wraps to 0, Prior wraps back to 2. Reordering the entries changes what each one must expect.
    const TStep steps[] = {{"Next", 2}, {"Next", 0}, {"Prior", 2}, {"First", 0}, {"Prior", 2}, {"Last", 2}, {"Next", 0}};
    for (const TStep& step : steps) {
        Form->Action(step.Action)->trigger();
        EXPECT_EQ(Form->Current(), step.Then) << step.Action;
    }
    // The keys of the commands.
    EXPECT_EQ(Form->Action("First")->shortcut(), QKeySequence(Qt::Key_Home));
    EXPECT_EQ(Form->Action("Prior")->shortcut(), QKeySequence(Qt::Key_Backspace));
    EXPECT_EQ(Form->Action("Next")->shortcut(), QKeySequence(Qt::Key_Space));
    EXPECT_EQ(Form->Action("Close")->shortcut(), QKeySequence(Qt::Key_Escape));
}

// Each picture has its own colour, so a right pixel proves both that the bytes were decoded and
// that the intended item is on show.
TEST_F(ImageFormTest, FormatByContentTypeElseByExtension) {
    // PNG bytes under a script URL, announced as image/png.
    Host.Add("http://www.example.com/show.php?id=1", Plain(qRgb(1, 2, 3)), "png", "image/png");
    // BMP bytes whose content type says nothing: the extension decides.
    Host.Add("http://www.example.com/p.bmp", Plain(qRgb(4, 5, 6)), "bmp", "application/octet-stream");
    Open();
    EXPECT_EQ(Shown().pixel(1, 1), qRgb(1, 2, 3));
    Form->Action("Next")->trigger();
    EXPECT_EQ(Shown().pixel(1, 1), qRgb(4, 5, 6));
}

TEST_F(ImageFormTest, AnAnimationAsksWhetherToLoadAllItsPages) {
    Host.AddBytes("http://www.example.com/anim.gif", FixtureGif().toStdString(), "image/gif");
    Answer = false;
    Open();
    // Fatal on failure, because the next line indexes the first question.
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0], QStringLiteral("The file contains 12 images.\nNote that for animations, all images\n"
                                           "must be loaded in memory.\nLoad all images in memory?\n"));
    EXPECT_EQ(Form->LoadedPages(), 1);
    EXPECT_EQ(Form->PageBox()->maximum(), 1);
    // A multi-page picture keeps no file name to save under.
    EXPECT_TRUE(Form->FileName().isEmpty());
    // The answer belongs to one load only: showing item 0 again loads the same file anew and asks
    // again, and this time the Yes brings in all 12 pages.
    Answer = true;
    Form->ShowItem(0);
    EXPECT_EQ(Form->LoadedPages(), 12);
    EXPECT_EQ(Form->PageBox()->maximum(), 12);
    // The animation is switched off first so that the page box alone decides which frame is shown.
    // Pages count from 1 there, so 12 is the last frame, whose corner is white in this fixture.
    Form->Action("Animated")->setChecked(false);
    Form->PageBox()->setValue(12);
    EXPECT_EQ(Shown().pixel(0, 0), qRgb(255, 255, 255));
}

TEST_F(ImageFormTest, EveryEditCommandDoesItsOperationAndUndoGoesBackOneStep) {
    Host.Add("http://www.example.com/g.png", Gradient(), "png");
    Open();
    const QImage original = Shown();
    struct TCase {
        const char* Action;
        QImage Expected;
    };
    // One reply serves the three commands that ask for a number: the arbitrary rotation and both
    // shears. It must stay equal to the 30 used in the expected pictures below.
    Typed = QStringLiteral("30");
    // Each expected picture is computed from the untouched original, which holds only because
    // every round of the loop ends with an undo. The arguments pin the step sizes of the commands:
    // 3 for brightness, and 1.1 or its inverse, about 0.909, for contrast.
    const TCase cases[] = {
        {"Rotate90", RotateQuarter(original, 90)},
        {"Rotate180", RotateQuarter(original, 180)},
        {"Rotate270", RotateQuarter(original, 270)},
        {"RotateArbitrary", RotateAngle(original, 30)},
        {"ShearHorizontal", Shear(original, 30, true)},
        {"ShearVertical", Shear(original, 30, false)},
        {"FlipHorizontal", Flip(original, true)},
        {"FlipVertical", Flip(original, false)},
        {"Negative", Negative(original)},
        {"Sharpen", Convolve(original, ifSharpen)},
        {"Smooth", Convolve(original, ifSmooth)},
        {"EdgeDetection", Convolve(original, ifEdgeDetection)},
        {"Emboss", Convolve(original, ifEmboss)},
        {"BrightnessUp", Brightness(original, 3)},
        {"BrightnessDown", Brightness(original, -3)},
        {"ContrastUp", Contrast(original, 1.1)},
        {"ContrastDown", Contrast(original, 1 / 1.1)},
        {"ConvertToGray", ConvertToGray(original)},
    };
    for (const TCase& c : cases) {
        Form->Action(c.Action)->trigger();
        EXPECT_EQ(Shown(), c.Expected.convertToFormat(QImage::Format_RGB32)) << c.Action;
        EXPECT_TRUE(Form->Modified()) << c.Action;
        Form->Action("Undo")->trigger();
        EXPECT_EQ(Shown(), original) << c.Action << " undone";
        // One undo must use up the history: an edit that recorded two steps would leave the
        // command enabled here.
        EXPECT_FALSE(Form->Action("Undo")->isEnabled());
    }
    // Gamma through its prompt; a value outside 0.1 .. 7.0 changes nothing.
    Typed = QStringLiteral("2,0");
    // A decimal comma is accepted, so "2,0" must give the same picture as a gamma of 2.0.
    Form->Action("Gamma")->trigger();
    EXPECT_EQ(Shown(), Gamma(original, 2.0).convertToFormat(QImage::Format_RGB32));
    Form->Action("Undo")->trigger();
    Typed = QStringLiteral("9");
    Form->Action("Gamma")->trigger();
    EXPECT_EQ(Shown(), original);
    ASSERT_FALSE(Messages.empty());
    EXPECT_TRUE(Messages.back().contains(QStringLiteral("0.1 and 7.0")));
    // Two edits: undo restores the state between them.
    Form->Action("Negative")->trigger();
    const QImage afterFirst = Shown();
    Form->Action("Rotate90")->trigger();
    Form->Action("Undo")->trigger();
    EXPECT_EQ(Shown(), afterFirst);
}

TEST_F(ImageFormTest, DialogCommandsCropResizeAndConvert) {
    Host.Add("http://www.example.com/g.png", Gradient(), "png");
    Open();
    const QImage original = Shown();
    // Stands in for running a dialog: it recognises the dialog by type, sets its controls and
    // reports acceptance. Controls are found by position, and findChildren follows the order in
    // which children were added, so rearranging a dialog's spin boxes or radio buttons breaks this
    // stub.
    Form->RunDialog = [](QDialog& dialog) {
        auto spins = dialog.findChildren<QSpinBox*>();
        if (qobject_cast<TCropDialog*>(&dialog) != nullptr) {
            // Left 1, top 2, width 3, height 2: columns 1 to 3 and rows 2 to 3, which just fits
            // the four rows of the picture.
            spins[0]->setValue(1), spins[1]->setValue(2), spins[2]->setValue(3), spins[3]->setValue(2);
        } else if (qobject_cast<TResizeDialog*>(&dialog) != nullptr) {
            spins[0]->setValue(12), spins[1]->setValue(8);
        } else if (auto* format = qobject_cast<TFormatConversionDialog*>(&dialog)) {
            format->findChildren<QRadioButton*>()[0]->setChecked(true);  // black and white
        }
        return static_cast<int>(QDialog::Accepted);
    };
    Form->Action("Crop")->trigger();
    EXPECT_EQ(Shown(), original.copy(1, 2, 3, 2));
    Form->Action("Undo")->trigger();
    Form->Action("Resize")->trigger();
    // The stub sets only the two sizes, so the false flag and the triangle filter expected here
    // are what the dialog offers when left alone.
    EXPECT_EQ(Shown(), Resize(original, QSize(12, 8), false, rfTriangle).convertToFormat(QImage::Format_RGB32));
    Form->Action("Undo")->trigger();
    Form->Action("FormatConversion")->trigger();
    // Reads the picture directly, since Shown() would turn the one-bit format into RGB32 and hide
    // the result.
    EXPECT_EQ(Form->Picture().format(), QImage::Format_Mono);
    // Deskew and border clean-up are shown but never enabled.
    EXPECT_FALSE(Form->Action("Deskew")->isEnabled());
    EXPECT_FALSE(Form->Action("CleanupBorder")->isEnabled());
}

TEST_F(ImageFormTest, SaveAsChecksTheNameAndReopens) {
    Host.Add("http://www.example.com/g.png", Gradient(), "png");
    Open();
    // Makes the picture modified, so that the cleared flag after saving means something.
    Form->Action("Negative")->trigger();
    testing::TTempDir folder;
    const QString png = QString::fromStdString((folder / "out.png").string());
    ASSERT_TRUE(Form->SaveTo(png));
    EXPECT_FALSE(Form->Modified());
    EXPECT_EQ(Form->windowTitle(), png);
    QImage reopened(png);
    // PNG is lossless, so the pixels must match exactly. JPEG is not, which is why only the size
    // is compared for it below.
    EXPECT_EQ(reopened.convertToFormat(QImage::Format_RGB32), Shown());
    const QString jpeg = QString::fromStdString((folder / "out.jpg").string());
    ASSERT_TRUE(Form->SaveTo(jpeg));
    EXPECT_EQ(QImage(jpeg).size(), Shown().size());
    // Without an extension: the message, nothing written.
    EXPECT_FALSE(Form->SaveTo(QString::fromStdString((folder / "noext").string())));
    EXPECT_EQ(Messages.back(), QStringLiteral("An extension must be specifed to indicate\n the file format."));
    // An existing file: asked, and No keeps it.
    Answer = false;
    Form->Action("Undo")->trigger();
    EXPECT_FALSE(Form->SaveTo(png));
    EXPECT_EQ(Questions.back(), QStringLiteral("File %1 exists.\n Overwrite ?").arg(png));
    // The file still holds the negative from the first save, so the refusal left it untouched.
    EXPECT_EQ(QImage(png).convertToFormat(QImage::Format_RGB32), Negative(Gradient()).convertToFormat(QImage::Format_RGB32));
    // Annotations go only into TIFF files.
    Form->View().SetAnnotations({QRect(1, 1, 3, 2)});
    // out.png already exists, so the save needs a Yes to the overwrite question before it can go
    // ahead.
    Answer = true;
    ASSERT_TRUE(Form->SaveTo(png));
    EXPECT_TRUE(Messages.back().startsWith(QStringLiteral("Annotations will not be saved.")));
    // Remembers the number of messages, so that the TIFF save can be shown to add none.
    const size_t said = Messages.size();
    ASSERT_TRUE(Form->SaveTo(QString::fromStdString((folder / "out.tif").string())));
    EXPECT_EQ(Messages.size(), said);
}

TEST_F(ImageFormTest, UnreadableDamagedAndHugePicturesShowAMessageAndSteppingGoesOn) {
    Host.Add("http://www.example.com/1.png", Plain(qRgb(9, 9, 9)), "png");
    // A correct eight-byte PNG signature followed by junk: the data looks like a PNG at its start
    // but cannot be decoded.
    Host.AddBytes("http://www.example.com/2.png", "\x89PNG\r\n\x1a\n garbage", "image/png");
    // At four bytes a pixel, 30000 x 30000 would need 3.6 billion bytes, so this one must be
    // refused for its size.
    const std::string huge = testing::ReadFileBytes(testing::TestDataDir() / "pictures" / "huge-30000x30000.png");
    Host.AddBytes("http://www.example.com/3.png", huge, "image/png");
    Host.Add("http://www.example.com/4.png", Plain(qRgb(7, 7, 7)), "png");
    Host.Items[3].Readable = false;
    Open();
    struct TStep {
        bool Picture;
        const char* Says;
    };
    // Starting from item 0, Next meets the damaged, the huge and the unreadable picture, then
    // wraps to item 0. That last step shows that three failures in a row do not block the window.
    const TStep steps[] = {{false, "cannot be decoded"}, {false, "too large"}, {false, "could not be read"}, {true, ""}};
    for (const TStep& step : steps) {
        Form->Action("Next")->trigger();
        EXPECT_EQ(Form->View().HasImage(), step.Picture) << Form->Current();
        EXPECT_TRUE(Form->View().Message().contains(QString::fromLatin1(step.Says)))
            << Form->View().Message().toStdString();
        // Binds only on the steps without a picture: there an edit command must not be enabled.
        EXPECT_FALSE(Form->Action("Negative")->isEnabled() && !step.Picture);
    }
}

TEST_F(ImageFormTest, SlideShowSequencesAndDelays) {
    for (int i = 0; i < 3; ++i) Host.Add("http://www.example.com/" + std::to_string(i) + ".png", Plain(qRgb(i, 0, 0)), "png");
    // A delay of 4 must give the 1000 ms checked below, so the setting counts quarter seconds.
    Host.Show = {0, false, 4, true};
    Open(true);
    EXPECT_TRUE(Form->SlideShowTimer().isActive());
    EXPECT_EQ(Form->SlideShowTimer().interval(), 1000);
    // Forward without repeat stops at the last picture.
    for (int expected : {1, 2, 2, 2}) {
        // The tick is called by hand instead of waiting for the timer, so the sequence does not
        // depend on timing.
        Form->SlideShowTick();
        EXPECT_EQ(Form->Current(), expected);
    }
    Form->Action("SlideShow")->setChecked(false);
    EXPECT_FALSE(Form->SlideShowTimer().isActive());
    // With repeat it goes on with the first; backward wraps to the last.
    Form->RunDialog = [](QDialog& dialog) {
        // The cast is unchecked: it relies on SlideShowProperties being the only command triggered
        // while this stub is installed.
        auto& show = static_cast<TSlideShowDialog&>(dialog);
        show.findChildren<QCheckBox*>()[0]->setChecked(true);  // "Repeat"
        show.DelaySlider()->setValue(0);
        // The label must follow the slider at once, before the dialog is accepted.
        EXPECT_EQ(show.DelayLabel()->text(), QStringLiteral("miliseconds (0 seconds)"));
        return static_cast<int>(QDialog::Accepted);
    };
    Form->Action("SlideShowProperties")->trigger();
    EXPECT_TRUE(Host.Show.AutoRepeat);
    EXPECT_EQ(Host.Show.Delay, 0);
    EXPECT_EQ(Host.Saves, 1);
    // The toggle is off, yet a direct tick still steps: from the last picture, 2, to 0 now that
    // repeat is on.
    Form->SlideShowTick();
    EXPECT_EQ(Form->Current(), 0);
    // A delay of 0 never fires.
    Form->Action("SlideShow")->setChecked(true);
    EXPECT_FALSE(Form->SlideShowTimer().isActive());
    Host.Show = {1, true, 8, true};
    Open();
    // Fixes the starting point, so that going backward gives 2 by wrapping and then 1.
    Form->ShowItem(0);
    Form->SlideShowTick();
    EXPECT_EQ(Form->Current(), 2);
    Form->SlideShowTick();
    EXPECT_EQ(Form->Current(), 1);
    // With no pictures the toggle springs back.
    Host.Items.clear();
    Open(true);
    EXPECT_FALSE(Form->Action("SlideShow")->isChecked());
}

TEST_F(ImageFormTest, ZoomAndMouseModesComeFromTheSettingsAndGoBackOnClose) {
    Host.Add("http://www.example.com/g.png", Gradient(), "png");
    // Both settings must be set before Open, which is when the window takes them over.
    Host.Size = 2;    // fit width
    Host.Cursor = 2;  // select
    Open();
    EXPECT_EQ(Form->View().ZoomMode(), zmFitWidth);
    EXPECT_EQ(Form->View().MouseMode(), mmSelect);
    Form->Action("FitHeight")->trigger();
    Form->Action("MouseQuickSelect")->trigger();
    // Closing writes the modes back to the host: fit height is stored as 3 and quick select as 1.
    Form->close();
    EXPECT_EQ(Host.Size, 3);
    EXPECT_EQ(Host.Cursor, 1);
}

TEST_F(ImageFormTest, SelectionCommandsAndTheClipboard) {
    Host.Add("http://www.example.com/g.png", Gradient(), "png");
    Open();
    EXPECT_FALSE(Form->Action("CropToSelection")->isEnabled());
    // A QRect made from two points includes both corners, so (1,1) to (3,2) is 3 wide and 2 high.
    // That is why the copies below use copy(1, 1, 3, 2).
    Form->View().SetSelection(QRect(QPoint(1, 1), QPoint(3, 2)));
    EXPECT_EQ(Form->SelectionLabel()->text(), QStringLiteral("(1,1) (3,2)"));
    EXPECT_TRUE(Form->Action("CropToSelection")->isEnabled());
    Form->Action("CopySelection")->trigger();
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), Gradient().copy(1, 1, 3, 2));
    QApplication::clipboard()->setImage(Plain(qRgb(0, 0, 255), 2, 2));
    EXPECT_TRUE(Form->Action("PasteIntoSelection")->isEnabled());
    Form->Action("PasteIntoSelection")->trigger();
    // (2,2) lies inside the selection and must turn blue, while (0,0) lies outside it and must
    // keep its colour.
    EXPECT_EQ(Shown().pixel(2, 2), qRgb(0, 0, 255));
    EXPECT_EQ(Shown().pixel(0, 0), Gradient().pixel(0, 0));
    Form->Action("Undo")->trigger();
    // Selects again, so the crop does not depend on whether pasting and undoing kept the
    // selection.
    Form->View().SetSelection(QRect(QPoint(1, 1), QPoint(3, 2)));
    Form->Action("CropToSelection")->trigger();
    EXPECT_EQ(Shown(), Gradient().copy(1, 1, 3, 2));
    Form->Action("PasteNew")->trigger();
    EXPECT_EQ(Shown(), Plain(qRgb(0, 0, 255), 2, 2));
    Form->Action("Undo")->trigger();
    Form->Action("Copy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), Gradient().copy(1, 1, 3, 2));
    // Quick select asks before it copies.
    Form->Action("Undo")->trigger();
    Form->show();
    // The mouse events below need a window that is laid out and on screen, so the test waits until
    // it is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    Form->View().SetMouseMode(mmQuickSelect);
    QWidget* area = Form->View().viewport();
    // At actual size and without centring, a viewport position is the same as a picture pixel, so
    // the drag points can be compared directly with the selection.
    Form->View().SetZoomMode(zmActualSize);
    Form->View().SetCentered(false);
    // sendEvent delivers the event before it returns, so the effect of the drag can be checked
    // without running the event loop.
    const auto send = [area](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, area->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(area, &event);
    };
    send(QEvent::MouseButtonPress, QPoint(0, 0), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(1, 1), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(1, 1), Qt::NoButton);
    // The picture is the 3 x 2 crop by now.
    EXPECT_EQ(Form->View().Selection(), QRect(QPoint(0, 0), QPoint(1, 1)));
    ASSERT_FALSE(Questions.empty());
    EXPECT_EQ(Questions.back(), QStringLiteral("Copy selection to clipboard ?"));
}

TEST_F(ImageFormTest, PrintsToAPdfFile) {
    Host.Add("http://www.example.com/g.png", Gradient(), "png");
    Open();
    testing::TTempDir folder;
    const QString pdf = QString::fromStdString((folder / "print.pdf").string());
    // Output goes to a file through the window's own printer, so no printing device is needed.
    Form->Printer().setOutputFormat(QPrinter::PdfFormat);
    Form->Printer().setOutputFileName(pdf);
    Form->RunDialog = [](QDialog&) { return static_cast<int>(QDialog::Accepted); };
    Form->Action("Print")->trigger();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(4) == "%PDF");
    // Where the sizing modes put a 200 x 100 picture on a 1000 x 1000 page at 100 dpi.
    const QRectF page(0, 0, 1000, 1000);
    // Prints at 5 x 3 inches where the mode uses them, for a picture of 50 dots an inch. Full page
    // scales by the smaller of 5 and 10, giving 1000 x 500. Original is 200 / 50 = 4 inches, so
    // 400 wide. Width takes 5 inches, 500, and derives 250 from the 2:1 shape; height takes 300
    // and derives 600. Only the size is compared, not the position.
    const auto target = [&](TPrintSizing sizing) {
        return PrintTarget({sizing, 5, 3}, QSize(200, 100), QSizeF(50, 50), page, 100).size();
    };
    EXPECT_EQ(target(psFullPage), QSizeF(1000, 500));
    EXPECT_EQ(target(psOriginal), QSizeF(400, 200));
    EXPECT_EQ(target(psStretch), QSizeF(1000, 1000));
    EXPECT_EQ(target(psWidth), QSizeF(500, 250));
    EXPECT_EQ(target(psHeight), QSizeF(600, 300));
    EXPECT_EQ(target(psWidthAndHeight), QSizeF(500, 300));
}

// The library itself: loaded as the program loads it, called, closed.
TEST(GlimmetLibrary, ExportsOnlyImageViewerAndRunsItsWindowModally) {
    // RTLD_NOW resolves the library's functions during loading, so a missing one fails here
    // instead of in the middle of a call. RTLD_LOCAL keeps its symbols from serving libraries
    // loaded later.
    void* library = ::dlopen(GLIMMET_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    // dlsym knows nothing of types, so the cast is right only while TImageViewerProc matches the
    // exported function's signature.
    auto viewer = reinterpret_cast<TImageViewerProc>(::dlsym(library, kImageViewerExport));
    ASSERT_NE(viewer, nullptr);
    // The foundation it carries stays inside.
    EXPECT_EQ(::dlsym(library, "_ZN9tessarine12NormalizeURLESt17basic_string_viewIcSt11char_traitsIcEE"), nullptr);
    TFakeViewerHost host;
    host.Add("http://www.example.com/g.png", Gradient(), "png");
    QWidget window;
    window.show();
    QString title;
    // Closes the viewer once it shows.
    QTimer closer;
    // The viewer call below blocks until its window closes, so the closing has to come from a
    // timer that runs inside the viewer's own event loop. The timer repeats, and a tick that comes
    // before the window is visible simply finds nothing to close.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QStringLiteral("TImageForm") && widget->isVisible()) {
                // The title is taken before closing, because the window may be gone once the call
                // returns.
                title = widget->windowTitle();
                widget->close();
            }
        }
    });
    closer.start(20);
    EXPECT_EQ(viewer(&window, &host, &host, &host, 3, 0), kGlimmetOk);
    EXPECT_EQ(title, QStringLiteral("http://www.example.com/g.png"));
    // A null pointer for one of the three host arguments must come back as a failure code.
    EXPECT_EQ(viewer(&window, &host, nullptr, &host, 3, 0), kGlimmetFailed);
    ::dlclose(library);
}

}  // namespace
}  // namespace tessarine
