/*
 * Checks the number and date conversions, the normalisation of formats and the reading of real
 * locales. The first tests build their settings by hand and run tables of inputs through the
 * conversions in both directions. The locale test uses a fixture that compiles two locales into a
 * temporary folder, points LOCPATH at it and puts the environment and the process-wide settings
 * back afterwards. It is skipped where the locales cannot be built.
 */
#include "foundation/regional_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "foundation/run_program.h"
#include "testsupport/test_util.h"

// glibc's newlocale does not free its copy of LOCPATH; the locale tests below
// need LOCPATH, so LeakSanitizer is told to ignore that one allocation site.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace tessarine {
namespace {

// Goes through NormalizeRegionalSettings, so the tests work with expanded and widened formats, as
// the conversions do after loading. The AM and PM texts keep their defaults.
TRegionalSettings Settings(const char* separator, const char* date, const char* time) {
    TRegionalSettings s;
    s.DecimalSeparator = separator;
    s.DateFormat = date;
    s.TimeFormat = time;
    return NormalizeRegionalSettings(s);
}

TEST(RegionalSettings, FloatTextUsesOnlyTheSettingsSeparator) {
    const TRegionalSettings dot = Settings(".", "%Y-%m-%d", "%H:%M:%S");
    const TRegionalSettings comma = Settings(",", "%d.%m.%Y", "%H:%M:%S");
    struct TCase {
        const TRegionalSettings* Settings;
        const char* Text;
        bool Ok;
        double Value;
    };
    // The same text is tried under both separators to show that the other one is refused and not
    // taken for a thousands mark. The rest cover optional parts, overflow and text left over after
    // the number.
    const TCase cases[] = {
        {&dot, "1.5", true, 1.5},       {&comma, "1,5", true, 1.5},   {&dot, "1,5", false, 0},
        {&comma, "1.5", false, 0},      {&dot, " -2.25e3 ", true, -2250}, {&dot, "+7", true, 7},
        {&dot, ".5", true, 0.5},        {&dot, "5.", true, 5},        {&dot, "1e400", false, 0},
        {&dot, "", false, 0},           {&dot, ".", false, 0},        {&dot, "1.5x", false, 0},
        {&dot, "nan", false, 0},        {&dot, "1 000", false, 0},
    };
    for (const auto& c : cases) {
        double value = -99;
        EXPECT_EQ(TextToFloat(c.Text, value, *c.Settings), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(value, c.Value) << c.Text;
        }
    }
    // Includes values near both ends of the range of a double and one without a finite decimal
    // form. They are compared for equality, not closeness.
    for (double value : {0.1, -1234.5678, 1e-300, 1.7976931348623157e308, 1.0 / 3}) {
        double back = 0;
        const std::string text = FloatToText(value, comma);
        EXPECT_EQ(text.find('.'), std::string::npos) << text;
        ASSERT_TRUE(TextToFloat(text, back, comma)) << text;
        EXPECT_EQ(back, value) << text;  // shortest exact form, no lost digits
    }
}

TEST(RegionalSettings, DateTimesRoundTripToTheMillisecond) {
    // The formats cover a plain one, a widened year with a comma for the milliseconds, a 12-hour
    // clock and literals made of several bytes.
    const TRegionalSettings formats[] = {
        Settings(".", "%Y-%m-%d", "%H:%M:%S"),
        Settings(",", "%d.%m.%y", "%H:%M:%S"),          // two-digit year widened
        Settings(".", "%D", "%r"),                       // US: 12-hour clock
        Settings(".", "%Y\xe5\xb9\xb4%m\xe6\x9c\x88%d\xe6\x97\xa5", "%k:%M:%S"),
    };
    TDateTimeParts parts{2024, 2, 29, 23, 59, 58, 123};
    double leapDay = 0;
    ASSERT_TRUE(EncodeDateTime(parts, leapDay));
    // Takes in day 0, a negative value with a time, the first day of the range, the last
    // millisecond of the range and a time of a single millisecond.
    const double values[] = {0.0, 1.0, 45678.5, leapDay, -1.25, -693593.0, 2958465.0 + 86399999.0 / 86400000,
                             12.0 + 1.0 / 86400000};
    for (const auto& s : formats) {
        for (double value : values) {
            const std::string text = DateTimeToText(value, s);
            double back = -1e9;
            ASSERT_TRUE(TextToDateTime(text, back, s)) << s.DateFormat << " " << text;
            // The tolerance of 1e-9 days is about 0.09 ms, so an error of one millisecond would
            // fail.
            EXPECT_NEAR(back, value, 1e-9) << text;

            const std::string date = DateToText(value, s);
            ASSERT_TRUE(TextToDate(date, back, s)) << date;
            // The date text drops the time, so -1.25 comes back as -1, the whole part and not the
            // next lower day.
            EXPECT_EQ(back, std::trunc(value)) << date;
            const std::string time = TimeToText(value, s);
            ASSERT_TRUE(TextToTime(time, back, s)) << time;
            // The time of a negative value is the absolute fraction: -1.25 is written as 06:00:00
            // and read back as 0.25.
            EXPECT_NEAR(back, std::fabs(value - std::trunc(value)), 1e-9) << time;
        }
    }
    EXPECT_EQ(DateTimeToText(leapDay, formats[1]), "29.02.2024 23:59:58,123");
    // A fraction of 0.75 is 18:00, written as 06 PM.
    EXPECT_EQ(DateTimeToText(45678.75, formats[2]), "01/21/2025 06:00:00 PM");
    EXPECT_EQ(DateToText(std::nan(""), formats[0]), "");
    // 1e7 lies beyond day 2958465, the last one that can be decoded, so the text is empty.
    EXPECT_EQ(DateToText(1e7, formats[0]), "");
}

TEST(RegionalSettings, ParsingRejectsWhatIsNotADateOfTheFormat) {
    const TRegionalSettings german = Settings(",", "%d.%m.%Y", "%H:%M:%S");
    const TRegionalSettings us = Settings(".", "%m/%d/%Y", "%I:%M:%S %p");
    struct TCase {
        const TRegionalSettings* Settings;
        const char* Text;
        bool Ok;
    };
    // A date may stand alone, but a time that has been started must be complete, AM/PM included.
    // In "31.12.10000" the year takes four digits and the remaining "0" fails as a time.
    const TCase cases[] = {
        {&german, "31.12.2024", true},        {&german, " 1.2.2024 ", true},  {&german, "31.02.2024", false},
        {&german, "2024-12-31", false},       {&german, "12/31/2024", false}, {&german, "", false},
        {&german, "31.12.2024 25:00:00", false}, {&german, "31.12.2024 10:00:00 x", false},
        {&german, "31.12.2024 10:00", false}, {&us, "12/31/2024 12:30:00 am", true},
        {&us, "12/31/2024 13:30:00 PM", false}, {&us, "12/31/2024 11:30:00", false},
        {&german, "29.02.2023", false},       {&german, "31.12.10000", false},
    };
    for (const auto& c : cases) {
        double value = 0;
        EXPECT_EQ(TextToDateTime(c.Text, value, *c.Settings), c.Ok) << c.Text;
    }
    double value = 0;
    ASSERT_TRUE(TextToDateTime("12/31/2024 12:30:00 am", value, us));
    // 12:30 AM is half an hour after midnight, or 0.5 / 24 of a day.
    EXPECT_NEAR(value - std::trunc(value), 0.5 / 24, 1e-9);  // 12 AM is 00
    // A two-digit year from elsewhere is read within 50 years of today.
    ASSERT_TRUE(TextToDate("01.01.24", value, german));
    TDateTimeParts parts;
    ASSERT_TRUE(DecodeDateTime(value, parts));
    // Holds while the current year is between 1975 and 2074, the span in which "24" means 2024.
    EXPECT_EQ(parts.Year, 2024);
}

TEST(RegionalSettings, NormalisationWidensExpandsOrFallsBack) {
    struct TCase {
        const char* Date;
        const char* Time;
        const char* WantDate;
        const char* WantTime;
    };
    // The first four rows are kept in expanded form, with flags and modifiers removed. The next
    // three fall back because of an unsupported, missing or misplaced field. In the last one the
    // doubled percent sign must survive.
    const TCase cases[] = {
        {"%m/%d/%y", "%T", "%m/%d/%Y", "%H:%M:%S"},
        {"%D", "%r", "%m/%d/%Y", "%I:%M:%S %p"},
        {"%F", "%-H.%M.%S", "%Y-%m-%d", "%H.%M.%S"},
        {"%Ey-%Om-%e", "%l:%M:%S %P", "%Y-%m-%d", "%I:%M:%S %p"},
        {"%a %d %b %Y", "%H:%M", "%Y-%m-%d", "%H:%M:%S"},     // month names; no seconds
        {"%d.%m.", "%H:%M:%S %Z", "%Y-%m-%d", "%H:%M:%S"},    // no year; time zone
        {"%d/%m/%Y %H", "%d %H:%M:%S", "%Y-%m-%d", "%H:%M:%S"},  // mixed fields
        {"100%% %d.%m.%Y", "%H:%M:%S", "100%% %d.%m.%Y", "%H:%M:%S"},
    };
    for (const auto& c : cases) {
        const TRegionalSettings s = Settings(".", c.Date, c.Time);
        EXPECT_EQ(s.DateFormat, c.WantDate) << c.Date;
        EXPECT_EQ(s.TimeFormat, c.WantTime) << c.Time;
    }
    // Without AM and PM texts a 12-hour time could not be read back, so the 24-hour format takes
    // its place.
    TRegionalSettings noAmPm;
    noAmPm.TimeFormat = "%I:%M:%S %p";
    noAmPm.TimeAMString = noAmPm.TimePMString = "";
    EXPECT_EQ(NormalizeRegionalSettings(noAmPm).TimeFormat, "%H:%M:%S");
}

// Compiles real locales with localedef into a private folder (LOCPATH), so
// the test does not depend on the locales the machine has installed.
class RegionalSettingsLocaleTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, since compiling locales needs an external program. Compiled_
    // ends up true only if both locales were built, as the loop stops at the first failure.
    static void SetUpTestSuite() {
        Dir_ = new testing::TTempDir();
        for (const char* name : {"de_DE", "en_US"}) {
            try {
                const std::string out = (Dir_->Path() / (std::string(name) + ".UTF-8")).string();
                // An exit status of 1 means localedef gave warnings but still wrote its output, so
                // the existence of the output is checked as well.
                Compiled_ = RunAndWait("localedef", {"-i", name, "-f", "UTF-8", out}) <= 1 &&
                            std::filesystem::exists(out);
            } catch (const std::exception&) {
                // If the program cannot be run, the tests are skipped instead of failing.
                Compiled_ = false;
            }
            if (!Compiled_) return;
        }
    }
    static void TearDownTestSuite() {
        delete Dir_;
        Dir_ = nullptr;
    }
    void SetUp() override {
        if (!Compiled_) GTEST_SKIP() << "localedef cannot build de_DE and en_US here";
        // Must be set before the test body opens a locale, because newlocale looks up its files
        // through LOCPATH.
        setenv("LOCPATH", Dir_->Path().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("LOCPATH");
        unsetenv("LC_ALL");
        // The settings are shared by the whole process, so the German ones loaded by the test
        // would otherwise carry over into later tests.
        SetRegionalSettings(TRegionalSettings());
    }

    // Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite.
    static testing::TTempDir* Dir_;
    static bool Compiled_;
};
testing::TTempDir* RegionalSettingsLocaleTest::Dir_ = nullptr;
bool RegionalSettingsLocaleTest::Compiled_ = false;

TEST_F(RegionalSettingsLocaleTest, ReadsTheLocaleWithoutChangingTheProcess) {
    const TRegionalSettings german = RegionalSettingsOfLocale("de_DE.UTF-8");
    EXPECT_EQ(german.DecimalSeparator, ",");
    EXPECT_EQ(german.DateFormat, "%d.%m.%Y");
    EXPECT_EQ(german.TimeFormat, "%H:%M:%S");

    const TRegionalSettings us = RegionalSettingsOfLocale("en_US.UTF-8");
    EXPECT_EQ(us.DecimalSeparator, ".");
    EXPECT_EQ(us.DateFormat, "%m/%d/%Y");  // the locale's %y widened
    // The locale's own 12-hour format has been expanded into its fields.
    EXPECT_EQ(us.TimeFormat, "%I:%M:%S %p");
    EXPECT_EQ(us.TimePMString, "PM");

    // The name matches no locale, so both categories fall back to "C". Its date format is month
    // first, unlike the default in TRegionalSettings, which shows that the locale was really read.
    const TRegionalSettings missing = RegionalSettingsOfLocale("xx_NOWHERE.UTF-8");
    EXPECT_EQ(missing.DecimalSeparator, ".");
    EXPECT_EQ(missing.DateFormat, "%m/%d/%Y");  // as "C"

    // LoadRegionalSettings passes an empty name, which makes newlocale consult the environment,
    // where LC_ALL takes precedence.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    LoadRegionalSettings();
    EXPECT_EQ(CurrentRegionalSettings()->DecimalSeparator, ",");
    char text[16];
    // snprintf follows the process's C locale, so a comma here would mean that loading had changed
    // it.
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5");  // the C library's own locale is untouched
}

}  // namespace
}  // namespace tessarine
