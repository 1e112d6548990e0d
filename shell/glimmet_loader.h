// The desktop program's side of the image viewer library: finding
// libglimmet.so in the program's library folder, loading it with dlopen for
// one call of its export ImageViewer and unloading it afterwards, and the
// adapters through which the viewer reads the project and the settings.
//
// GUI thread only (the viewer runs its modal window inside the call).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "document/document.h"
#include "options/image_viewer_options.h"
#include "viewer/glimmet.h"

class QWidget;

namespace tessarine {

// Where the program looks for the library, in order: beside the
// executable, then <prefix>/lib/tessarine beside its bin folder; with a
// `folder`, only there.
std::vector<std::string> GlimmetLibraryCandidates(const std::string& folder = {});

// The project document as the viewer reads it.
class TGlimmetDocument final : public IGlimmetDocument {
public:
    explicit TGlimmetDocument(IOvelDocument& document) : Document_(document) {}
    std::string ContentType(const std::string& url) override;
    bool Content(const std::string& url, std::string& bytes) override;

private:
    IOvelDocument& Document_;
};

// The image-viewer settings; `save` writes the options file.
class TGlimmetSettings final : public IGlimmetSettings {
public:
    TGlimmetSettings(TOvelImageViewer& settings, std::function<bool()> save)
        : Settings_(settings), Save_(std::move(save)) {}
    TGlimmetSlideShow SlideShow() override;
    void SetSlideShow(const TGlimmetSlideShow& value) override;
    int ImageSize() override { return Settings_.ImageSize; }
    void SetImageSize(int value) override { Settings_.ImageSize = value; }
    int ImageCursor() override { return Settings_.ImageCursor; }
    void SetImageCursor(int value) override { Settings_.ImageCursor = value; }
    bool Save() override { return !Save_ || Save_(); }

private:
    TOvelImageViewer& Settings_;
    std::function<bool()> Save_;
};

// Loads the library, calls ImageViewer and unloads it. False, with
// `error` saying what is missing, when the library or its export cannot be
// found; the viewer's own result code is ignored, as nothing can be done
// about it here.
bool RunImageViewer(QWidget* host, IGlimmetPictures& pictures, IGlimmetDocument& document, IGlimmetSettings& settings,
                    int toolbarStyle, bool slideShow, std::string& error, const std::string& folder = {});

}  // namespace tessarine
