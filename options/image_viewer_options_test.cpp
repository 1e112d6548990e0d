/*
 * Checks the image viewer's options from stored text to behaviour. The first tests load from an
 * in-memory store to pin down defaults and bounds, and another goes through the real options file,
 * where saving, reloading and shrinking the filter list must leave only current keys. The rest
 * exercise filters directly: one switched-on condition at a time against a fixed picture, the HTML
 * description, and the type names.
 */
#include "options/image_viewer_options.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/regional_settings.h"
#include "options/options.h"
#include "options/options_test_env.h"

namespace tessarine {
namespace {

constexpr const char* kSection = "FImageViewer";

// Gives the day number of a date, with the time parts left at their defaults. The result of the
// encoding is not checked, so callers must pass real dates.
double Day(int year, int month, int day) {
    TDateTimeParts parts;
    parts.Year = year;
    parts.Month = month;
    parts.Day = day;
    double value = 0;
    EncodeDateTime(parts, value);
    return value;
}

TEST(ImageViewerOptions, MissingKeysGiveTheDefaults) {
    TOvelMemIniFile store;
    TOvelImageViewer viewer;
    // The viewer starts out changed, so the test also shows that loading overwrites old values and
    // empties the filter list rather than adding to it.
    viewer.Thumbnails.Width = 1;
    viewer.ImageFilters.emplace_back();
    viewer.LoadSettings(store, kSection);
    // Comparing with a fresh object ties the loader's fallback values to the member initialisers;
    // changing one without the other fails here.
    EXPECT_EQ(viewer.Thumbnails, TOvelViewerThumnails{});
    EXPECT_EQ(viewer.Thumbnails.Width, 128);
    EXPECT_EQ(viewer.Thumbnails.Height, 96);
    EXPECT_EQ(viewer.Thumbnails.DisplayInfo, DISize | DIDimension | DIDate);
    EXPECT_EQ(viewer.SlideShow, TOvelViewerSlideShow{});
    EXPECT_EQ(viewer.SlideShow.Delay, 8);
    EXPECT_TRUE(viewer.ImageFilters.empty());
    EXPECT_EQ(viewer.ImageSize, vzActualSize);
    EXPECT_EQ(viewer.ImageCursor, vmDrag);
}

TEST(ImageViewerOptions, StoredValuesOutsideTheirRangeAreBounded) {
    struct TCase {
        const char* Key;
        const char* Stored;
        int Delay, Sequence, Cursor;
    };
    // Each case stores a single key, so the other expected columns show the defaults: delay 8,
    // sequence 0 and cursor 0.
    const TCase cases[] = {
        {"FDelay", "5000", 36, 0, 0},  // above the table: its last entry
        {"FDelay", "-3", 0, 0, 0},
        {"FDelay", "4", 4, 0, 0},
        {"FSequence", "7", 8, 0, 0},   // unknown sequence: forward
        {"FSequence", "2", 8, 2, 0},
        {"ImageCursor", "9", 8, 0, 0}, // unknown mouse mode: drag
    };
    for (const TCase& c : cases) {
        // A new store for each case keeps one case's key from affecting the next.
        TOvelMemIniFile store;
        store.WriteString(kSection, c.Key, c.Stored);
        TOvelImageViewer viewer;
        viewer.LoadSettings(store, kSection);
        EXPECT_EQ(viewer.SlideShow.Delay, c.Delay) << c.Key << "=" << c.Stored;
        EXPECT_EQ(viewer.SlideShow.Sequence, c.Sequence) << c.Key << "=" << c.Stored;
        EXPECT_EQ(viewer.ImageCursor, c.Cursor) << c.Key << "=" << c.Stored;
    }
}

TEST(ImageViewerOptions, EverythingSurvivesTheOptionsFileAndAShorterFilterListLeavesNoKeysBehind) {
    testing::TOptionsTestEnvironment environment;
    TOvelImageViewer written;
    // Every value differs from its default, so a member that was not saved or loaded would show up
    // in the comparison.
    written.Thumbnails = {150, 110, 7, true, DIDate};
    written.SlideShow = {SSRandom, false, 30, false};
    written.ImageSize = vzFitWidth;
    written.ImageCursor = vmSelect;
    // The filters differ in name, size limit (40, 41, 42) and older-than date (4, 5 and 6 March),
    // and only the middle one has the height condition, so mixed-up prefixes would be noticed.
    for (int i = 0; i < 3; ++i) {
        TImageFilter filter(Day(2024, 1, 2));
        filter.Name = "Filter " + std::to_string(i);
        filter.FileSizeSmaller = true;
        filter.FileSizeSmallerValue = 40 + i;
        filter.FileHeightLarger = i == 1;
        filter.ImageOlder = true;
        filter.ImageOlderDate = Day(2023, 3, 4 + i);
        filter.AllImagesTypes = false;
        // The other types stay ticked from the constructor, so exactly one "IT" key of each filter
        // is expected to be 0.
        filter.ImageTypes[15] = false;
        written.ImageFilters.push_back(filter);
    }
    {
        // The block ends this object's life before the next one loads, so the values compared
        // below must have come from the file.
        TOvelOptions options(nullptr, environment.ConfigFolder());
        options.ImageViewer() = written;
        ASSERT_EQ(options.SaveOptions(), kOptionsOk) << options.LastSaveError();
    }
    {
        TOvelOptions options(nullptr, environment.ConfigFolder());
        options.LoadOptions();
        TOvelImageViewer& read = options.ImageViewer();
        EXPECT_EQ(read.Thumbnails, written.Thumbnails);
        EXPECT_EQ(read.SlideShow, written.SlideShow);
        EXPECT_EQ(read.ImageSize, vzFitWidth);
        EXPECT_EQ(read.ImageCursor, vmSelect);
        EXPECT_EQ(read.ImageFilters, written.ImageFilters);
        // The keys as the file holds them.
        TOvelMemIniFile& store = options.Store();
        // Filter 1 was given 40 + 1; the raw key pins the double F spelling that existing files
        // rely on.
        EXPECT_EQ(store.ReadString(kSection, "ImageFilter1FFileSizeSmallerValue", ""), "41");
        EXPECT_EQ(store.ReadString(kSection, "ImageFilter0IT15", ""), "0");
        EXPECT_EQ(store.ReadString(kSection, "FRepeat", ""), "0");
        // Saving one filter over three is what could leave keys of filters 1 and 2 behind.
        read.ImageFilters.resize(1);
        ASSERT_EQ(options.SaveOptions(), kOptionsOk);
    }
    TOvelOptions options(nullptr, environment.ConfigFolder());
    options.LoadOptions();
    ASSERT_EQ(options.ImageViewer().ImageFilters.size(), 1u);
    // The store is asked directly, because the loader stops at the count of 1 and would not reveal
    // leftover keys.
    EXPECT_FALSE(options.Store().ValueExists(kSection, "ImageFilter2Name"));
}

TEST(ImageFilter, EverySwitchedOnConditionMustHold) {
    TPictureFacts picture;
    // Exactly 2 Kb, so limits of 1, 2 and 3 test both sides of the boundary and equality itself.
    picture.StoredSize = 2048;
    picture.Width = 100;
    picture.Height = 50;
    picture.LastModified = Day(2024, 6, 1);
    picture.Type = 15;  // PNG
    struct TCase {
        const char* What;
        // The lambdas capture nothing and so convert to plain function pointers; the comma
        // operator lets each set several members in one statement.
        void (*Set)(TImageFilter&);
        bool Accepted;
    };
    const TCase cases[] = {
        {"no condition", [](TImageFilter&) {}, true},
        {"2 Kb smaller than 3 Kb", [](TImageFilter& f) { f.FileSizeSmaller = true, f.FileSizeSmallerValue = 3; }, true},
        {"2 Kb smaller than 2 Kb", [](TImageFilter& f) { f.FileSizeSmaller = true, f.FileSizeSmallerValue = 2; }, false},
        {"2 Kb larger than 2 Kb", [](TImageFilter& f) { f.FileSizeLarger = true, f.FileSizeLargerValue = 2; }, false},
        {"2 Kb larger than 1 Kb", [](TImageFilter& f) { f.FileSizeLarger = true, f.FileSizeLargerValue = 1; }, true},
        {"width 100 below 100", [](TImageFilter& f) { f.FileWidthSmaller = true, f.FileWidthSmallerValue = 100; }, false},
        {"width 100 below 101", [](TImageFilter& f) { f.FileWidthSmaller = true, f.FileWidthSmallerValue = 101; }, true},
        {"width 100 above 99", [](TImageFilter& f) { f.FileWidthLarger = true, f.FileWidthLargerValue = 99; }, true},
        {"height 50 above 50", [](TImageFilter& f) { f.FileHeightLarger = true, f.FileHeightLargerValue = 50; }, false},
        {"height 50 below 60", [](TImageFilter& f) { f.FileHeightSmaller = true, f.FileHeightSmallerValue = 60; }, true},
        {"newer than May", [](TImageFilter& f) { f.ImageNewer = true, f.ImageNewerDate = Day(2024, 5, 1); }, true},
        {"newer than July", [](TImageFilter& f) { f.ImageNewer = true, f.ImageNewerDate = Day(2024, 7, 1); }, false},
        {"older than July", [](TImageFilter& f) { f.ImageOlder = true, f.ImageOlderDate = Day(2024, 7, 1); }, true},
        {"older than May", [](TImageFilter& f) { f.ImageOlder = true, f.ImageOlderDate = Day(2024, 5, 1); }, false},
        {"selected types, none ticked", [](TImageFilter& f) { f.AllImagesTypes = false, f.ImageTypes.fill(false); }, false},
        {"selected types, PNG ticked",
         [](TImageFilter& f) { f.AllImagesTypes = false, f.ImageTypes.fill(false), f.ImageTypes[15] = true; }, true},
        {"all types, none ticked", [](TImageFilter& f) { f.ImageTypes.fill(false); }, true},
    };
    for (const TCase& c : cases) {
        // Each case starts from a new filter, so only its own condition is on.
        TImageFilter filter;
        c.Set(filter);
        EXPECT_EQ(filter.Accepts(picture), c.Accepted) << c.What;
    }
    // A picture type outside the table passes only the all-types filter.
    TImageFilter selected;
    // All the ticks are still set from the constructor, so the rejection below can only come from
    // the range check on the type number.
    selected.AllImagesTypes = false;
    picture.Type = kImageTypeCount;
    EXPECT_FALSE(selected.Accepts(picture));
}

TEST(ImageFilter, DescriptionNamesEachConditionThatIsOn) {
    TImageFilter filter;
    filter.Name = "Big <png>";
    // With no condition on, just the name and the type line appear, and the angle brackets of the
    // name come out escaped.
    EXPECT_EQ(filter.Description(), "<b>Name: </b>Big &lt;png&gt;<br><b>Image file types: </b>All supported types");
    filter.AllImagesTypes = false;
    filter.FileSizeLarger = true;
    filter.FileSizeLargerValue = 20;
    filter.FileWidthLarger = true;
    filter.FileWidthLargerValue = 640;
    filter.FileHeightSmaller = true;
    filter.FileHeightSmallerValue = 480;
    // The height line has only the smaller-than part, since its other condition is still off.
    EXPECT_EQ(filter.Description(),
              "<b>Name: </b>Big &lt;png&gt;<br><b>Image file types: </b>Selected types"
              "<br><b>File size:</b> Greater than20 Kb"
              "<br><b>File Image size:</b><br>  <b>Width :</b> Greater than 640 px"
              "<br>  <b>Height :</b> Smaller than 480 px");
    // Fixes the regional settings before the date is formatted, so the expected text does not
    // depend on the machine.
    SetRegionalSettings(TRegionalSettings{});
    // Assigning a new filter drops the conditions set above.
    filter = TImageFilter();
    filter.ImageNewer = true;
    // Half a day after midnight is noon, hence 12:00:00 in the expected text.
    filter.ImageNewerDate = Day(2024, 5, 6) + 0.5;
    EXPECT_NE(filter.Description().find("<br><b>Image date:</b> Newer than 2024-05-06 12:00:00"), std::string::npos)
        << filter.Description();
}

TEST(ImageTypes, NamesFollowTheImageKinds) {
    EXPECT_EQ(ImageTypeName(0), "TIFF");
    EXPECT_EQ(ImageTypeName(15), "PNG");
    EXPECT_EQ(ImageTypeName(20), "JPEG");
    // Number 17 lies inside the table but has no name, while 21 is the first number past its end;
    // both give an empty result.
    EXPECT_EQ(ImageTypeName(17), "");
    EXPECT_EQ(ImageTypeName(21), "");
}

}  // namespace
}  // namespace tessarine
