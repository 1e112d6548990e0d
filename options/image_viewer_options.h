// The image-viewer settings of the application options ("FImageViewer" in
// "config.dat"): the thumbnail geometry of the picture browser, the slide
// show of the image viewer, the named picture filters that can narrow the
// thumbnails, and the viewer window's zoom and mouse modes.
//
// Layout of the section: the thumbnail keys ("FWidth", "FHeight", "FBorder",
// "FStretchSmall", "DISize", "DIDimension", "DIDate"), the slide-show keys
// ("FSequence", "FRepeat", "FDelay", "FDelayTip"), "ImageSize" and
// "ImageCursor", then "ImageFilterCount" and, for filter i, the filter's
// keys prefixed with "ImageFilter" + i ("ImageFilter0Name",
// "ImageFilter0IT15", ...). Writing erases the section first, so that no
// filter of a longer earlier list survives. Booleans are written 1/0 and read
// as true only for 1.
//
// Owned by the options; main thread only. Value types: copies are
// independent (the settings dialogs edit copies and assign them back).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ini_files.h"
#include "options/options_section.h"

namespace tessarine {

// The number of picture type groups a filter can accept ("IT0" .. "IT20");
// a picture's type number is ImageKindOf of its format name, 21 for none.
inline constexpr int kImageTypeCount = 21;
// The display name of type number 0 .. 20 ("TIFF", "FAX", ..., "JPEG"); empty
// for a number that no extension has.
std::string_view ImageTypeName(int type);

// What the thumbnail drawing shows besides the picture.
enum TDisplayInfo : uint8_t { DISize = 1, DIDimension = 2, DIDate = 4 };

class TOvelViewerThumnails {
public:
    int32_t Width = 128;
    int32_t Height = 96;
    int32_t ThumbBorder = 5;
    bool StretchSmall = false;
    uint8_t DisplayInfo = DISize | DIDimension | DIDate;

    void LoadSettings(IOvelCustomIniFile& store, std::string_view section);
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section) const;
    bool operator==(const TOvelViewerThumnails&) const = default;
};

enum TSlideShowSequence : uint8_t { SSForward = 0, SSBackWard = 1, SSRandom = 2 };

class TOvelViewerSlideShow {
public:
    TSlideShowSequence Sequence = SSForward;
    bool AutoRepeat = true;
    // Index into the slide-show delay table (foundation/picture_values.h);
    // a stored value above the table reads as its last entry.
    int32_t Delay = 8;
    // "Delay flip until next image is fully loaded".
    bool DelayTip = true;

    void LoadSettings(IOvelCustomIniFile& store, std::string_view section);
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section) const;
    bool operator==(const TOvelViewerSlideShow&) const = default;
};

// What a filter is tested against: the stored facts of one picture.
struct TPictureFacts {
    int64_t StoredSize = 0;     // bytes
    int32_t Width = 0;
    int32_t Height = 0;
    double LastModified = 0;    // days since 1899-12-30
    int Type = kImageTypeCount; // ImageKindOf of the format name
};

// One named picture filter: each switched-on condition must hold.
class TImageFilter {
public:
    // The two dates default to now, or to `now` (days since 1899-12-30).
    TImageFilter();
    explicit TImageFilter(double now);

    std::string Name;
    bool FileSizeSmaller = false;
    int32_t FileSizeSmallerValue = 10;  // Kb
    bool FileSizeLarger = false;
    int32_t FileSizeLargerValue = 1;    // Kb
    bool FileWidthSmaller = false;
    int32_t FileWidthSmallerValue = 100;
    bool FileWidthLarger = false;
    int32_t FileWidthLargerValue = 100;
    bool FileHeightSmaller = false;
    int32_t FileHeightSmallerValue = 100;
    bool FileHeightLarger = false;
    int32_t FileHeightLargerValue = 100;
    bool ImageNewer = false;
    double ImageNewerDate = 0;
    bool ImageOlder = false;
    double ImageOlderDate = 0;
    bool AllImagesTypes = true;
    std::array<bool, kImageTypeCount> ImageTypes{};

    // Whether the picture passes: the size in whole Kb (bytes / 1024) below
    // the smaller-than and above the larger-than value, width and height
    // strictly below / above theirs, the date newer / older than the dates,
    // and, unless all types are accepted, its type ticked.
    bool Accepts(const TPictureFacts& picture) const;
    // The filter as the HTML text of the filter list's tip.
    std::string Description() const;

    // The keys under `prefix` (empty for a section of its own).
    void LoadSettings(IOvelCustomIniFile& store, std::string_view section, std::string_view prefix, double now);
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section, std::string_view prefix) const;
    bool operator==(const TImageFilter&) const = default;
};

using TOvelViewerImageFilters = std::vector<TImageFilter>;

// The viewer window's zoom modes (the "ImageSize" value) and mouse modes
// (the "ImageCursor" value).
enum TViewerZoom : int32_t { vzActualSize = 0, vzFullPage = 1, vzFitWidth = 2, vzFitHeight = 3, vzFitToPage = 4 };
enum TViewerMouse : int32_t { vmDrag = 0, vmQuickSelect = 1, vmSelect = 2 };

class TOvelImageViewer final : public IOptionsSection {
public:
    TOvelViewerThumnails Thumbnails;
    TOvelViewerSlideShow SlideShow;
    TOvelViewerImageFilters ImageFilters;
    int32_t ImageSize = vzActualSize;
    int32_t ImageCursor = vmDrag;

    void LoadSettings(IOvelCustomIniFile& store, std::string_view section) override;
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section) const override;
};

}  // namespace tessarine
