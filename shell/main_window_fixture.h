// The fixture of the widget tests that drive the main window: a Qt main
// loop, options over a temporary configuration folder, and a shown main
// window whose download folder is a temporary folder (Files).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "options/options.h"
#include "shell/main_form.h"
#include "shell/qt_main_loop.h"
#include "testsupport/test_util.h"

namespace tessarine::testing {

class TMainWindowTest : public ::testing::Test {
protected:
    TQtMainLoop Loop;
    TTempDir Config;
    TTempDir Cache;
    TTempDir Files;
    TOvelOptions Options{&Loop, Config.Path().string()};
    std::unique_ptr<TMainForm> Main;

    void SetUp() override {
        Options.Directories().SetDownDirectory(Files.Path().string());
        TProjectServices services;
        services.Loop = &Loop;
        services.Options = &Options;
        services.CacheFolder = Cache.Path().string();
        Main = std::make_unique<TMainForm>(services);
        Main->show();
    }
    void TearDown() override { Main.reset(); }
};

}  // namespace tessarine::testing
