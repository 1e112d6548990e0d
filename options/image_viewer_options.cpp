/*
 * Loads, saves and applies the image viewer's options. The viewer's load and save hand the same
 * store and section to the thumbnail, slide-show and filter parts, so their key names must stay
 * distinct; filters get theirs from a numbered prefix. Loading replaces what the object held and
 * fills gaps with defaults, while saving erases the section before any part writes to it. A loaded
 * filter can then test a picture's facts or describe itself as HTML.
 */
#include "options/image_viewer_options.h"

#include <algorithm>

#include "foundation/html_escape.h"
#include "foundation/picture_values.h"
#include "foundation/regional_settings.h"
#include "options/option_values.h"
#include "settings/settings_encoding.h"

namespace tessarine {
namespace {

// The position is the type number, which also names the stored "IT" keys, so reordering would
// change what saved filters mean. Number 17 has no name but keeps its slot, so that WMF stays 18
// and JPEG 20.
constexpr std::string_view kTypeNames[kImageTypeCount] = {
    "TIFF", "FAX", "SGI", "CEL", "TGA", "PCX", "SCR", "PCD", "PPM", "CUT", "GIF",
    "RLA",  "BMP", "PSD", "PSP", "PNG", "ANI", "",    "WMF", "ICO", "JPEG",
};

// The keys of one filter: the prefix, then the key.
class TFilterKeys {
public:
    // The prefix is copied, so the keys do not depend on the caller's string. "ImageFilter0" and
    // "Name" give "ImageFilter0Name"; an empty prefix leaves the key as it is.
    explicit TFilterKeys(std::string_view prefix) : Prefix_(prefix) {}
    std::string operator()(std::string_view key) const { return Prefix_ + std::string(key); }

private:
    std::string Prefix_;
};

// Adds nothing for a condition that is off. No separator is inserted, so the words and the unit
// must bring their own spaces.
void AppendCondition(std::string& out, bool on, const char* words, int32_t value, const char* unit) {
    if (on) out += words + std::to_string(value) + unit;
}

}  // namespace

std::string_view ImageTypeName(int type) {
    return type >= 0 && type < kImageTypeCount ? kTypeNames[type] : std::string_view();
}

// ---------------------------------------------------------------- thumbnails and slide show

void TOvelViewerThumnails::LoadSettings(IOvelCustomIniFile& store, std::string_view section) {
    Width = store.ReadInteger(section, "FWidth", 128);
    Height = store.ReadInteger(section, "FHeight", 96);
    ThumbBorder = store.ReadInteger(section, "FBorder", 5);
    StretchSmall = ReadOptionFlag(store, section, "FStretchSmall", false);
    // The mask is rebuilt from zero so that bits from an earlier load cannot linger. A missing key
    // counts as on: with "DISize" and "DIMension" parts stored as 0 and no date key, only DIDate
    // remains and the mask is 4.
    DisplayInfo = 0;
    if (ReadOptionFlag(store, section, "DISize", true)) DisplayInfo |= DISize;
    if (ReadOptionFlag(store, section, "DIDimension", true)) DisplayInfo |= DIDimension;
    if (ReadOptionFlag(store, section, "DIDate", true)) DisplayInfo |= DIDate;
}

void TOvelViewerThumnails::SaveSettings(IOvelCustomIniFile& store, std::string_view section) const {
    store.WriteInteger(section, "FWidth", Width);
    store.WriteInteger(section, "FHeight", Height);
    store.WriteInteger(section, "FBorder", ThumbBorder);
    WriteOptionFlag(store, section, "FStretchSmall", StretchSmall);
    WriteOptionFlag(store, section, "DISize", (DisplayInfo & DISize) != 0);
    WriteOptionFlag(store, section, "DIDimension", (DisplayInfo & DIDimension) != 0);
    WriteOptionFlag(store, section, "DIDate", (DisplayInfo & DIDate) != 0);
}

void TOvelViewerSlideShow::LoadSettings(IOvelCustomIniFile& store, std::string_view section) {
    // A stored number above SSRandom falls back to SSForward instead of becoming an invalid enum
    // value.
    Sequence = ReadEnumSetting(store, section, "FSequence", SSForward, SSRandom);
    AutoRepeat = ReadOptionFlag(store, section, "FRepeat", true);
    // The bound is applied on loading only: a stored 5000 becomes the last table index, 36, and -3
    // becomes 0. Saving writes the member as it stands.
    Delay = ClampSlideShowDelay(store.ReadInteger(section, "FDelay", 8));
    DelayTip = ReadOptionFlag(store, section, "FDelayTip", true);
}

void TOvelViewerSlideShow::SaveSettings(IOvelCustomIniFile& store, std::string_view section) const {
    WriteEnumSetting(store, section, "FSequence", Sequence);
    WriteOptionFlag(store, section, "FRepeat", AutoRepeat);
    store.WriteInteger(section, "FDelay", Delay);
    WriteOptionFlag(store, section, "FDelayTip", DelayTip);
}

// ---------------------------------------------------------------- filters

TImageFilter::TImageFilter() : TImageFilter(NowAsDays()) {}

// The array's own initialiser leaves every type unticked, so it is filled here. A new filter
// switched to selected types therefore starts with all of them accepted.
TImageFilter::TImageFilter(double now) : ImageNewerDate(now), ImageOlderDate(now) { ImageTypes.fill(true); }

// Conditions are joined by "and": the first one that is switched on and does not hold rejects the
// picture. With both limits of a pair on, the value must lie strictly between them, so larger than
// 100 and smaller than 101 accepts no whole width.
bool TImageFilter::Accepts(const TPictureFacts& picture) const {
    // The division drops the remainder: 2047 bytes count as 1 Kb, which passes "smaller than 2"
    // but fails "larger than 1".
    const int64_t kb = picture.StoredSize / 1024;
    if (FileSizeSmaller && !(kb < FileSizeSmallerValue)) return false;
    if (FileSizeLarger && !(kb > FileSizeLargerValue)) return false;
    if (FileWidthSmaller && !(picture.Width < FileWidthSmallerValue)) return false;
    if (FileWidthLarger && !(picture.Width > FileWidthLargerValue)) return false;
    if (FileHeightSmaller && !(picture.Height < FileHeightSmallerValue)) return false;
    if (FileHeightLarger && !(picture.Height > FileHeightLargerValue)) return false;
    // A picture dated exactly at a limit fails, as the comparison is strict in both directions.
    if (ImageNewer && !(picture.LastModified > ImageNewerDate)) return false;
    if (ImageOlder && !(picture.LastModified < ImageOlderDate)) return false;
    if (AllImagesTypes) return true;
    // The range check must come before the lookup, since a picture of no known type carries 21,
    // one past the end of the array.
    return picture.Type >= 0 && picture.Type < kImageTypeCount && ImageTypes[static_cast<size_t>(picture.Type)];
}

std::string TImageFilter::Description() const {
    // The name is free text placed in markup, so it is escaped; the other parts are fixed words,
    // numbers and formatted dates.
    std::string out = "<b>Name: </b>" + EscapeHTML(Name);
    out += AllImagesTypes ? "<br><b>Image file types: </b>All supported types"
                          : "<br><b>Image file types: </b>Selected types";
    if (FileSizeLarger || FileSizeSmaller) {
        out += "<br><b>File size:</b>";
        AppendCondition(out, FileSizeLarger, " Greater than", FileSizeLargerValue, " Kb");
        AppendCondition(out, FileSizeSmaller, " Smaller than", FileSizeSmallerValue, " Kb");
    }
    // The shared heading appears when either dimension has a condition, and each dimension's own
    // line only when that dimension has one.
    const bool width = FileWidthLarger || FileWidthSmaller;
    const bool height = FileHeightLarger || FileHeightSmaller;
    if (width || height) {
        out += "<br><b>File Image size:</b>";
        if (width) {
            out += "<br>  <b>Width :</b>";
            AppendCondition(out, FileWidthLarger, " Greater than ", FileWidthLargerValue, " px");
            AppendCondition(out, FileWidthSmaller, " Smaller than ", FileWidthSmallerValue, " px");
        }
        if (height) {
            out += "<br>  <b>Height :</b>";
            AppendCondition(out, FileHeightLarger, " Greater than ", FileHeightLargerValue, " px");
            AppendCondition(out, FileHeightSmaller, " Smaller than ", FileHeightSmallerValue, " px");
        }
    }
    if (ImageNewer || ImageOlder) {
        // Fetched once, so both dates are written in the same regional format.
        const auto settings = CurrentRegionalSettings();
        out += "<br><b>Image date:</b>";
        if (ImageNewer) out += " Newer than " + DateTimeToText(ImageNewerDate, *settings);
        if (ImageOlder) out += " Older than " + DateTimeToText(ImageOlderDate, *settings);
    }
    return out;
}

void TImageFilter::LoadSettings(IOvelCustomIniFile& store, std::string_view section, std::string_view prefix,
                                double now) {
    // The helpers below join the prefix to each key, so the same code serves a filter in a list
    // and one in a section of its own.
    const TFilterKeys key(prefix);
    const auto flag = [&](const char* name, bool missing) { return ReadOptionFlag(store, section, key(name), missing); };
    const auto number = [&](const char* name, int32_t missing) { return store.ReadInteger(section, key(name), missing); };
    Name = store.ReadString(section, key("Name"), "");
    FileSizeSmaller = flag("FileSizeSmaller", false);
    // This key starts with a double F, unlike its neighbours. Loading and saving must agree on it,
    // or the stored limit would be lost and read as 10.
    FileSizeSmallerValue = number("FFileSizeSmallerValue", 10);
    FileSizeLarger = flag("FileSizeLarger", false);
    FileSizeLargerValue = number("FileSizeLargerValue", 1);
    FileWidthSmaller = flag("FileWidthSmaller", false);
    FileWidthSmallerValue = number("FileWidthSmallerValue", 100);
    FileWidthLarger = flag("FileWidthLarger", false);
    FileWidthLargerValue = number("FileWidthLargerValue", 100);
    FileHeightSmaller = flag("FileHeightSmaller", false);
    FileHeightSmallerValue = number("FileHeightSmallerValue", 100);
    FileHeightLarger = flag("FileHeightLarger", false);
    FileHeightLargerValue = number("FileHeightLargerValue", 100);
    ImageNewer = flag("ImageNewer", false);
    // A missing date becomes the caller's moment, not a fixed day, matching what the constructor
    // gives a new filter.
    ImageNewerDate = store.ReadDateTime(section, key("ImageNewerDate"), now);
    ImageOlder = flag("ImageOlder", false);
    ImageOlderDate = store.ReadDateTime(section, key("ImageOlderDate"), now);
    AllImagesTypes = flag("AllImagesTypes", true);
    for (int i = 0; i < kImageTypeCount; ++i) {
        // The temporary string lives until the whole statement ends, so the pointer stays valid
        // during the call. A type without a stored key counts as ticked.
        ImageTypes[static_cast<size_t>(i)] = flag(("IT" + std::to_string(i)).c_str(), true);
    }
}

void TImageFilter::SaveSettings(IOvelCustomIniFile& store, std::string_view section, std::string_view prefix) const {
    const TFilterKeys key(prefix);
    const auto flag = [&](const char* name, bool value) { WriteOptionFlag(store, section, key(name), value); };
    const auto number = [&](const char* name, int32_t value) { store.WriteInteger(section, key(name), value); };
    // Written unconditionally, because the list loader takes the first filter without a name key
    // as the end of the list.
    store.WriteString(section, key("Name"), Name);
    flag("FileSizeSmaller", FileSizeSmaller);
    // Limits are saved even while their condition is off, so switching it on again later brings
    // back the earlier value.
    number("FFileSizeSmallerValue", FileSizeSmallerValue);
    flag("FileSizeLarger", FileSizeLarger);
    number("FileSizeLargerValue", FileSizeLargerValue);
    flag("FileWidthSmaller", FileWidthSmaller);
    number("FileWidthSmallerValue", FileWidthSmallerValue);
    flag("FileWidthLarger", FileWidthLarger);
    number("FileWidthLargerValue", FileWidthLargerValue);
    flag("FileHeightSmaller", FileHeightSmaller);
    number("FileHeightSmallerValue", FileHeightSmallerValue);
    flag("FileHeightLarger", FileHeightLarger);
    number("FileHeightLargerValue", FileHeightLargerValue);
    flag("ImageNewer", ImageNewer);
    store.WriteDateTime(section, key("ImageNewerDate"), ImageNewerDate);
    flag("ImageOlder", ImageOlder);
    store.WriteDateTime(section, key("ImageOlderDate"), ImageOlderDate);
    flag("AllImagesTypes", AllImagesTypes);
    for (int i = 0; i < kImageTypeCount; ++i) {
        flag(("IT" + std::to_string(i)).c_str(), ImageTypes[static_cast<size_t>(i)]);
    }
}

// ---------------------------------------------------------------- the section

void TOvelImageViewer::LoadSettings(IOvelCustomIniFile& store, std::string_view section) {
    Thumbnails.LoadSettings(store, section);
    SlideShow.LoadSettings(store, section);
    // An unknown number falls back to the first mode; the last argument is the highest one
    // accepted, so a new mode needs it raised.
    ImageSize = ReadOrdinalSetting(store, section, "ImageSize", vzActualSize, vzFitToPage);
    ImageCursor = ReadOrdinalSetting(store, section, "ImageCursor", vmDrag, vmSelect);
    // Taken once, so every filter with missing dates gets the same moment.
    const double now = NowAsDays();
    // A negative stored count is treated as an empty list.
    const int32_t count = std::max(0, store.ReadInteger(section, "ImageFilterCount", 0));
    ImageFilters.clear();
    for (int32_t i = 0; i < count; ++i) {
        const std::string prefix = "ImageFilter" + std::to_string(i);
        // A damaged count larger than the filters written reads only those.
        if (!store.ValueExists(section, prefix + "Name")) break;
        TImageFilter filter(now);
        filter.LoadSettings(store, section, prefix, now);
        ImageFilters.push_back(std::move(filter));
    }
}

void TOvelImageViewer::SaveSettings(IOvelCustomIniFile& store, std::string_view section) const {
    // This has to precede the thumbnail and slide-show saves: they write to the same section, and
    // erasing later would remove their keys.
    EraseOptionSection(store, section);
    Thumbnails.SaveSettings(store, section);
    SlideShow.SaveSettings(store, section);
    store.WriteInteger(section, "ImageSize", ImageSize);
    store.WriteInteger(section, "ImageCursor", ImageCursor);
    store.WriteInteger(section, "ImageFilterCount", static_cast<int32_t>(ImageFilters.size()));
    for (size_t i = 0; i < ImageFilters.size(); ++i) {
        // Numbers follow the current list position. After the first of three filters is removed,
        // the old second one is saved under "ImageFilter0" and the count is 2, which leaves no gap
        // to stop the loader early.
        ImageFilters[i].SaveSettings(store, section, "ImageFilter" + std::to_string(i));
    }
}

}  // namespace tessarine
