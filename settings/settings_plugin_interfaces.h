// The interfaces through which plug-ins read and change a project's
// settings: one per settings class, identified by that class's GUID, with
// its values as get/set pairs. Every operation answers srOk or srFailed and
// never lets an exception escape. Getters of contained objects hand out a
// pointer into the settings object; it stays valid as long as the project.
// Called on the main thread, like every other access to the settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/interfaced.h"
#include "settings/settings_types.h"

namespace tessarine {

// Forward declarations are enough here because these types appear only behind pointers and
// references. Code that reads or edits the lists needs their full definitions.
class TAuthorization;
class TAuthorizations;
class TCheckStrings;

// Runs `action` and turns any exception into srFailed: the one way every
// plug-in operation guards its boundary.
template <class F>
TSettingsResult GuardedSettingsCall(F&& action) noexcept {
    try {
        // Success means only that the action returned normally. A value it returns is dropped, so
        // an action has to throw to report a failure.
        action();
        return srOk;
    } catch (...) {
        // The guard does not undo anything: what the action changed before it threw stays changed,
        // and an out parameter it had not yet assigned keeps the caller's value. Callers should
        // therefore read the value only after srOk.
        return srFailed;
    }
}

// Strings and vectors cross this boundary as C++ objects, so a plug-in has to be built with a
// compatible compiler and standard library. The order of the virtual methods is part of the binary
// contract too: inserting or moving one shifts the calls of plug-ins already built, so an
// extension belongs in a new interface with its own GUID.
class IOvelGeneral : public IInterface {
public:
    // QueryInterface compares against this value and answers with an untyped pointer, so no two
    // interfaces may share a GUID. Being constexpr, it is parsed during compilation.
    static constexpr TGUID IID = TGUID::Parse("{E945DE46-A1C4-575E-9B16-86EB20061F76}");

    virtual TSettingsResult GetProjectName(std::string& value) = 0;
    virtual TSettingsResult SetProjectName(const std::string& value) = 0;
    // The caller owns the vector that is filled, so editing it afterwards changes nothing in the
    // project until it is passed to SetBaseURL.
    virtual TSettingsResult GetBaseURL(std::vector<std::string>& value) = 0;
    virtual TSettingsResult SetBaseURL(const std::vector<std::string>& value) = 0;
    virtual TSettingsResult GetDescription(std::vector<std::string>& value) = 0;
    virtual TSettingsResult SetDescription(const std::vector<std::string>& value) = 0;
    virtual TSettingsResult GetLevelLimit(int32_t& value) = 0;
    virtual TSettingsResult SetLevelLimit(int32_t value) = 0;
    virtual TSettingsResult GetFileModificationCheck(TFileModificationCheck& value) = 0;
    virtual TSettingsResult SetFileModificationCheck(TFileModificationCheck value) = 0;

protected:
    // Protected and non-virtual, so a plug-in cannot delete the object through the interface
    // pointer. The pointer is borrowed; the settings side keeps ownership.
    ~IOvelGeneral() = default;
};

// The counts are eight bits wide, and a wider argument is narrowed in the caller before the call:
// 300 arrives at SetThreadsCount as 300 - 256 = 44. The implementation cannot notice this, so a
// range check belongs with the caller.
class IOvelSystem : public IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{AEA466B4-615E-544A-BCCD-E2CC8B11D63E}");

    virtual TSettingsResult GetConnectionTimeout(int32_t& value) = 0;
    virtual TSettingsResult SetConnectionTimeout(int32_t value) = 0;
    virtual TSettingsResult GetThreadsPriority(TThreadPriority& value) = 0;
    virtual TSettingsResult SetThreadsPriority(TThreadPriority value) = 0;
    virtual TSettingsResult GetThreadsCount(uint8_t& value) = 0;
    virtual TSettingsResult SetThreadsCount(uint8_t value) = 0;
    virtual TSettingsResult GetRetriesOnFailed(uint8_t& value) = 0;
    virtual TSettingsResult SetRetriesOnFailed(uint8_t value) = 0;
    virtual TSettingsResult GetBuildAllTree(bool& value) = 0;
    virtual TSettingsResult SetBuildAllTree(bool value) = 0;
    virtual TSettingsResult GetBuildIgnored(bool& value) = 0;
    virtual TSettingsResult SetBuildIgnored(bool value) = 0;
    virtual TSettingsResult GetBuildEmails(bool& value) = 0;
    virtual TSettingsResult SetBuildEmails(bool value) = 0;

protected:
    ~IOvelSystem() = default;
};

// Shared by the directory, file and server rules.
class IOvelRules : public IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{A3FBC65F-2B4B-5901-BC54-F11EF628B75C}");

    // The caller supplies a pointer variable and receives the address of the list itself, not a
    // copy. Edits made through that pointer need no setter call, but they also run outside
    // GuardedSettingsCall, so exceptions they raise are the plug-in's own to catch.
    virtual TSettingsResult GetIncludedKeywords(TCheckStrings*& value) = 0;
    // The setters copy every entry with its checked state.
    virtual TSettingsResult SetIncludedKeywords(const TCheckStrings& value) = 0;
    virtual TSettingsResult GetExcludedKeywords(TCheckStrings*& value) = 0;
    virtual TSettingsResult SetExcludedKeywords(const TCheckStrings& value) = 0;
    virtual TSettingsResult GetEnabled(bool& value) = 0;
    virtual TSettingsResult SetEnabled(bool value) = 0;

protected:
    ~IOvelRules() = default;
};

// Derives from IInterface and not from IOvelRules, so it carries only the choice of rule. A
// plug-in that also wants the keywords or the Enabled switch asks the same object for
// IOvelRules::IID through QueryInterface.
class IOvelDirectoryRules : public IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{64573C36-B26F-50BD-BD28-0069FB8463B5}");

    virtual TSettingsResult GetDirectoryRules(TOvelDirRules& value) = 0;
    virtual TSettingsResult SetDirectoryRules(TOvelDirRules value) = 0;

protected:
    ~IOvelDirectoryRules() = default;
};

// As with the directory rules, the keywords that efrKeywords refers to are reached by querying for
// IOvelRules.
class IOvelFileRules : public IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{E38E6C6F-2557-574A-B7FC-9C8DF59AA576}");

    virtual TSettingsResult GetFileRules(TOvelFilesRules& value) = 0;
    virtual TSettingsResult SetFileRules(TOvelFilesRules value) = 0;

protected:
    ~IOvelFileRules() = default;
};

// The protocol switches are values separate from the rule: setting one does not select
// esrStartingProtocolAnd, so a plug-in that wants the extra protocols to count sets the rule as
// well.
class IOvelServerRules : public IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{644AB1D4-241E-59CD-9FB3-5D2D309370F1}");

    virtual TSettingsResult GetServerRules(TOvelServersRules& value) = 0;
    virtual TSettingsResult SetServerRules(TOvelServersRules value) = 0;
    virtual TSettingsResult GetFollowApropiateDomains(bool& value) = 0;
    virtual TSettingsResult SetFollowApropiateDomains(bool value) = 0;
    virtual TSettingsResult GetHTTP(bool& value) = 0;
    virtual TSettingsResult SetHTTP(bool value) = 0;
    virtual TSettingsResult GetHTTPS(bool& value) = 0;
    virtual TSettingsResult SetHTTPS(bool value) = 0;
    virtual TSettingsResult GetFTP(bool& value) = 0;
    virtual TSettingsResult SetFTP(bool value) = 0;

protected:
    ~IOvelServerRules() = default;
};

// One size limit with its own switch. IOvelFileFilters hands out two of these, one for each end of
// the range.
class IOvelFileSize : public IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{390FE1E5-9AB8-5C00-84F3-9F7B1CF400D9}");

    virtual TSettingsResult GetSize(int32_t& value) = 0;
    virtual TSettingsResult SetSize(int32_t value) = 0;
    virtual TSettingsResult GetEnabled(bool& value) = 0;
    virtual TSettingsResult SetEnabled(bool value) = 0;

protected:
    ~IOvelFileSize() = default;
};

class IOvelFileFilters : public IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{A544B823-3061-59E3-A3B7-C340F6EE5DD2}");

    virtual TSettingsResult GetDownload(bool& value) = 0;
    virtual TSettingsResult SetDownload(bool value) = 0;
    virtual TSettingsResult GetFileLocation(TFileFiltersLocation& value) = 0;
    virtual TSettingsResult SetFileLocation(TFileFiltersLocation value) = 0;
    virtual TSettingsResult GetFileExtensions(TCheckStrings*& value) = 0;
    virtual TSettingsResult SetFileExtensions(const TCheckStrings& value) = 0;
    virtual TSettingsResult GetFileExtensionsUsage(TFileFiltersExtension& value) = 0;
    virtual TSettingsResult SetFileExtensionsUsage(TFileFiltersExtension value) = 0;
    // The size limits have no setters here. A plug-in fetches the contained object and changes it
    // through SetSize and SetEnabled, whose results it has to check separately from this call's.
    virtual TSettingsResult GetFileMinSize(IOvelFileSize*& value) = 0;
    virtual TSettingsResult GetFileMaxSize(IOvelFileSize*& value) = 0;
    virtual TSettingsResult GetFileSizeUsage(TFileFiltersSize& value) = 0;
    virtual TSettingsResult SetFileSizeUsage(TFileFiltersSize value) = 0;

protected:
    ~IOvelFileFilters() = default;
};

// Both sets travel whole and by value, so changing one member takes a read, an edit and a write.
// With all three recognition types on, the bits are 7; Exclude(ertJava) clears bit 1 and leaves 5,
// which takes effect only once it is passed to SetRecognition.
class IOvelTagsRecognition : public IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{0FDF8847-F837-5880-B965-C275B14410D0}");

    virtual TSettingsResult GetTagsSensibility(TOvelTagSensibility& value) = 0;
    virtual TSettingsResult SetTagsSensibility(TOvelTagSensibility value) = 0;
    virtual TSettingsResult GetRecognition(TOvelRecognition& value) = 0;
    virtual TSettingsResult SetRecognition(TOvelRecognition value) = 0;
    virtual TSettingsResult GetRecognitionMode(TOvelRecognitionMode& value) = 0;
    virtual TSettingsResult SetRecognitionMode(TOvelRecognitionMode value) = 0;

protected:
    ~IOvelTagsRecognition() = default;
};

// Followed and unfollowed links each have their own translation, so changing both takes two calls,
// and the first stays in force if the second fails.
class IOvelLinkTranslation : public IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{63062AED-208D-51B6-A8A6-A55B62E5A819}");

    virtual TSettingsResult GetFollowed(TLinkTranslation& value) = 0;
    virtual TSettingsResult SetFollowed(TLinkTranslation value) = 0;
    virtual TSettingsResult GetUnFollowed(TLinkTranslation& value) = 0;
    virtual TSettingsResult SetUnFollowed(TLinkTranslation value) = 0;
    virtual TSettingsResult GetEnabled(bool& value) = 0;
    virtual TSettingsResult SetEnabled(bool value) = 0;

protected:
    ~IOvelLinkTranslation() = default;
};

// The login lists and the default login have getters only: they are edited in place through the
// pointer handed out, which the plug-in must not delete.
class IOvelPasswords : public IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{A16F2E33-90DB-5782-B980-FEB06ABC9348}");

    virtual TSettingsResult GetAutoAdd(bool& value) = 0;
    virtual TSettingsResult SetAutoAdd(bool value) = 0;
    virtual TSettingsResult GetEnabled(bool& value) = 0;
    virtual TSettingsResult SetEnabled(bool value) = 0;
    virtual TSettingsResult GetHTTPAuth(TAuthorizations*& value) = 0;
    virtual TSettingsResult GetHTTPSAuth(TAuthorizations*& value) = 0;
    virtual TSettingsResult GetFTPAuth(TAuthorizations*& value) = 0;
    virtual TSettingsResult GetDefaultLogin(TAuthorization*& value) = 0;
    virtual TSettingsResult GetNewPassAction(TOvelAuthAction& value) = 0;
    virtual TSettingsResult SetNewPassAction(TOvelAuthAction value) = 0;

protected:
    ~IOvelPasswords() = default;
};

// Enabled, Confirmation and Active are separate values with a setter each, so no single call
// changes two of them together.
class IOvelAutoSave : public IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{7EE77660-7193-5FA5-AD28-69FC7DC3E7EC}");

    virtual TSettingsResult GetEnabled(bool& value) = 0;
    virtual TSettingsResult SetEnabled(bool value) = 0;
    virtual TSettingsResult GetInterval(int32_t& value) = 0;
    virtual TSettingsResult SetInterval(int32_t value) = 0;
    virtual TSettingsResult GetConfirmation(bool& value) = 0;
    virtual TSettingsResult SetConfirmation(bool value) = 0;
    virtual TSettingsResult GetActive(bool& value) = 0;
    virtual TSettingsResult SetActive(bool value) = 0;

protected:
    ~IOvelAutoSave() = default;
};

}  // namespace tessarine
