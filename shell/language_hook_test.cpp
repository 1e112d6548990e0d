/*
 * Starts the main window on a real options file and language store in temporary folders and checks
 * the texts its windows then show. The fixture creates the hooks before any window, since a window
 * gets its hook when it is first polished, which showing it brings about. A test names a language
 * file, and the texts are read back from menus, commands and dialog buttons. Load errors collect
 * in a list, so a test can count the messages as well as see the texts.
 */
#include "shell/language_hook.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "options/shared_resources.h"
#include "shell/core_dialogs.h"
#include "shell/main_form.h"
#include "shell/qt_main_loop.h"
#include "shell/shell_test_util.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using testing::TTempDir;

QStringList MenuTitles(const TMainForm& main) {
    QStringList titles;
    for (QAction* action : main.menuBar()->actions()) titles << action->text();
    return titles;
}

// The main window as the program makes it: the hooks give every window the
// options' store, and the options choose the language file.
class Language : public ::testing::Test {
protected:
    // The order of these members matters, since they are destroyed in reverse: Hooks holds a
    // reference to Store, and Options and Main are given a pointer to Loop, so each comes after
    // what it uses.
    TQtMainLoop Loop;
    TTempDir Config;
    TTempDir Cache;
    TLanguageStore Store;
    std::unique_ptr<TLanguageHooks> Hooks = std::make_unique<TLanguageHooks>(Store);
    std::unique_ptr<TOvelOptions> Options;
    std::unique_ptr<TMainForm> Main;
    std::vector<std::string> Errors;

    void SetUp() override {
        Store.OnLoadError = [this](TLanguageStore&, const std::string& error) { Errors.push_back(error); };
    }
    void TearDown() override {
        // The window goes first because its services point at Options, and Options then lets go of
        // Store.
        Main.reset();
        if (Options != nullptr) Options->SetLanguageStore(nullptr);
    }
    // Starts as the program does: the options file names the language.
    void LoadLanguage(const std::string& name) {
        // A test may load several languages in turn, so the previous window and options are taken
        // down here in the same order as in TearDown.
        Main.reset();
        if (Options != nullptr) Options->SetLanguageStore(nullptr);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the options are loaded from it.
        std::ofstream(Config / "config.dat") << "[FLanguage]\nLanguage=" << name << "\n";
        Options = std::make_unique<TOvelOptions>(&Loop, Config.Path().string());
        Store.SetLanguageFolder("");  // listed again: the test may have added files
        Options->SetLanguageStore(&Store);
        TProjectServices services;
        services.Loop = &Loop;
        services.Options = Options.get();
        services.CacheFolder = Cache.Path().string();
        Main = std::make_unique<TMainForm>(services);
        Options->LoadOptions();
        Main->show();
    }
};

TEST_F(Language, GermanFileTranslatesMenusAndDialogsAndEnglishComesBack) {
    LoadLanguage("Deutsch.lni");
    EXPECT_TRUE(Errors.empty());
    const QStringList german = MenuTitles(*Main);
    EXPECT_TRUE(german.contains(QStringLiteral("&Datei"))) << german.join(',').toStdString();
    EXPECT_TRUE(german.contains(QStringLiteral("&Hilfe"))) << german.join(',').toStdString();
    EXPECT_EQ(Main->Command("FileSave")->text(), QStringLiteral("&Speichern"));

    // A dialog made later follows too.
    TDocPassForm dialog("");
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Dokument öffnen"));
    QStringList texts;
    // The button is looked for by its text among all child widgets, so the check does not depend
    // on object names or on the dialog's layout.
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        if (auto* button = qobject_cast<QPushButton*>(widget)) texts << button->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("&Abbrechen"))) << texts.join(',').toStdString();

    // Back to the program's own texts.
    Options->SetLanguage("");
    EXPECT_TRUE(MenuTitles(*Main).contains(QStringLiteral("&File")));
    EXPECT_EQ(Main->Command("FileSave")->text(), QStringLiteral("&Save"));
}

TEST_F(Language, MissingOrDamagedFileKeepsTheEnglishTextsWithOneMessage) {
    std::filesystem::create_directories(Config / "Languages");
    std::ofstream(Config / "Languages" / "Broken.lng") << "not a language file at all, really";
    // The first name is the damaged file written above, the second a file this test does not
    // create.
    for (const char* name : {"Broken.lng", "Klingon.lni"}) {
        // Emptied for each name, so that the count below belongs to this load alone.
        Errors.clear();
        LoadLanguage(name);
        EXPECT_EQ(Errors.size(), 1u) << name;
        EXPECT_TRUE(MenuTitles(*Main).contains(QStringLiteral("&File"))) << name;
    }
}

}  // namespace
}  // namespace tessarine
