// The user's regional settings for numbers and dates, and the conversions of
// floats and date-times to and from their text form in those settings (the
// form in which settings files store them).
//
// The settings come from the locale that the environment names for
// LC_NUMERIC and LC_TIME, read with newlocale/nl_langinfo_l: the process's
// own C locale is never changed. Every front end calls LoadRegionalSettings()
// once at start-up; tests call SetRegionalSettings(). Both may be called from
// any thread; the conversions take a snapshot and are safe from any thread.
//
// Formats are strftime-style patterns restricted to %d %m %Y (date) and
// %H %I %M %S %p (time) plus literal text. Loading normalises a locale's
// format: composites (%D %F %T %R %r) are expanded, a two-digit year %y is
// widened to %Y so that dates keep their century, and a format that could not
// be read back without loss falls back to "%Y-%m-%d" or "%H:%M:%S".
//
// Date-times are days since 1899-12-30; the fraction is the time of day (for
// negative values the time is the absolute value of the fraction). Times are
// written to the second, with ".mmm" milliseconds (decimal separator of the
// settings) added when they are not zero, so a value survives a round trip
// to the millisecond.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tessarine {

struct TRegionalSettings {
    std::string DecimalSeparator = ".";
    std::string DateFormat = "%Y-%m-%d";
    std::string TimeFormat = "%H:%M:%S";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
};

// The settings of the locale `localeName` ("" = the one the environment
// names: LC_ALL, then LC_NUMERIC / LC_TIME, then LANG), normalised. A locale
// that cannot be loaded counts as "C".
TRegionalSettings RegionalSettingsOfLocale(const std::string& localeName = "");

// `settings` with its formats expanded, widened or replaced as described above.
TRegionalSettings NormalizeRegionalSettings(TRegionalSettings settings);

// Start-up: the process-wide settings from the environment's locale.
void LoadRegionalSettings();
// The process-wide settings, normalised first.
void SetRegionalSettings(const TRegionalSettings& settings);
// A snapshot of the process-wide settings (defaults until set or loaded).
std::shared_ptr<const TRegionalSettings> CurrentRegionalSettings();

// Calendar parts of a date-time.
struct TDateTimeParts {
    int Year = 1899, Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};
// False for a date outside 0001-01-01 .. 9999-12-31 or an invalid part.
bool EncodeDateTime(const TDateTimeParts& parts, double& value);
// False for a value that is not finite or outside that range.
bool DecodeDateTime(double value, TDateTimeParts& parts);
// The local time now as days since 1899-12-30 (whole seconds).
double NowAsDays();
// Seconds since 1970-01-01 UTC as days since 1899-12-30 (UTC, as the
// network's dates: Last-Modified, download times) and back, rounded to
// whole seconds; a value that is not finite gives 0.
double UnixTimeAsDays(int64_t seconds);
int64_t DaysAsUnixTime(double days);

// Shortest text that reads back as the same double, with the settings'
// decimal separator and no thousands separators.
std::string FloatToText(double value, const TRegionalSettings& settings);
// Accepts optional blanks around, a sign, digits with the settings' decimal
// separator (no other) and an exponent. False when the text is not a number.
bool TextToFloat(std::string_view text, double& value, const TRegionalSettings& settings);

// Empty text for a value that DecodeDateTime refuses.
std::string DateToText(double value, const TRegionalSettings& settings);
std::string TimeToText(double value, const TRegionalSettings& settings);
std::string DateTimeToText(double value, const TRegionalSettings& settings);  // date, blank, time

// False when the text does not match the format or names an invalid date or
// time. A year of one or two digits is taken within 50 years before or after
// the current year. TextToDateTime accepts a date alone (time 00:00:00).
bool TextToDate(std::string_view text, double& value, const TRegionalSettings& settings);
bool TextToTime(std::string_view text, double& value, const TRegionalSettings& settings);
bool TextToDateTime(std::string_view text, double& value, const TRegionalSettings& settings);

}  // namespace tessarine
