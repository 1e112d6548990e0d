// The library's one export. Everything the viewer does happens inside this
// call, on the host's GUI thread and with the host's application object;
// nothing escapes it as an exception.
#include <QApplication>

#include <cstdio>
#include <exception>
#include <memory>

#include "viewer/glimmet.h"
#include "viewer/image_form.h"

extern "C" __attribute__((visibility("default"))) int ImageViewer(QWidget* host, tessarine::IGlimmetPictures* pictures,
                                                                   tessarine::IGlimmetDocument* document,
                                                                   tessarine::IGlimmetSettings* settings,
                                                                   int toolbarStyle, int slideShow) {
    using namespace tessarine;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return kGlimmetNoApplication;
    if (pictures == nullptr || document == nullptr || settings == nullptr) return kGlimmetFailed;
    try {
        // The window belongs to the host's window for the call and is gone
        // before the host unloads the library.
        auto form = std::make_unique<TImageForm>(host, *pictures, *document, *settings, toolbarStyle);
        form->Run(slideShow != 0);
        return kGlimmetOk;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "glimmet: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "glimmet: unknown failure\n");
    }
    return kGlimmetFailed;
}
