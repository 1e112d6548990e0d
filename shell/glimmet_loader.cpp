/*
 * Runs the image viewer that lives in a shared library: the library is looked up, opened, called
 * and closed within a single call. The two adapter classes give the viewer the project's documents
 * and the slide show settings in its own types. They hold references and keep no copies, so what
 * the viewer sets lands directly in the program's settings object.
 */
#include "shell/glimmet_loader.h"

#include <QCoreApplication>

#include <dlfcn.h>

#include <filesystem>

namespace tessarine {

std::vector<std::string> GlimmetLibraryCandidates(const std::string& given) {
    if (!given.empty()) return {(std::filesystem::path(given) / "libglimmet.so").string()};
    const std::filesystem::path folder = QCoreApplication::applicationDirPath().toStdString();
    // With the executable in /opt/t/bin this gives /opt/t/bin/libglimmet.so, then
    // /opt/t/lib/tessarine/libglimmet.so.
    return {(folder / "libglimmet.so").string(), (folder.parent_path() / "lib" / "tessarine" / "libglimmet.so").string()};
}

std::string TGlimmetDocument::ContentType(const std::string& url) {
    std::string type;
    Document_.ReadString(url, "ContentType", type);
    return type;
}

bool TGlimmetDocument::Content(const std::string& url, std::string& bytes) {
    return Document_.LoadContent(url, bytes) == kDocOk;
}

TGlimmetSlideShow TGlimmetSettings::SlideShow() {
    const TOvelViewerSlideShow& show = Settings_.SlideShow;
    return {static_cast<int>(show.Sequence), show.AutoRepeat, show.Delay, show.DelayTip};
}

void TGlimmetSettings::SetSlideShow(const TGlimmetSlideShow& value) {
    TOvelViewerSlideShow& show = Settings_.SlideShow;
    // Numbers other than 1 and 2, negative ones included, become SSForward, so no value outside
    // the enum is stored.
    show.Sequence = value.Sequence == 1 ? SSBackWard : value.Sequence == 2 ? SSRandom : SSForward;
    show.AutoRepeat = value.AutoRepeat;
    show.Delay = value.Delay;
    show.DelayTip = value.DelayTip;
}

bool RunImageViewer(QWidget* host, IGlimmetPictures& pictures, IGlimmetDocument& document, IGlimmetSettings& settings,
                    int toolbarStyle, bool slideShow, std::string& error, const std::string& folder) {
    const std::vector<std::string> candidates = GlimmetLibraryCandidates(folder);
    void* library = nullptr;
    std::string reasons;
    for (const std::string& path : candidates) {
        if (!std::filesystem::exists(path)) continue;
        // RTLD_NOW makes an unresolved symbol fail here, with a message, and not in the middle of
        // the viewer's run.
        library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library != nullptr) break;
        // Fetched before the next candidate's dlopen can replace the message.
        const char* why = ::dlerror();
        reasons += "\n" + path + ": " + (why != nullptr ? why : "cannot be loaded");
    }
    if (library == nullptr) {
        std::string places;
        for (const std::string& path : candidates) places += (places.empty() ? "" : " and ") + path;
        // Only files that exist leave a reason; without one the message lists the places searched.
        error = "The image viewer library libglimmet.so could not be loaded." +
                (reasons.empty() ? "\nIt was looked for as " + places + "." : reasons);
        return false;
    }
    auto viewer = reinterpret_cast<TImageViewerProc>(::dlsym(library, kImageViewerExport));
    if (viewer == nullptr) {
        ::dlclose(library);
        error = "The image viewer library libglimmet.so has no export \"ImageViewer\".";
        return false;
    }
    viewer(host, &pictures, &document, &settings, toolbarStyle, slideShow ? 1 : 0);
    ::dlclose(library);
    return true;
}

}  // namespace tessarine
