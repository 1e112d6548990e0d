// TThumbnailCache: the finished thumbnails of the picture browser by URL,
// kept in memory within a byte bound so that going back to a folder does
// not read and decode its pictures again. The least recently used entries
// go first when the bound is passed; an entry larger than the bound is not
// kept.
//
// Threads: any; every operation takes the cache's own lock briefly.
#pragma once

#include <QImage>

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace tessarine {

// What the list knows of one loaded picture.
struct TOvelThumbImage {
    std::string Link;        // the picture's URL
    int Type = 21;           // its image type number (ImageKindOf of the format name)
    std::string FileName;    // FileNameOf(Link)
    std::string FormatName;  // PictureFormatName
    int64_t StoredSize = 0;  // bytes, as stored in the document
    double LastModified = 0; // days since 1899-12-30
    int Width = 0;
    int Height = 0;
    std::string Caption;     // "%d X %d %s (%s)"
    QImage Thumbnail;        // the drawn thumbnail
};

class TThumbnailCache {
public:
    static constexpr int64_t kDefaultBound = int64_t{64} << 20;

    explicit TThumbnailCache(int64_t boundBytes = kDefaultBound) : Bound_(boundBytes) {}

    std::optional<TOvelThumbImage> Find(const std::string& url);
    void Put(const TOvelThumbImage& entry);
    // Drops everything (the thumbnail settings changed).
    void Clear();

    int64_t Bound() const { return Bound_; }
    int64_t Bytes() const;
    size_t Count() const;
    // The largest Bytes() ever reached (for the tests of the bound).
    int64_t PeakBytes() const;

    // What an entry costs: its pixels plus its texts.
    static int64_t CostOf(const TOvelThumbImage& entry);

private:
    using TOrder = std::list<std::string>;
    struct TEntry {
        TOvelThumbImage Value;
        TOrder::iterator Place;
    };

    const int64_t Bound_;
    mutable std::mutex Mutex_;
    TOrder Order_;  // most recently used first
    std::unordered_map<std::string, TEntry> Entries_;
    int64_t Bytes_ = 0;
    int64_t Peak_ = 0;
};

}  // namespace tessarine
