/*
 * Builds the summary of a project file from its file status and the ini text in its "Settings.dat"
 * member, leaving the rest of the project alone. Read goes through fixed stages: file date and
 * size, settings, password check, then the texts and counts. The password check comes before the
 * project's own data is put in the result, so a refused password ends the read there. Everything
 * is gathered in a local reader that replaces *this at the end, and failures leave as
 * EQuickDocError.
 */
#include "document/quick_doc_reader.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include <sys/stat.h>

#include "foundation/format_text.h"
#include "foundation/ini_files.h"
#include "foundation/password_verifier.h"
#include "foundation/regional_settings.h"
#include "foundation/stored_secret.h"
#include "archive/lha_archive.h"
#include "settings/settings_general.h"

namespace tessarine {
namespace {

// Upper limit whatever the file claims. At 14 bytes a line, it takes over a settings entry of
// 65536 * 14 = 917504 bytes or more; below that the size of the entry is the tighter limit.
constexpr int64_t kMaxDescriptionLines = 65536;
constexpr const char* kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

// A stored password that cannot be decoded counts as none.
std::string DecodePassword(const std::string& stored) {
    try {
        return DecodeSecret(stored);
    } catch (const std::exception&) {
        return {};
    }
}

// The count decides which key is read: 0 or no count uses the unnumbered "FBaseUrl", 1 uses
// "FBaseUrl0", and other values give just the number. The two link forms differ in the case of
// their tags, and the tests compare the text exactly.
std::string StartUrlText(const TOvelQuickIni& settings) {
    const int32_t count = settings.ReadInteger("FGeneral", "FBaseUrlCount", 0);
    if (count == 0) return "<LINK>" + settings.ReadString("FGeneral", "FBaseUrl", "") + "</LINK>";
    if (count == 1) return "<Link>" + settings.ReadString("FGeneral", "FBaseUrl0", "http://") + "</link>";
    return "<BR>" + std::to_string(count) + " starting url's selected";
}

// Appends to the lines already there, so the caller adds the description first. A rule value
// outside 0 to 2 adds no line for that rule; missing keys read as 0 and get the line of case 0.
void AddSettingsSummary(const TOvelQuickIni& settings, std::vector<std::string>& lines) {
    lines.push_back("Settings :");
    lines.push_back("Download Depth : " + settings.ReadString("FGeneral", "FLevelLimit", "0"));
    switch (settings.ReadInteger("FServerRules", "FServerRules", 0)) {
        case 0:
            lines.push_back("Loading from any protocol");
            break;
        case 1:
            lines.push_back("Loading only from starting protocol");
            break;
        case 2: {
            std::string line = "Loading only from protocols :";
            if (settings.ReadBool("FServerRules", "FHTTP", false)) line += " HTTP";
            if (settings.ReadBool("FServerRules", "FHTTPS", false)) line += " HTTPS";
            if (settings.ReadBool("FServerRules", "FFTP", false)) line += " FTP";
            lines.push_back(line);
            break;
        }
        default:
            break;
    }
    switch (settings.ReadInteger("FDirectoryRules", "DirectoryRules", 0)) {
        case 0:
            lines.push_back("Loading files only from starting directory and below");
            break;
        case 1:
            lines.push_back("Loading files from all directories");
            break;
        case 2:
            lines.push_back("Loading files using custom keywords configuration");
            break;
        default:
            break;
    }
}

}  // namespace

std::string FormatQuickDocDate(int year, int month, int day, int weekDay, int hour, int minute) {
    const auto regional = CurrentRegionalSettings();
    // Turns 24-hour time into 12-hour time: 0 and 12 both give 12, and 15 gives 3. The AM or PM
    // choice below uses the original hour.
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    // The double modulo keeps the index within the table even for negative input: -1 gives 6,
    // "Saturday". The month works the same way after going from 1-based to 0-based, so month 0
    // gives index 11, "December".
    std::string text = kDayNames[((weekDay % 7) + 7) % 7];
    text += ", ";
    text += kMonthNames[((month - 1) % 12 + 12) % 12];
    text += " " + std::to_string(day) + ", " + std::to_string(year) + ", ";
    // Minutes are written without a leading zero, so 15:07 becomes "3:7".
    text += std::to_string(hour12) + ":" + std::to_string(minute) + " ";
    text += hour < 12 ? regional->TimeAMString : regional->TimePMString;
    return text;
}

void TQuickDocReader::Read(const std::string& fileName, const std::string& password) {
    try {
        // Filled in place of *this, so an exception at a later step leaves the caller's previous
        // results whole.
        TQuickDocReader result;

        struct stat info {};
        if (::stat(fileName.c_str(), &info) != 0) {
            throw std::filesystem::filesystem_error("cannot read the project file", fileName,
                                                    std::error_code(errno, std::generic_category()));
        }
        std::tm local{};
        localtime_r(&info.st_mtime, &local);
        // std::tm counts years from 1900 and months from 0, while FormatQuickDocDate takes the
        // calendar year and months from 1.
        result.FileDate_ = FormatQuickDocDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
                                              local.tm_hour, local.tm_min);
        result.FileSize_ = FormatSize(static_cast<int64_t>(info.st_size));

        TOvelQuickIni settings;
        // Stays 0 when the archive has no settings member, which also forces the description count
        // below to 0.
        size_t settingsSize = 0;
        const TLhaArchive archive(fileName);
        // A missing member is no error: the settings stay empty and the reads below return their
        // defaults.
        if (const std::optional<std::string> bytes = archive.ReadMember("Settings.dat")) {
            settings.LoadFromStream(*bytes);
            settingsSize = bytes->size();
        }

        // The verifier of the password, or in files of older versions the
        // password itself in stored-secret form.
        const std::string verifier = settings.ReadString("FGeneral", kPasswordVerifierKey, "");
        // The older entry is decoded only when there is no well-formed verifier, so a file holding
        // both is checked against the verifier alone.
        const std::string older = IsPasswordVerifier(verifier) ? std::string()
                                                               : DecodePassword(settings.ReadString("FGeneral", "GUI", ""));
        result.HasPassword_ = IsPasswordVerifier(verifier) || !older.empty();
        // An empty password is reported apart from a wrong one, so a caller can tell "ask for it"
        // from "ask again".
        if (result.HasPassword_ && password.empty()) throw EQuickDocError(kPasswordRequired);
        if (result.HasPassword_) {
            // With HasPassword_ set, an empty older password means the verifier was the one found.
            const bool right = older.empty() ? CheckPasswordVerifier(verifier, password) : password == older;
            if (!right) throw EQuickDocError(kInvalidPassword);
            result.Password_ = password;
        }

        result.StartUrl_ = StartUrlText(settings);
        result.ProjectName_ = settings.ReadString("FGeneral", "FProjectName", "");
        // Each line is a key of at least "FDescription0=" in the file, so a
        // count beyond that is a damaged or hostile file, not a longer text.
        const auto descriptionCount = static_cast<int32_t>(std::min<int64_t>(
            settings.ReadInteger("FGeneral", "DescriptionCount", 0),
            std::min<int64_t>(kMaxDescriptionLines, static_cast<int64_t>(settingsSize / 14))));
        // A settings entry of 140 bytes allows at most 140 / 14 = 10 lines, even if the count says
        // 5000. The lower limit is not applied above, so a negative count gets here and is skipped
        // like 0.
        if (descriptionCount > 0) {
            result.Description_.push_back("Description :");
            for (int32_t i = 0; i < descriptionCount; ++i) {
                result.Description_.push_back(settings.ReadString("FGeneral", "FDescription" + std::to_string(i), ""));
            }
            result.Description_.push_back("");
        }
        AddSettingsSummary(settings, result.Description_);

        result.ReadyLinks_ = settings.ReadInteger("FQuickInfo", "FReadyLinks", 0);
        result.QueueLinks_ = settings.ReadInteger("FQuickInfo", "FQueueLinks", 0);
        result.FailedLinks_ = settings.ReadInteger("FQuickInfo", "FFailedLinks", 0);
        result.IgnoredLinks_ = settings.ReadInteger("FQuickInfo", "FIgnoredLinks", 0);
        // Added in 64 bits because the sum of four int32_t values can exceed the range of int32_t,
        // and signed overflow is undefined; the result is narrowed only after the addition.
        result.TotalLinks_ = static_cast<int32_t>(static_cast<int64_t>(result.ReadyLinks_) + result.QueueLinks_ +
                                                  result.FailedLinks_ + result.IgnoredLinks_);
        *this = std::move(result);
    } catch (const EQuickDocError&) {
        // EQuickDocError is a std::exception too, so this handler has to stand before the general
        // one to let the password errors through unchanged.
        throw;
    } catch (const std::exception& e) {
        // Gives file, archive and settings failures the one type callers catch, keeping the text
        // but not the original type.
        throw EQuickDocError(e.what());
    }
}

}  // namespace tessarine
