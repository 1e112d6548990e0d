// TQuickDocReader: the summary of a project file (date, size, password,
// start URLs, name, description, settings summary, link counts), read
// without opening the project. Used by the welcome page and the password
// gate. One thread at a time; each Read replaces all results.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessarine {

// The error Read raises; its message is the text of the failure, for
// instance "PASSWORD_REQUIRED" or "INVALID_PASSWORD".
class EQuickDocError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TQuickDocReader {
public:
    static constexpr const char* kPasswordRequired = "PASSWORD_REQUIRED";
    static constexpr const char* kInvalidPassword = "INVALID_PASSWORD";

    // Reads the summary of `fileName`. A project with a password needs
    // `password` equal to it. Throws EQuickDocError with the message of any
    // failure; the results are then those of the previous Read.
    void Read(const std::string& fileName, const std::string& password);

    // The file's time, "dddd, mmmmm d, yyyy, h:m ampm" ("Tuesday, March 5, 2024, 3:07 PM"
    // reads "3:7 PM"), and its size as the progress displays show sizes.
    const std::string& FileDate() const { return FileDate_; }
    const std::string& FileSize() const { return FileSize_; }
    // The project's password (only known after it was given) and whether it has one.
    const std::string& Password() const { return Password_; }
    bool HasPassword() const { return HasPassword_; }
    const std::string& StartUrl() const { return StartUrl_; }
    const std::string& ProjectName() const { return ProjectName_; }
    // The description lines, then "Settings :" and the settings summary.
    const std::vector<std::string>& Description() const { return Description_; }
    int32_t ReadyLinks() const { return ReadyLinks_; }
    int32_t QueueLinks() const { return QueueLinks_; }
    int32_t FailedLinks() const { return FailedLinks_; }
    int32_t IgnoredLinks() const { return IgnoredLinks_; }
    int32_t TotalLinks() const { return TotalLinks_; }

private:
    std::string FileDate_;
    std::string FileSize_;
    std::string Password_;
    bool HasPassword_ = false;
    std::string StartUrl_;
    std::string ProjectName_;
    std::vector<std::string> Description_;
    int32_t ReadyLinks_ = 0;
    int32_t QueueLinks_ = 0;
    int32_t FailedLinks_ = 0;
    int32_t IgnoredLinks_ = 0;
    int32_t TotalLinks_ = 0;
};

// "dddd, mmmmm d, yyyy, h:m ampm" of a local time (English day and month
// names, the regional settings' AM and PM texts).
std::string FormatQuickDocDate(int year, int month, int day, int weekDay, int hour, int minute);

}  // namespace tessarine
