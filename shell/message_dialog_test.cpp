/*
 * Checks the geometry, captions and results of the message dialogs and the state of the busy
 * window. The layout tests build a TMessageDlgForm without showing it and compare widget
 * rectangles with sizes worked out from the dialog's own font, so the expected numbers hold for
 * whatever font the platform supplies. The result tests call ShowMessageBox and ShowConfirmBox,
 * which return only once a button is chosen, so a TDialogAnswerer has to exist before the call to
 * supply the answer.
 */
#include "shell/message_dialog.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "shell/application_title.h"
#include "shell/busy_window.h"
#include "shell/shell_test_util.h"

namespace tessarine {
namespace {

using testing::TDialogAnswerer;

// Rounds to the nearest integer, halves upwards, for values that are not negative: a 55-unit
// button with a letter width of 6 is (330 + 2) / 4 = 83 pixels, where plain division would give
// 82.
int MulDiv(int value, int numerator, int denominator) { return (value * numerator + denominator / 2) / denominator; }

// The average letter width of a dialog's font, as the layout measures it.
int UnitX(const QWidget& dialog) {
    // Integer division drops the fraction: letters measuring 350 pixels together give a unit of 6,
    // not 6.73.
    return dialog.fontMetrics().horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
           52;
}

TEST(MessageDialog, YesNoRowIsCentredWithDialogUnitButtonsAndGap) {
    TMessageDlgForm dialog("Delete the file?", mtConfirmation, {mbYes, mbNo}, "Delete", 0, false);
    ASSERT_EQ(dialog.Buttons().size(), 2u);
    const int ux = UnitX(dialog);
    const QRect yes = dialog.Buttons()[0]->geometry();
    const QRect no = dialog.Buttons()[1]->geometry();
    EXPECT_EQ(dialog.Buttons()[0]->text(), "&Yes");
    EXPECT_EQ(dialog.Buttons()[1]->text(), "&No");
    EXPECT_EQ(yes.width(), MulDiv(55, ux, 4));
    EXPECT_EQ(no.width(), yes.width());
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1: a button at 10
    // with width 83 ends at 92, and a 12-pixel gap puts the next one at 105.
    EXPECT_EQ(no.left() - yes.right() - 1, MulDiv(8, ux, 4));
    EXPECT_EQ(yes.top(), no.top());
    const int left = yes.left();
    const int right = dialog.width() - no.right() - 1;
    // An odd number of spare pixels cannot be split evenly, so the two sides may differ by one.
    EXPECT_LE(std::abs(left - right), 1) << "row not centred";
    // With an icon and a short text the dialog has its 300-pixel minimum.
    EXPECT_EQ(dialog.width(), 300);
    EXPECT_NE(dialog.findChild<QLabel*>("icon"), nullptr);
    EXPECT_EQ(dialog.windowTitle().toStdString(), ApplicationTitle());
}

TEST(MessageDialog, CustomTypeHasNoIconAndNoMinimumWidth) {
    TMessageDlgForm dialog("Short", mtCustom, {mbOK}, "Note", 0, false);
    EXPECT_EQ(dialog.findChild<QLabel*>("icon"), nullptr);
    EXPECT_LT(dialog.width(), 300);
    // Three margins around the text, or the button row with two.
    const int ux = UnitX(dialog);
    const int textWidth = dialog.findChild<QLabel*>("message")->width();
    // With a letter width of 6 the margin is 12 and the button 83, so the window is the larger of
    // the text width plus 36 and 107.
    EXPECT_EQ(dialog.width(), std::max(textWidth + 3 * MulDiv(8, ux, 4), MulDiv(55, ux, 4) + 2 * MulDiv(8, ux, 4)));
}

TEST(MessageDialog, CheckBoxMakesTheWindowTwentyPixelsTaller) {
    TMessageDlgForm without("Quit now?", mtConfirmation, {mbYes, mbNo}, "Quit", 0, false);
    TMessageDlgForm with("Quit now?", mtConfirmation, {mbYes, mbNo}, "Quit", 0, true);
    EXPECT_EQ(with.height() - without.height(), 20);
    EXPECT_EQ(with.width(), without.width());
    ASSERT_NE(with.CheckBox(), nullptr);
    EXPECT_EQ(with.CheckBox()->text(), "&Don't show me this again");
    EXPECT_EQ(without.CheckBox(), nullptr);
}

TEST(MessageDialog, ButtonsWiderThanTheTextWidenTheDialog) {
    TMessageDlgForm dialog("Hm?", mtWarning,
                           {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbHelp}, "All", 0, false);
    const auto& buttons = dialog.Buttons();
    ASSERT_EQ(buttons.size(), 9u);
    const int ux = UnitX(dialog);
    EXPECT_EQ(buttons.front()->geometry().left(), MulDiv(8, ux, 4));
    EXPECT_EQ(dialog.width() - buttons.back()->geometry().right() - 1, MulDiv(8, ux, 4));
    const char* captions[] = {"&Yes", "&No", "&Ok", "&Cancel", "A&bort", "&Retry", "&Ignore", "&All", "&Help"};
    for (size_t i = 0; i < buttons.size(); ++i) EXPECT_EQ(buttons[i]->text(), captions[i]);
}

TEST(MessageDialog, LongTextWrapsWithinHalfTheScreen) {
    std::string words;
    for (int i = 0; i < 300; ++i) words += "word ";
    TMessageDlgForm dialog(words, mtInformation, {mbOK}, "Long", 0, false);
    const int half = dialog.screen()->geometry().width() / 2;
    EXPECT_LE(dialog.findChild<QLabel*>("message")->width(), half);
    // More than two line heights shows that the text wrapped instead of being cut off at the width
    // limit.
    EXPECT_GT(dialog.findChild<QLabel*>("message")->height(), dialog.fontMetrics().height() * 2);
}

TEST(MessageDialog, ConfirmBoxTickedReturnsShowAgainFalse) {
    struct TCase {
        bool Tick;
        bool ShowAgainAfter;
    };
    for (const TCase& c : {TCase{true, false}, TCase{false, true}}) {
        TDialogAnswerer answer([&](QWidget& dialog) {
            if (auto* box = dialog.findChild<QCheckBox*>("dontShowAgain")) box->setChecked(c.Tick);
            dialog.findChild<QPushButton*>("Yes")->click();
        });
        bool showAgain = true;
        const int result = ShowConfirmBox("Discard?", mtConfirmation, {mbYes, mbNo}, showAgain, "Discard changes");
        EXPECT_EQ(result, mrYes);
        EXPECT_EQ(showAgain, c.ShowAgainAfter) << "tick " << c.Tick;
        EXPECT_EQ(answer.Answered(), 1);
    }
}

TEST(MessageDialog, EscapeAnswersCancelElseNoElseOk) {
    struct TCase {
        TMsgDlgButtons Buttons;
        int Expected;
    };
    for (const TCase& c : {TCase{{mbYes, mbNo}, mrNo}, TCase{{mbOK}, mrOk}, TCase{{mbYes, mbNo, mbCancel}, mrCancel}}) {
        TDialogAnswerer answer([](QWidget& dialog) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&dialog, &escape);
        });
        EXPECT_EQ(ShowMessageBox("Question", mtWarning, c.Buttons, "Heading"), c.Expected);
    }
}

TEST(BusyWindow, CallsAreNotCountedAndDotsCycle) {
    SetBusy(true);
    SetBusy(true);
    ASSERT_NE(BusyWindow(), nullptr);
    EXPECT_TRUE(BusyWindow()->isVisible());
    EXPECT_EQ(BusyWindow()->size(), QSize(TBusyForm::kWidth, TBusyForm::kHeight));
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // One call undoes both earlier ones; with counted calls the window would still be visible
    // here. Qt stacks override cursors, so the null check below also shows that no second cursor
    // was left behind.
    SetBusy(false);
    EXPECT_FALSE(BusyWindow()->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    TBusyForm& busy = *BusyWindow();
    busy.Start();
    std::vector<QString> dots{busy.Dots()};
    for (int i = 0; i < 4; ++i) {
        busy.Tick();
        dots.push_back(busy.Dots());
    }
    busy.Stop();
    // The sequence starts empty, jumps to two dots and has period four, so the fourth Tick is back
    // at the start; a single dot never appears.
    EXPECT_EQ(dots, (std::vector<QString>{"", "..", "...", "....", ""}));
}

}  // namespace
}  // namespace tessarine
