// The boundary of the image viewer library libglimmet.so: the one export
// `ImageViewer` and the interfaces through which it reaches its host. The
// desktop program loads the library with dlopen when a picture is to be
// viewed, looks the export up by name, calls it and unloads the library when
// the call returns; it never links against it.
//
// The viewer reads pictures from the open project by URL, never from files:
// the host hands it the list of pictures (the thumbnail list), the project
// document and the image-viewer settings as the interfaces below. Both sides
// are built from this tree with the same compiler and standard library, so
// the interfaces may pass std::string.
//
// Threads: everything runs on the host's GUI thread. The call blocks while
// the viewer's modal window is open; the interfaces are called only during
// the call and must stay valid for its length.
#pragma once

#include <string>

class QWidget;

namespace tessarine {

// The pictures the viewer steps through, in the host's order.
class IGlimmetPictures {
public:
    virtual int Count() = 0;
    // The full URL of the picture at `index` (0 .. Count()-1).
    virtual std::string URLAt(int index) = 0;
    // The index selected in the host when the viewer opens; -1 for none.
    virtual int SelectedIndex() = 0;

protected:
    ~IGlimmetPictures() = default;
};

// The open project's document, read by URL.
class IGlimmetDocument {
public:
    // The stored "ContentType" of the URL; empty when none.
    virtual std::string ContentType(const std::string& url) = 0;
    // The stored body of the URL; false when it cannot be read.
    virtual bool Content(const std::string& url, std::string& bytes) = 0;

protected:
    ~IGlimmetDocument() = default;
};

// The image-viewer settings of the program's options.
struct TGlimmetSlideShow {
    int Sequence = 0;        // 0 forward, 1 backward, 2 random
    bool AutoRepeat = true;
    int Delay = 8;           // index into the slide-show delay table
    bool DelayTip = true;    // wait for the next picture before flipping
};

class IGlimmetSettings {
public:
    virtual TGlimmetSlideShow SlideShow() = 0;
    virtual void SetSlideShow(const TGlimmetSlideShow& value) = 0;
    // The window's zoom mode and mouse mode, kept between calls.
    virtual int ImageSize() = 0;
    virtual void SetImageSize(int value) = 0;
    virtual int ImageCursor() = 0;
    virtual void SetImageCursor(int value) = 0;
    // Writes the options file; false when that failed.
    virtual bool Save() = 0;

protected:
    ~IGlimmetSettings() = default;
};

// Result codes of ImageViewer.
inline constexpr int kGlimmetOk = 0;
inline constexpr int kGlimmetNoApplication = 1;  // called without a QApplication
inline constexpr int kGlimmetFailed = 2;         // the viewer failed; it reported why on stderr

// The export's name and type. `host` is the host's top-level window (it
// owns the viewer window for the call); `toolbarStyle` is the options'
// toolbar style (2 .. 4); `slideShow` non-zero starts the slide show.
inline constexpr const char* kImageViewerExport = "ImageViewer";
using TImageViewerProc = int (*)(QWidget* host, IGlimmetPictures* pictures, IGlimmetDocument* document,
                                 IGlimmetSettings* settings, int toolbarStyle, int slideShow);

}  // namespace tessarine

extern "C" int ImageViewer(QWidget* host, tessarine::IGlimmetPictures* pictures,
                           tessarine::IGlimmetDocument* document, tessarine::IGlimmetSettings* settings,
                           int toolbarStyle, int slideShow);
