/*
 * Gathers a project's settings groups and passes each operation on to them one by one. Saving and
 * loading give every group the same name, which ties what one writes to what the other reads. A
 * new group therefore has to be added to SaveSettings, LoadSettings and Assign alike, or it will
 * be missing from the file or from copies. The class adds little itself: a default project name,
 * the link counts written on saving, and two fields that only CopyFrom handles by name.
 */
#include "settings/project_settings.h"

namespace tessarine {

// Only the system group and the five file filters are given the owner; the other groups are built
// without it.
TProjectSettings::TProjectSettings(ISettingsOwner* owner)
    : System_(owner),
      FilterTextFiles_(owner),
      FilterImagesFiles_(owner),
      FilterVideoFiles_(owner),
      FilterAudioFiles_(owner),
      FilterArchiveFiles_(owner) {
    General_.SetProjectName("Untitled");
}

void TProjectSettings::SaveSettings(IOvelCustomIniFile& store, bool templateMode,
                                    const TSettingsQuickInfo& quickInfo) const {
    // The quoted names are keys in the stored file. Each must stay letter for letter the same as
    // in LoadSettings, and changing one in both places would leave the group in existing files
    // unread.
    General_.SaveSettings(store, "FGeneral", templateMode);
    System_.SaveSettings(store, "FSystem", templateMode);
    Passwords_.SaveSettings(store, "FPasswords", templateMode);
    LinksTranslation_.SaveSettings(store, "FLinksTranslation", templateMode);
    FilterTextFiles_.SaveSettings(store, "FFilterTextFiles", templateMode);
    FilterImagesFiles_.SaveSettings(store, "FFilterImagesFiles", templateMode);
    FilterVideoFiles_.SaveSettings(store, "FFilterVideoFiles", templateMode);
    FilterAudioFiles_.SaveSettings(store, "FFilterAudioFiles", templateMode);
    FilterArchiveFiles_.SaveSettings(store, "FFilterArchiveFiles", templateMode);
    TagsRecognition_.SaveSettings(store, "FTagsRecognition", templateMode);
    DirectoryRules_.SaveSettings(store, "FDirectoryRules", templateMode);
    FileRules_.SaveSettings(store, "FFileRules", templateMode);
    ServerRules_.SaveSettings(store, "FServerRules", templateMode);
    AutoSave_.SaveSettings(store, "FAutoSave", templateMode);
    // The counts come from the caller and are not settings of this object. They are written
    // whatever templateMode is, and LoadSettings does not read them back.
    store.WriteInteger("FQuickInfo", "FReadyLinks", quickInfo.ReadyLinks);
    store.WriteInteger("FQuickInfo", "FQueueLinks", quickInfo.QueueLinks);
    store.WriteInteger("FQuickInfo", "FFailedLinks", quickInfo.FailedLinks);
    store.WriteInteger("FQuickInfo", "FIgnoredLinks", quickInfo.IgnoredLinks);
}

// Groups are overwritten in place, one after another, so an exception part way would leave the
// earlier groups loaded and the later ones with their old values.
void TProjectSettings::LoadSettings(IOvelCustomIniFile& store, bool templateMode) {
    General_.LoadSettings(store, "FGeneral", templateMode);
    System_.LoadSettings(store, "FSystem", templateMode);
    Passwords_.LoadSettings(store, "FPasswords", templateMode);
    LinksTranslation_.LoadSettings(store, "FLinksTranslation", templateMode);
    FilterTextFiles_.LoadSettings(store, "FFilterTextFiles", templateMode);
    FilterImagesFiles_.LoadSettings(store, "FFilterImagesFiles", templateMode);
    FilterVideoFiles_.LoadSettings(store, "FFilterVideoFiles", templateMode);
    FilterAudioFiles_.LoadSettings(store, "FFilterAudioFiles", templateMode);
    FilterArchiveFiles_.LoadSettings(store, "FFilterArchiveFiles", templateMode);
    TagsRecognition_.LoadSettings(store, "FTagsRecognition", templateMode);
    DirectoryRules_.LoadSettings(store, "FDirectoryRules", templateMode);
    FileRules_.LoadSettings(store, "FFileRules", templateMode);
    ServerRules_.LoadSettings(store, "FServerRules", templateMode);
    AutoSave_.LoadSettings(store, "FAutoSave", templateMode);
}

void TProjectSettings::Assign(const TProjectSettings& source) {
    if (&source == this) return;
    General_.Assign(source.General_);
    System_.Assign(source.System_);
    Passwords_.Assign(source.Passwords_);
    LinksTranslation_.Assign(source.LinksTranslation_);
    FilterTextFiles_.Assign(source.FilterTextFiles_);
    FilterImagesFiles_.Assign(source.FilterImagesFiles_);
    FilterVideoFiles_.Assign(source.FilterVideoFiles_);
    FilterAudioFiles_.Assign(source.FilterAudioFiles_);
    FilterArchiveFiles_.Assign(source.FilterArchiveFiles_);
    TagsRecognition_.Assign(source.TagsRecognition_);
    DirectoryRules_.Assign(source.DirectoryRules_);
    FileRules_.Assign(source.FileRules_);
    ServerRules_.Assign(source.ServerRules_);
    AutoSave_.Assign(source.AutoSave_);
}

// The description and the password verifier are set after Assign, so that nothing Assign does to
// the general group can replace them.
void TProjectSettings::CopyFrom(const TProjectSettings& source) {
    // Assign has the same check, but returning from it would still let the two setters below run
    // on the object's own values.
    if (&source == this) return;
    Assign(source);
    General_.SetDescription(source.General_.Description());
    General_.SetPasswordVerifier(source.General_.PasswordVerifier());
}

}  // namespace tessarine
