// All settings objects of one project, as its download engine owns them,
// and their order and section names in a project's settings entry
// ("settings.dat") and in templates.
//
// Owned by the engine; used on the main thread (see each class for the
// members other threads may reach).
#pragma once

#include <cstdint>

#include "foundation/ini_files.h"
#include "settings/settings_filters.h"
#include "settings/settings_general.h"
#include "settings/settings_links.h"
#include "settings/settings_owner.h"
#include "settings/settings_passwords.h"
#include "settings/settings_rules.h"

namespace tessarine {

// The link counts written with the settings for the quick summary of a
// project file; never read back into the settings.
struct TSettingsQuickInfo {
    int32_t ReadyLinks = 0;
    int32_t QueueLinks = 0;
    int32_t FailedLinks = 0;
    int32_t IgnoredLinks = 0;
};

class TProjectSettings {
public:
    // `owner` (may be null) hears of the Build flags and is the filters'
    // back reference; it outlives the settings. The project starts "Untitled".
    explicit TProjectSettings(ISettingsOwner* owner = nullptr);
    TProjectSettings(const TProjectSettings&) = delete;
    TProjectSettings& operator=(const TProjectSettings&) = delete;

    TGeneral& General() { return General_; }
    TSystem& System() { return System_; }
    TOvelPasswords& Passwords() { return Passwords_; }
    TOvelLinkTranslation& LinksTranslation() { return LinksTranslation_; }
    TOvelFileFilters& FilterTextFiles() { return FilterTextFiles_; }
    TOvelFileFilters& FilterImagesFiles() { return FilterImagesFiles_; }
    TOvelFileFilters& FilterVideoFiles() { return FilterVideoFiles_; }
    TOvelFileFilters& FilterAudioFiles() { return FilterAudioFiles_; }
    TOvelFileFilters& FilterArchiveFiles() { return FilterArchiveFiles_; }
    TOvelTagsRecognition& TagsRecognition() { return TagsRecognition_; }
    TOvelDirectoryRules& DirectoryRules() { return DirectoryRules_; }
    TOvelFileRules& FileRules() { return FileRules_; }
    TOvelServerRules& ServerRules() { return ServerRules_; }
    TAutoSave& AutoSave() { return AutoSave_; }

    const TGeneral& General() const { return General_; }
    const TSystem& System() const { return System_; }
    const TOvelPasswords& Passwords() const { return Passwords_; }
    const TOvelLinkTranslation& LinksTranslation() const { return LinksTranslation_; }
    const TOvelFileFilters& FilterTextFiles() const { return FilterTextFiles_; }
    const TOvelFileFilters& FilterImagesFiles() const { return FilterImagesFiles_; }
    const TOvelFileFilters& FilterVideoFiles() const { return FilterVideoFiles_; }
    const TOvelFileFilters& FilterAudioFiles() const { return FilterAudioFiles_; }
    const TOvelFileFilters& FilterArchiveFiles() const { return FilterArchiveFiles_; }
    const TOvelTagsRecognition& TagsRecognition() const { return TagsRecognition_; }
    const TOvelDirectoryRules& DirectoryRules() const { return DirectoryRules_; }
    const TOvelFileRules& FileRules() const { return FileRules_; }
    const TOvelServerRules& ServerRules() const { return ServerRules_; }
    const TAutoSave& AutoSave() const { return AutoSave_; }

    // Writes the sections "FGeneral", "FSystem", "FPasswords" (with its four
    // login sections), "FLinksTranslation", the five filters, "FTagsRecognition",
    // "FDirectoryRules", "FFileRules", "FServerRules", "FAutoSave" and last
    // "FQuickInfo" with the counts. Templates use `templateMode` true.
    // Raises the store's error when it cannot be written.
    void SaveSettings(IOvelCustomIniFile& store, bool templateMode, const TSettingsQuickInfo& quickInfo) const;
    // Reads the same sections in the same order ("FQuickInfo" is not read);
    // every missing key takes its missing-key value.
    void LoadSettings(IOvelCustomIniFile& store, bool templateMode);

    // Assigns every settings object from `source`'s (as a template does:
    // the description and the password stay).
    void Assign(const TProjectSettings& source);
    // Assign, and the description and the password too: a whole copy, for
    // an editor that reads the settings and writes them back.
    void CopyFrom(const TProjectSettings& source);

private:
    TGeneral General_;
    TSystem System_;
    TOvelPasswords Passwords_;
    TOvelLinkTranslation LinksTranslation_;
    TOvelFileFilters FilterTextFiles_;
    TOvelFileFilters FilterImagesFiles_;
    TOvelFileFilters FilterVideoFiles_;
    TOvelFileFilters FilterAudioFiles_;
    TOvelFileFilters FilterArchiveFiles_;
    TOvelTagsRecognition TagsRecognition_;
    TOvelDirectoryRules DirectoryRules_;
    TOvelFileRules FileRules_;
    TOvelServerRules ServerRules_;
    TAutoSave AutoSave_;
};

}  // namespace tessarine
