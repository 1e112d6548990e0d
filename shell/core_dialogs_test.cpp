/*
 * Checks the core's questions end to end: each test triggers one through the options, the
 * passwords, the document or the deploy functions, and a TDialogAnswerer operates the modal dialog
 * that appears while the call blocks. The answerer's lambda plays the user, and its count or the
 * recorded dialog names show how many dialogs came and in which order. Answerers are scoped so
 * that one is gone before the next takes over.
 */
#include "shell/core_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "project/project.h"
#include "shell/auth_form.h"
#include "shell/message_dialog.h"
#include "shell/qt_main_loop.h"
#include "shell/shell_test_util.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using testing::TDialogAnswerer;
using testing::TTempDir;

// Buttons are found by object name, not by caption. The assertion leaves just this helper, so the
// calling lambda carries on after a failure.
void Click(QWidget& dialog, const char* name) {
    QPushButton* button = dialog.findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

TEST(CoreDialogs, ConfirmationTickedSwitchesTheQuestionOff) {
    TQtMainLoop loop;
    TTempDir config;
    TOvelOptions options(&loop, config.Path().string());
    InstallOptionsDialogs(options);
    options.LoadOptions();
    // The question has to be on at the start, or the close would succeed without showing a box and
    // prove nothing.
    ASSERT_TRUE(options.Confirmation().ClosingApp());
    TDialogAnswerer answer([&](QWidget& dialog) {
        if (auto* box = dialog.findChild<QCheckBox*>("dontShowAgain")) box->setChecked(true);
        Click(dialog, "Yes");
    });
    EXPECT_TRUE(options.CloseApplication());
    EXPECT_EQ(answer.Answered(), 1);
    EXPECT_FALSE(options.Confirmation().ClosingApp());
    // Switched off: no question any more.
    EXPECT_TRUE(options.CloseApplication());
    // The count is still 1, so the second close was granted without a dialog.
    EXPECT_EQ(answer.Answered(), 1);
}

TEST(CoreDialogs, LoginPromptAnswersThroughTheLoginDialog) {
    TQtMainLoop loop;
    InstallLoginPrompt(loop);
    TOvelPasswords passwords;
    passwords.HTTPAuth().Add().SetUser("known");
    TDialogAnswerer answer([](QWidget& dialog) {
        auto* form = qobject_cast<TOvelAuthForm*>(&dialog);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), "Login");
        // The one entry is "known", the login added above.
        EXPECT_EQ(form->UserBox()->count(), 1);
        form->UserBox()->setCurrentText("ann");
        form->PasswordEdit()->setText("pw");
        form->SavePasswordBox()->setChecked(true);
        form->accept();
    });
    TOvelAuthentication login;
    passwords.FindLogin("http://www.example.com/private/", true, &login);
    // The prompt is set through a free function, not on an object of this test, so it is cleared
    // here before `loop` goes away.
    SetLoginPrompt({});
    EXPECT_EQ(login.User, "ann");
    EXPECT_EQ(login.Password, "pw");
    // The ticked save box added "ann" beside "known".
    EXPECT_EQ(passwords.HTTPAuth().Count(), 2);
}

TEST(CoreDialogs, WriteErrorBoxRetriesOnOkAndThePasswordGateAsksUntilRight) {
    TQtMainLoop loop;
    TTempDir cache;
    TTempDir files;
    const std::string file = (files / "locked.tsw").string();
    {
        // The project lives in its own block, so it is closed before the gate reads the file it
        // saved with the password "secret".
        TOvelProject project(loop, cache.Path().string());
        project.Engine().ChangeSettings([&](TProjectSettings& s) { s.General().SetPassword("secret"); });
        ASSERT_TRUE(project.SaveAs(file));
    }
    TOvelDocument document(nullptr, &loop, cache.Path().string());
    InstallDocumentDialogs(document, nullptr);

    {
        TDialogAnswerer ok([](QWidget& dialog) { Click(dialog, "Ok"); });
        EXPECT_TRUE(document.ErrorBox("Write Error", "Unable to save"));
    }
    {
        TDialogAnswerer cancel([](QWidget& dialog) { Click(dialog, "Cancel"); });
        EXPECT_FALSE(document.ErrorBox("Write Error", "Unable to save"));
    }

    // Wrong password, the warning, the right one.
    std::vector<std::string> seen;
    const char* typed[] = {"wrong", "secret"};
    int attempts = 0;
    {
        TDialogAnswerer answer([&](QWidget& dialog) {
            seen.push_back(dialog.objectName().toStdString());
            if (auto* form = qobject_cast<TDocPassForm*>(&dialog)) {
                // The index stops at 1: the first form gets "wrong" and any later one "secret", so
                // extra dialogs cannot run past the array.
                form->PasswordEdit()->setText(typed[std::min(attempts++, 1)]);
                form->accept();
            } else {
                Click(dialog, "Ok");
            }
        });
        EXPECT_TRUE(PasswordGate(file, nullptr));
    }
    // The first form comes without a warning, since no password had been tried by the user; the
    // message box appears just after "wrong".
    EXPECT_EQ(seen, (std::vector<std::string>{"TDocPassForm", "TMessageDlgForm", "TDocPassForm"}));
    // Cancel refuses the open.
    TDialogAnswerer refuse([](QWidget& dialog) {
        if (auto* form = qobject_cast<QDialog*>(&dialog)) form->reject();
    });
    EXPECT_FALSE(PasswordGate(file, nullptr));
}

// Covers one accepting and one refusing answer: Yes on a Yes/No box and Cancel on an OK/Cancel
// box.
TEST(CoreDialogs, ExportQuestionsMapToTheDialogAnswers) {
    {
        TDialogAnswerer yes([](QWidget& dialog) { Click(dialog, "Yes"); });
        EXPECT_EQ(AskDeployQuestion({"Replace?", "Write error", TDeployDialogKind::Confirmation, TDeployButtons::YesNo}),
                  edaYes);
    }
    TDialogAnswerer cancel([](QWidget& dialog) { Click(dialog, "Cancel"); });
    EXPECT_EQ(AskDeployQuestion({"Retry?", "Write Error", TDeployDialogKind::Error, TDeployButtons::OKCancel}),
              edaCancel);
}

}  // namespace
}  // namespace tessarine
