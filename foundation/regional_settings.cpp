/*
 * Converts floats and date-times to and from text under a set of regional settings, and holds the
 * process-wide copy of those settings. Formats are split into tokens, which serve three purposes:
 * normalising a format, writing a value and scanning text. Normalisation accepts a format only if
 * it can be read back, so the later conversions can work from a short list of fields. Date values
 * pass through TDateTimeParts, with day arithmetic between the parts and the stored double. The
 * shared settings are an immutable object behind a mutex; replacing them swaps the pointer and
 * leaves earlier snapshots intact.
 */
#include "foundation/regional_settings.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <vector>

#include <langinfo.h>
#include <locale.h>

#include "foundation/ascii_text.h"

namespace tessarine {
namespace {

constexpr int64_t kMsPerDay = 86400000;
const char* const kFallbackDateFormat = "%Y-%m-%d";
const char* const kFallbackTimeFormat = "%H:%M:%S";
const char* const kDefaultAmPmFormat = "%I:%M:%S %p";

// ---- process-wide settings ----

std::mutex& SettingsMutex() {
    // A function-local static is built on first use, so other static initialisers may already call
    // in here.
    static std::mutex mutex;
    return mutex;
}

// Returns the slot itself by reference, so callers must hold SettingsMutex() while they read or
// assign it.
std::shared_ptr<const TRegionalSettings>& SettingsSlot() {
    static std::shared_ptr<const TRegionalSettings> slot = std::make_shared<const TRegionalSettings>();
    return slot;
}

// ---- formats ----

// One piece of a format: literal text, or a field letter (d m Y H I M S p).
struct TFormatToken {
    // 0 marks a literal token; Literal is empty for the field tokens that Tokenize makes.
    char Field = 0;
    std::string Literal;
};

// Splits a strftime-style format into literals and the supported fields,
// expanding composites; false for anything else (month names, weekdays...).
bool Tokenize(std::string_view format, std::string_view ampmFormat, std::vector<TFormatToken>& tokens,
              int depth = 0) {
    // Guards against a 12-hour format that contains %r itself. Two levels are enough for %r
    // expanding to a format that uses %T: the format is depth 0, the expansion of %r depth 1 and
    // that of %T depth 2.
    if (depth > 2) return false;
    // Appends to the previous token if that is a literal, so neighbouring literal text stays one
    // token, even across the edge of an expanded composite.
    auto literal = [&](std::string_view text) {
        if (tokens.empty() || tokens.back().Field != 0) tokens.push_back({});
        tokens.back().Literal += text;
    };
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            literal(format.substr(i, 1));
            continue;
        }
        // Steps over the '%' and then over flags and the E and O modifiers, so %-d, %Ey and %Om
        // count as %d, %y and %m. A '%' with nothing after it makes the format invalid.
        ++i;
        while (i < format.size() && std::string_view("-_0^#EO").find(format[i]) != std::string_view::npos) ++i;
        if (i >= format.size()) return false;
        std::string_view expansion;
        char field = 0;
        switch (format[i]) {
            case 'd': case 'e': field = 'd'; break;
            case 'm': field = 'm'; break;
            // Widening happens here: a two-digit year field becomes the same token as a four-digit
            // one, and Untokenize writes it back as %Y.
            case 'Y': case 'y': field = 'Y'; break;
            case 'H': case 'k': field = 'H'; break;
            case 'I': case 'l': field = 'I'; break;
            case 'M': field = 'M'; break;
            case 'S': field = 'S'; break;
            case 'p': case 'P': field = 'p'; break;
            // This continue belongs to the for loop, not the switch, and skips the field handling
            // below.
            case '%': literal("%"); continue;
            case 'D': expansion = "%m/%d/%y"; break;
            case 'F': expansion = "%Y-%m-%d"; break;
            case 'T': expansion = "%H:%M:%S"; break;
            case 'R': expansion = "%H:%M"; break;
            case 'r': expansion = ampmFormat.empty() ? kDefaultAmPmFormat : ampmFormat; break;
            default: return false;
        }
        if (field != 0) {
            tokens.push_back({field, {}});
        } else if (!Tokenize(expansion, ampmFormat, tokens, depth + 1)) {
            return false;
        }
    }
    return true;
}

std::string Untokenize(const std::vector<TFormatToken>& tokens) {
    std::string out;
    for (const auto& token : tokens) {
        if (token.Field == 0) {
            // A literal percent sign was stored as a single character and must be doubled again,
            // or the next Tokenize would take it for the start of a field.
            for (char c : token.Literal) {
                if (c == '%') out += '%';
                out += c;
            }
        } else {
            out += '%';
            out += token.Field;
        }
    }
    return out;
}

// Counting field 0 gives the number of literal tokens, which NormalizeDateFormat uses.
int CountField(const std::vector<TFormatToken>& tokens, char field) {
    int count = 0;
    for (const auto& token : tokens) count += token.Field == field ? 1 : 0;
    return count;
}

bool HasLineBreak(const std::vector<TFormatToken>& tokens) {
    for (const auto& token : tokens) {
        if (token.Literal.find_first_of("\r\n") != std::string::npos) return true;
    }
    return false;
}

// Keeps a format only if it has day, month and year exactly once and no other field. The result is
// already expanded, so normalising it again changes nothing.
std::string NormalizeDateFormat(const std::string& format) {
    std::vector<TFormatToken> tokens;
    if (!Tokenize(format, {}, tokens) || HasLineBreak(tokens)) return kFallbackDateFormat;
    const bool exact = CountField(tokens, 'd') == 1 && CountField(tokens, 'm') == 1 && CountField(tokens, 'Y') == 1;
    // Three fields plus the literals must account for the whole list. "%d/%m/%Y %H" has seven
    // tokens, three of them literals, and 7 is not 3 + 3, so the stray hour is caught.
    if (!exact || tokens.size() != 3 + static_cast<size_t>(CountField(tokens, 0))) return kFallbackDateFormat;
    return Untokenize(tokens);
}

std::string NormalizeTimeFormat(const std::string& format, std::string_view ampmFormat, bool haveAmPm) {
    std::vector<TFormatToken> tokens;
    if (!Tokenize(format, ampmFormat, tokens) || HasLineBreak(tokens)) return kFallbackTimeFormat;
    const int h = CountField(tokens, 'H'), i = CountField(tokens, 'I'), p = CountField(tokens, 'p');
    // A 24-hour field may stand with or without an AM/PM field. A 12-hour field needs one, and
    // also two texts that tell the halves of the day apart, since 06:00 alone could be morning or
    // evening.
    const bool hours = (h == 1 && i == 0 && p <= 1) || (h == 0 && i == 1 && p == 1 && haveAmPm);
    const bool exact = CountField(tokens, 'M') == 1 && CountField(tokens, 'S') == 1 && hours &&
                       CountField(tokens, 'd') + CountField(tokens, 'm') + CountField(tokens, 'Y') == 0;
    return exact ? Untokenize(tokens) : kFallbackTimeFormat;
}

// ---- calendar ----

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Counts years from March, so that the leap day falls at the end of a year and the month
    // lengths follow one formula. For 1970-01-01 this gives year 1969, era 4, year of era 369 and
    // day of year 306; 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2 ? 1 : 0;
    // Division truncates towards zero, so negative years are shifted first to round down. An era
    // is 400 years, or 146097 days.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years. Day 0 becomes 719468, era 4 and
// day of era 135080, which leads to year of era 369, day of year 306 and so 1970-01-01.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days gathered so far, so that dividing by 365 gives the right year even
    // on the last day of a leap year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// Day zero of the stored values, counted from 1970-01-01: -25569. UnixTimeAsDays and
// DaysAsUnixTime use the same distance as a literal.
const int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

// The month must be 1 to 12, as it indexes the table; EncodeDateTime checks that before it calls
// here.
int DaysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

int CurrentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    return parts.tm_year + 1900;
}

// ---- formatting and parsing with a format ----

void AppendNumber(std::string& out, int value, int width) {
    // The width is a minimum: 7 with width 2 gives "07", while a longer number is written whole.
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
    out += digits;
}

std::string FormatWith(const std::string& format, const TDateTimeParts& parts, const TRegionalSettings& settings) {
    std::vector<TFormatToken> tokens;
    if (!Tokenize(format, {}, tokens)) return {};
    std::string out;
    for (const auto& token : tokens) {
        switch (token.Field) {
            case 0: out += token.Literal; break;
            case 'd': AppendNumber(out, parts.Day, 2); break;
            case 'm': AppendNumber(out, parts.Month, 2); break;
            case 'Y': AppendNumber(out, parts.Year, 4); break;
            case 'H': AppendNumber(out, parts.Hour, 2); break;
            // Hours 0 and 12 are both written as 12, and 13 as 01; the AM/PM field carries the
            // difference.
            case 'I': AppendNumber(out, parts.Hour % 12 == 0 ? 12 : parts.Hour % 12, 2); break;
            case 'M': AppendNumber(out, parts.Minute, 2); break;
            case 'S':
                AppendNumber(out, parts.Second, 2);
                // Milliseconds follow the seconds directly, ahead of a later AM/PM field, as in
                // "06:00:00.250 PM". ScanWith looks for them at the same place.
                if (parts.Millisecond != 0) {
                    out += settings.DecimalSeparator;
                    AppendNumber(out, parts.Millisecond, 3);
                }
                break;
            case 'p': out += parts.Hour < 12 ? settings.TimeAMString : settings.TimePMString; break;
        }
    }
    return out;
}

// A cursor over text that it does not own, so the text must outlive it. A failed match leaves the
// position where it was, which lets ScanWith try one word after another.
class TScanner {
public:
    explicit TScanner(std::string_view text) : Text_(text) {}

    void SkipBlanks() {
        while (Pos_ < Text_.size() && IsBlankOrControl(Text_[Pos_])) ++Pos_;
    }
    bool AtEnd() const { return Pos_ >= Text_.size(); }

    // 1 to maxDigits decimal digits; `digits` receives how many were read.
    bool Number(int maxDigits, int& value, int& digits) {
        value = 0;
        digits = 0;
        while (digits < maxDigits && Pos_ < Text_.size() && Text_[Pos_] >= '0' && Text_[Pos_] <= '9') {
            value = value * 10 + (Text_[Pos_++] - '0');
            ++digits;
        }
        return digits > 0;
    }

    bool Accept(std::string_view word, bool noCase) {
        // An empty word counts as no match. Otherwise an empty AM text would match everywhere.
        if (word.empty() || Text_.size() - Pos_ < word.size()) return false;
        const std::string_view here = Text_.substr(Pos_, word.size());
        if (noCase ? !SameTextNoCase(here, word) : here != word) return false;
        Pos_ += word.size();
        return true;
    }

    // Looks ahead without moving, so a separator that no digit follows is left for the next
    // literal of the format.
    bool NextIsDigitAfter(std::string_view prefix) const {
        const size_t at = Pos_ + prefix.size();
        return !prefix.empty() && at < Text_.size() && Text_.substr(Pos_, prefix.size()) == prefix &&
               Text_[at] >= '0' && Text_[at] <= '9';
    }

private:
    std::string_view Text_;
    size_t Pos_ = 0;
};

// Reads the fields of `format` from the scanner into `parts`.
bool ScanWith(TScanner& scanner, const std::string& format, const TRegionalSettings& settings,
              TDateTimeParts& parts) {
    std::vector<TFormatToken> tokens;
    if (!Tokenize(format, {}, tokens)) return false;
    // Kept until the loop ends, because a format may put the AM/PM field before the hour.
    int pm = -1;  // -1 no AM/PM field, 0 AM, 1 PM
    bool twelveHour = false;
    int digits = 0;
    for (const auto& token : tokens) {
        if (token.Field == 0) {
            for (char c : token.Literal) {
                // A blank in the format matches a run of blanks of whatever length, including
                // none.
                if (IsBlankOrControl(c)) {
                    scanner.SkipBlanks();
                } else if (!scanner.Accept(std::string_view(&c, 1), false)) {
                    return false;
                }
            }
            continue;
        }
        scanner.SkipBlanks();
        bool ok = true;
        switch (token.Field) {
            case 'd': ok = scanner.Number(2, parts.Day, digits); break;
            case 'm': ok = scanner.Number(2, parts.Month, digits); break;
            case 'Y':
                ok = scanner.Number(4, parts.Year, digits);
                // Digits are counted, not the value, so "0024" stays the year 24. If the current
                // year is 2025, the pivot is 1975: "80" gives 1980, while "24" first gives 1924,
                // which is below the pivot, and becomes 2024.
                if (ok && digits <= 2) {
                    // Within 50 years of the current year, as two-digit years were always read.
                    const int pivot = CurrentYear() - 50;
                    parts.Year += pivot / 100 * 100;
                    if (parts.Year < pivot) parts.Year += 100;
                }
                break;
            case 'H': ok = scanner.Number(2, parts.Hour, digits); break;
            case 'I': ok = scanner.Number(2, parts.Hour, digits); twelveHour = true; break;
            case 'M': ok = scanner.Number(2, parts.Minute, digits); break;
            case 'S':
                ok = scanner.Number(2, parts.Second, digits);
                if (ok && scanner.NextIsDigitAfter(settings.DecimalSeparator)) {
                    scanner.Accept(settings.DecimalSeparator, false);
                    int fraction = 0;
                    scanner.Number(3, fraction, digits);
                    // Scales by the number of digits read: ".5" is 500 ms, ".05" is 50 ms and
                    // ".123" is 123 ms. A fourth digit stays unread and fails the match later.
                    parts.Millisecond = fraction * (digits == 1 ? 100 : digits == 2 ? 10 : 1);
                }
                break;
            case 'p':
                if (scanner.Accept(settings.TimeAMString, true)) {
                    pm = 0;
                } else if (scanner.Accept(settings.TimePMString, true)) {
                    pm = 1;
                } else {
                    ok = false;
                }
                break;
        }
        if (!ok) return false;
    }
    // The modulo turns 12 AM into hour 0 and keeps 12 PM at 12. With a 24-hour field the AM/PM
    // text must be present, but its value is not used.
    if (twelveHour) {
        if (parts.Hour < 1 || parts.Hour > 12 || pm < 0) return false;
        parts.Hour = parts.Hour % 12 + (pm == 1 ? 12 : 0);
    }
    return true;
}

bool ValidTime(const TDateTimeParts& p) {
    return p.Hour >= 0 && p.Hour < 24 && p.Minute >= 0 && p.Minute < 60 && p.Second >= 0 && p.Second < 60 &&
           p.Millisecond >= 0 && p.Millisecond < 1000;
}

double TimeFraction(const TDateTimeParts& p) {
    // The largest valid sum is 86399999, so it fits an int and the fraction stays below 1.
    const int64_t ms = ((p.Hour * 60 + p.Minute) * 60 + p.Second) * 1000 + p.Millisecond;
    return static_cast<double>(ms) / kMsPerDay;
}

}  // namespace

// ---- settings ----

TRegionalSettings NormalizeRegionalSettings(TRegionalSettings settings) {
    // A separator containing a digit, sign, exponent letter, blank or line break would make the
    // text of a number ambiguous, so it is replaced by a dot.
    if (settings.DecimalSeparator.empty() || settings.DecimalSeparator.find_first_of("0123456789+-eE \r\n") !=
                                                 std::string::npos) {
        settings.DecimalSeparator.assign(1, '.');
    }
    // The two texts must differ beyond letter case, because ScanWith compares them without regard
    // to case.
    const bool haveAmPm = !settings.TimeAMString.empty() && !settings.TimePMString.empty() &&
                          !SameTextNoCase(settings.TimeAMString, settings.TimePMString);
    settings.DateFormat = NormalizeDateFormat(settings.DateFormat);
    settings.TimeFormat = NormalizeTimeFormat(settings.TimeFormat, kDefaultAmPmFormat, haveAmPm);
    return settings;
}

TRegionalSettings RegionalSettingsOfLocale(const std::string& localeName) {
    TRegionalSettings settings;
    // Numbers and times are opened separately, so a failure in one category falls back to "C"
    // without affecting the other.
    auto open = [&](int mask) {
        locale_t locale = newlocale(mask, localeName.c_str(), static_cast<locale_t>(nullptr));
        return locale != static_cast<locale_t>(nullptr) ? locale : newlocale(mask, "C", static_cast<locale_t>(nullptr));
    };
    if (locale_t numeric = open(LC_NUMERIC_MASK); numeric != static_cast<locale_t>(nullptr)) {
        // The returned text belongs to the locale object, so it is copied into the settings before
        // freelocale.
        settings.DecimalSeparator = nl_langinfo_l(RADIXCHAR, numeric);
        freelocale(numeric);
    }
    std::string ampmFormat;
    if (locale_t time = open(LC_TIME_MASK); time != static_cast<locale_t>(nullptr)) {
        settings.DateFormat = nl_langinfo_l(D_FMT, time);
        settings.TimeFormat = nl_langinfo_l(T_FMT, time);
        ampmFormat = nl_langinfo_l(T_FMT_AMPM, time);
        settings.TimeAMString = nl_langinfo_l(AM_STR, time);
        settings.TimePMString = nl_langinfo_l(PM_STR, time);
        freelocale(time);
    }
    // %r stands for the locale's own 12-hour format; expand it before the
    // generic normalisation, which only knows the C one.
    const bool haveAmPm = !settings.TimeAMString.empty() && !settings.TimePMString.empty();
    settings.TimeFormat = NormalizeTimeFormat(settings.TimeFormat, ampmFormat, haveAmPm);
    // The second pass handles the separator and the date format and applies the stricter AM/PM
    // check; a time format that is already expanded passes through it unchanged.
    return NormalizeRegionalSettings(std::move(settings));
}

void LoadRegionalSettings() { SetRegionalSettings(RegionalSettingsOfLocale("")); }

void SetRegionalSettings(const TRegionalSettings& settings) {
    // Normalising and allocating happen before the lock is taken, which is then held just for the
    // swap.
    auto normalized = std::make_shared<const TRegionalSettings>(NormalizeRegionalSettings(settings));
    std::lock_guard lock(SettingsMutex());
    SettingsSlot() = std::move(normalized);
}

std::shared_ptr<const TRegionalSettings> CurrentRegionalSettings() {
    std::lock_guard lock(SettingsMutex());
    // Copies the pointer under the lock. The caller's snapshot stays alive and unchanged when
    // other settings are installed later.
    return SettingsSlot();
}

// ---- calendar ----

bool EncodeDateTime(const TDateTimeParts& parts, double& value) {
    // The month is checked before DaysInMonth uses it. On failure `value` is left untouched.
    if (parts.Year < 1 || parts.Year > 9999 || parts.Month < 1 || parts.Month > 12 || parts.Day < 1 ||
        parts.Day > DaysInMonth(parts.Year, parts.Month) || !ValidTime(parts)) {
        return false;
    }
    const auto date = static_cast<double>(DaysFromCivil(parts.Year, parts.Month, parts.Day) - kEpochDays);
    const double time = TimeFraction(parts);
    // Before day 0 the time is subtracted, so that the whole part remains the day: 1899-12-29
    // 06:00 is day -1 and is stored as -1.25.
    value = date >= 0 ? date + time : date - time;
    return true;
}

bool DecodeDateTime(double value, TDateTimeParts& parts) {
    // 0001-01-01 is day -693593, 9999-12-31 day 2958465.
    if (!std::isfinite(value) || value <= -693594.0 || value >= 2958466.0) return false;
    auto day = static_cast<int64_t>(std::trunc(value));
    int64_t ms = std::llround(std::fabs(value - static_cast<double>(day)) * kMsPerDay);
    // Rounding to milliseconds can reach a full day: 1.9999999999 gives 86400000 ms and becomes
    // day 2 at 00:00, where the hour would otherwise be 24.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        day += value >= 0 ? 1 : -1;
    }
    // Checked again because the carry above can step past the last day.
    if (day < -693593 || day > 2958465) return false;
    CivilFromDays(day + kEpochDays, parts.Year, parts.Month, parts.Day);
    parts.Millisecond = static_cast<int>(ms % 1000);
    parts.Second = static_cast<int>(ms / 1000 % 60);
    parts.Minute = static_cast<int>(ms / 60000 % 60);
    parts.Hour = static_cast<int>(ms / 3600000);
    return true;
}

// ---- floats ----

std::string FloatToText(double value, const TRegionalSettings& settings) {
    char buffer[64];
    // to_chars ignores the C locale and writes the shortest text that reads back exactly, which is
    // well within 64 characters. The dot it writes is then replaced by the separator of the
    // settings.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (const size_t dot = text.find('.'); dot != std::string::npos) {
        text.replace(dot, 1, settings.DecimalSeparator);
    }
    return text;
}

bool TextToFloat(std::string_view text, double& value, const TRegionalSettings& settings) {
    text = TrimBlanks(text);
    // The number is rebuilt here in the form from_chars expects, with a dot for the separator. A
    // leading '+' is dropped, as from_chars does not accept one.
    std::string plain;
    size_t i = 0;
    auto digits = [&] {
        const size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') plain += text[i++];
        return i - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') plain += '-';
        ++i;
    }
    size_t mantissa = digits();
    const std::string& separator = settings.DecimalSeparator;
    if (!separator.empty() && text.substr(i, separator.size()) == separator) {
        i += separator.size();
        plain += '.';
        mantissa += digits();
    }
    // Digits on either side of the separator are enough, so ".5" and "5." pass while a lone "."
    // does not.
    if (mantissa == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
        if (digits() == 0) return false;
    }
    // Whatever the grammar did not consume makes the text invalid, such as the ",5" of "1,5" when
    // the separator is a dot.
    if (i != text.size()) return false;
    double parsed = 0;
    const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
    // Catches numbers beyond the range of a double, such as "1e400".
    if (result.ec != std::errc() || result.ptr != plain.data() + plain.size()) return false;
    value = parsed;
    return true;
}

// ---- dates ----

std::string DateToText(double value, const TRegionalSettings& settings) {
    TDateTimeParts parts;
    return DecodeDateTime(value, parts) ? FormatWith(settings.DateFormat, parts, settings) : std::string();
}

std::string TimeToText(double value, const TRegionalSettings& settings) {
    TDateTimeParts parts;
    return DecodeDateTime(value, parts) ? FormatWith(settings.TimeFormat, parts, settings) : std::string();
}

std::string DateTimeToText(double value, const TRegionalSettings& settings) {
    TDateTimeParts parts;
    if (!DecodeDateTime(value, parts)) return {};
    return FormatWith(settings.DateFormat, parts, settings) + " " + FormatWith(settings.TimeFormat, parts, settings);
}

bool TextToDate(std::string_view text, double& value, const TRegionalSettings& settings) {
    TScanner scanner(TrimBlanks(text));
    TDateTimeParts parts;
    if (!ScanWith(scanner, settings.DateFormat, settings, parts)) return false;
    scanner.SkipBlanks();
    // EncodeDateTime rejects dates the calendar lacks, such as 31 February. The time fields keep
    // their zero defaults, so the result is a whole day.
    return scanner.AtEnd() && EncodeDateTime(parts, value);
}

bool TextToTime(std::string_view text, double& value, const TRegionalSettings& settings) {
    TScanner scanner(TrimBlanks(text));
    TDateTimeParts parts;
    if (!ScanWith(scanner, settings.TimeFormat, settings, parts)) return false;
    scanner.SkipBlanks();
    // ScanWith limits the number of digits but not the values, so "25:00:00" gets this far and is
    // refused here.
    if (!scanner.AtEnd() || !ValidTime(parts)) return false;
    value = TimeFraction(parts);
    return true;
}

bool TextToDateTime(std::string_view text, double& value, const TRegionalSettings& settings) {
    TScanner scanner(TrimBlanks(text));
    TDateTimeParts parts;
    if (!ScanWith(scanner, settings.DateFormat, settings, parts)) return false;
    scanner.SkipBlanks();
    // Both scans fill the same parts. With a date alone the time stays 00:00:00; once more text
    // follows, the full time format is required.
    if (!scanner.AtEnd()) {
        if (!ScanWith(scanner, settings.TimeFormat, settings, parts)) return false;
        scanner.SkipBlanks();
        if (!scanner.AtEnd()) return false;
    }
    return EncodeDateTime(parts, value);
}

// 25569 is the number of days from 1899-12-30 to 1970-01-01, so 86400 seconds give 25570.
double UnixTimeAsDays(int64_t seconds) { return static_cast<double>(seconds) / 86400.0 + 25569.0; }

int64_t DaysAsUnixTime(double days) {
    const double seconds = std::round((days - 25569.0) * 86400.0);
    // Converting a double outside the int64_t range is undefined, so huge values also give 0.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) return 0;
    return static_cast<int64_t>(seconds);
}

double NowAsDays() {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&seconds, &local);
    TDateTimeParts parts;
    // tm_year counts from 1900 and tm_mon from 0.
    parts.Year = local.tm_year + 1900;
    parts.Month = local.tm_mon + 1;
    parts.Day = local.tm_mday;
    parts.Hour = local.tm_hour;
    parts.Minute = local.tm_min;
    parts.Second = local.tm_sec;
    double value = 0;
    EncodeDateTime(parts, value);
    return value;
}

}  // namespace tessarine
