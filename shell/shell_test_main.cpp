// The widget tests' entry point: GoogleTest inside a QApplication, on the
// offscreen platform unless the environment names another.
#include <QApplication>

#include <gtest/gtest.h>

#include "shell/busy_window.h"

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The web engine refuses to run as root with its sandbox.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    tessarine::DestroyBusyWindow();
    return result;
}
