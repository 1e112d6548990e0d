// A host for the viewer tests: pictures kept in memory under URLs, serving
// as the host's list, the project document and the settings at once.
#pragma once

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <string>
#include <vector>

#include "viewer/glimmet.h"

namespace tessarine::testing {

// One object stands in for the three interfaces the viewer needs. The state is public: a test
// fills Items, Selected and the settings directly, runs the viewer, then checks the fields and the
// Saves and Reads counters.
class TFakeViewerHost final : public IGlimmetPictures, public IGlimmetDocument, public IGlimmetSettings {
public:
    struct TItem {
        std::string URL;
        std::string ContentType;
        std::string Bytes;
        // When false, the picture is still listed and has a content type, but Content() fails for
        // it.
        bool Readable = true;
    };

    // Adds a picture encoded in `format` ("png", "jpeg", ...).
    void Add(const std::string& url, const QImage& image, const char* format, const std::string& contentType = {}) {
        QByteArray bytes;
        // The buffer writes into bytes, which therefore has to be declared first and outlive it.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, format).write(image);
        Items.push_back({url, contentType, bytes.toStdString()});
    }
    void AddBytes(const std::string& url, std::string bytes, const std::string& contentType = {}) {
        Items.push_back({url, contentType, std::move(bytes)});
    }

    int Count() override { return static_cast<int>(Items.size()); }
    // A bad index throws std::out_of_range; a negative one becomes a huge size_t and throws too.
    std::string URLAt(int index) override { return Items.at(static_cast<size_t>(index)).URL; }
    int SelectedIndex() override { return Selected; }

    std::string ContentType(const std::string& url) override {
        for (const TItem& item : Items) {
            if (item.URL == url) return item.ContentType;
        }
        return {};
    }
    bool Content(const std::string& url, std::string& bytes) override {
        // Counts attempts, so failed reads are included.
        ++Reads;
        for (const TItem& item : Items) {
            // The first readable item with the URL wins; on failure the caller's bytes stay
            // untouched.
            if (item.URL == url && item.Readable) {
                bytes = item.Bytes;
                return true;
            }
        }
        return false;
    }

    TGlimmetSlideShow SlideShow() override { return Show; }
    void SetSlideShow(const TGlimmetSlideShow& value) override { Show = value; }
    int ImageSize() override { return Size; }
    void SetImageSize(int value) override { Size = value; }
    int ImageCursor() override { return Cursor; }
    void SetImageCursor(int value) override { Cursor = value; }
    // Stores nothing: the setters have already changed the fields, and only the call is counted.
    bool Save() override {
        ++Saves;
        return true;
    }

    std::vector<TItem> Items;
    int Selected = 0;
    TGlimmetSlideShow Show;
    int Size = 0;
    int Cursor = 0;
    int Saves = 0;
    int Reads = 0;
};

// A picture in one colour.
inline QImage Plain(QRgb color, int w = 8, int h = 6) {
    // A new QImage has uninitialised pixels, so the fill must follow.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

}  // namespace tessarine::testing
