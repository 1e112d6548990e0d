/*
 * Runs the real search over two temporary prefixes and checks the buttons and the selected path.
 */
#include "shell/find_compiler_form.h"

#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/shell_test_util.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

TEST(FindCompilerForm, StartListsTheCompilersAndOkWaitsForASelection) {
    testing::TTempDir root;
    TCompilerSearchPlaces places;
    for (const char* prefix : {"one", "two"}) {
        const std::filesystem::path bin = root.Path() / prefix / "bin";
        std::filesystem::create_directories(bin);
        std::ofstream(bin / "chmcmd") << "#!/bin/sh\n";
        // Gives the script the execute bit that an installed program has.
        std::filesystem::permissions(bin / "chmcmd", std::filesystem::perms::owner_all);
        places.Prefixes.push_back((root.Path() / prefix).string());
    }
    TFindCompilerForm form(places);
    form.show();
    EXPECT_FALSE(form.OkButton()->isEnabled());
    form.StartButton()->click();
    // The hits and the call to Finished are queued, so the event loop has to run before the list
    // can be checked.
    ASSERT_TRUE(testing::WaitOnLoop([&] { return !form.Searching() && form.Results()->count() == 2; }));
    EXPECT_EQ(form.StartButton()->text(), "Start");
    EXPECT_FALSE(form.OkButton()->isEnabled());
    // Row 1 is expected to be "two", as the prefixes were added in that order.
    form.Results()->setCurrentRow(1);
    EXPECT_TRUE(form.OkButton()->isEnabled());
    EXPECT_EQ(form.SelectedPath(), (root.Path() / "two" / "bin" / "chmcmd").string());
}

}  // namespace
}  // namespace tessarine
