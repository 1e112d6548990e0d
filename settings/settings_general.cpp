/*
 * Holds the behaviour behind three groups of project settings: general, system and auto-save. Each
 * group is one object with a nested adapter that plug-ins reach through QueryInterface; the
 * adapter forwards to the object's ordinary getters and setters and turns exceptions into result
 * codes. Values arrive from an ini store through LoadSettings, from another object through Assign
 * or from a single setter, and leave through SaveSettings. Some setters also raise an event or
 * notify the owner, so whether a path uses the setter or writes the field directly decides what
 * the rest of the program hears.
 */
#include "settings/settings_general.h"

#include <algorithm>
#include <limits>

#include <chrono>
#include <ctime>

#include "foundation/password_verifier.h"
#include "foundation/regional_settings.h"
#include "settings/settings_encoding.h"
#include "settings/settings_plugin_interfaces.h"

namespace tessarine {
namespace {

// Substituted only when the name is read; the stored name stays empty, so an unnamed project can
// still be told from a named one.
constexpr const char* kUntitled = "Untitled";

}  // namespace

// ---------------------------------------------------------------- TGeneral

class TGeneral::TPlugin final : public IOvelGeneral {
public:
    // Only the reference is kept, because the owner is still under construction when it creates
    // its adapter. The owner holds the adapter in a unique_ptr and can't be copied, so the
    // reference stays valid for the adapter's whole life.
    explicit TPlugin(TGeneral& owner) : Owner_(owner) {}

    // Asking the adapter is the same as asking the object, so a plug-in sees one identity
    // whichever of the two it starts from.
    void* QueryInterface(const TGUID& iid) override { return Owner_.QueryInterface(iid); }

    TSettingsResult GetProjectName(std::string& value) override {
        // The assignment sits inside the guarded lambda because copying a string can throw, and no
        // exception may cross into a plug-in.
        return GuardedSettingsCall([&] { value = Owner_.ProjectName(); });
    }
    TSettingsResult SetProjectName(const std::string& value) override {
        // The name is stored before OnProjectNameChange runs, so a throwing handler gives a
        // failure result although the new name is already in place.
        return GuardedSettingsCall([&] { Owner_.SetProjectName(value); });
    }
    TSettingsResult GetBaseURL(std::vector<std::string>& value) override {
        return GuardedSettingsCall([&] { value = Owner_.BaseURL(); });
    }
    TSettingsResult SetBaseURL(const std::vector<std::string>& value) override {
        return GuardedSettingsCall([&] { Owner_.SetBaseURL(value); });
    }
    TSettingsResult GetDescription(std::vector<std::string>& value) override {
        return GuardedSettingsCall([&] { value = Owner_.Description(); });
    }
    TSettingsResult SetDescription(const std::vector<std::string>& value) override {
        return GuardedSettingsCall([&] { Owner_.SetDescription(value); });
    }
    TSettingsResult GetLevelLimit(int32_t& value) override {
        return GuardedSettingsCall([&] { value = Owner_.LevelLimit(); });
    }
    TSettingsResult SetLevelLimit(int32_t value) override {
        return GuardedSettingsCall([&] { Owner_.SetLevelLimit(value); });
    }
    TSettingsResult GetFileModificationCheck(TFileModificationCheck& value) override {
        return GuardedSettingsCall([&] { value = Owner_.FileModificationCheck(); });
    }
    TSettingsResult SetFileModificationCheck(TFileModificationCheck value) override {
        return GuardedSettingsCall([&] { Owner_.SetFileModificationCheck(value); });
    }

private:
    TGeneral& Owner_;
};

TGeneral::TGeneral() : Plugin_(std::make_unique<TPlugin>(*this)) {}
// Defaulted here and not in the header, because unique_ptr needs the complete TPlugin to delete
// it.
TGeneral::~TGeneral() = default;

void* TGeneral::QueryInterface(const TGUID& iid) {
    // The cast to the interface type comes before the conversion to void*, since the caller has to
    // cast back from the same pointer type.
    if (iid == IOvelGeneral::IID) return static_cast<IOvelGeneral*>(Plugin_.get());
    return TPersitentInterfaced::QueryInterface(iid);
}

std::string TGeneral::ProjectName() const { return ProjectName_.empty() ? kUntitled : ProjectName_; }

void TGeneral::SetProjectName(std::string value) {
    ProjectName_ = std::move(value);
    // Reads the name back because value has been moved from; an empty name thus reaches the
    // handler as "Untitled".
    if (OnProjectNameChange) OnProjectNameChange(*this, ProjectName());
}

void TGeneral::SetPassword(std::string_view value) {
    // An empty value must not be turned into a verifier: HasPassword() only tests whether the
    // string is empty, so a verifier made from "" would count as protection.
    PasswordVerifier_ = value.empty() ? std::string() : MakePasswordVerifier(value);
}

bool TGeneral::CheckPassword(std::string_view attempt) const {
    // Without a password every attempt fails, the empty one included, so callers ask HasPassword()
    // first to learn whether a check is needed at all.
    return HasPassword() && CheckPasswordVerifier(PasswordVerifier_, attempt);
}

void TGeneral::Assign(const TPersitentInterfaced& source) {
    const auto* other = dynamic_cast<const TGeneral*>(&source);
    // A source of another class is left to the base Assign, which throws std::invalid_argument for
    // a TSystem, for example.
    if (other == nullptr) return TPersitentInterfaced::Assign(source);
    // Self-assignment stops here, so it doesn't raise the name event.
    if (other == this) return;
    BaseURL_ = other->BaseURL_;
    LevelLimit_ = other->LevelLimit_;
    FileModificationCheck_ = other->FileModificationCheck_;
    WebArchive_ = other->WebArchive_;
    // Comes last so that a handler finds the other copied values in place. The raw field is
    // passed, because ProjectName() would turn an unnamed source into a project literally called
    // "Untitled".
    SetProjectName(other->ProjectName_);
}

void TGeneral::ReadBaseURL(IOvelCustomIniFile& store, std::string_view section) {
    // The presence of the count key, not its value, picks the layout: a stored count of 0 still
    // selects the indexed one.
    if (store.ValueExists(section, "FBaseUrlCount")) {
        BaseURL_ = ReadIndexedStrings(store, section, "FBaseUrl", store.ReadInteger(section, "FBaseUrlCount", 0));
    } else {
        // Projects of older versions kept one start URL under a single key.
        BaseURL_ = {store.ReadString(section, "FBaseUrl", "")};
    }
}

void TGeneral::LoadSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode) {
    if (!templateMode) {
        // The name event is raised at this point, so a handler that looks at the URLs, the
        // description or the limits still sees the values from before the load.
        SetProjectName(store.ReadString(section, "FProjectName", ""));
        ReadBaseURL(store, section);
        Description_ = ReadIndexedStrings(store, section, "FDescription",
                                          store.ReadInteger(section, "DescriptionCount", 0));
        WebArchive_ = store.ReadString(section, "FWebArchive", "");
    }
    // The verifier has a key of its own; a file of an older version keeps the
    // password itself in stored-secret form under "GUI", which is turned
    // into a verifier here and leaves the file at the next save.
    const std::string verifier = store.ReadString(section, kPasswordVerifierKey, "");
    if (IsPasswordVerifier(verifier)) {
        PasswordVerifier_ = verifier;
    } else {
        // An empty secret clears the verifier held so far, so protection from before the load
        // doesn't linger.
        SetPassword(ReadSecretSetting(store, section, "GUI"));
    }
    LevelLimit_ = store.ReadInteger(section, "FLevelLimit", 0);
    FileModificationCheck_ = ReadEnumSetting(store, section, "FFileModifCheck", fmcOnlyModified, fmcNotExisting);
}

void TGeneral::SaveSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode) const {
    if (!templateMode) {
        // Writes the stored name, not ProjectName(), so an unnamed project is still unnamed after
        // the next load.
        store.WriteString(section, "FProjectName", ProjectName_);
        // The count key written here is the one ReadBaseURL looks for when it chooses the indexed
        // layout.
        WriteIndexedStrings(store, section, "FBaseUrlCount", "FBaseUrl", BaseURL_);
        WriteIndexedStrings(store, section, "DescriptionCount", "FDescription", Description_);
        store.WriteString(section, "FWebArchive", WebArchive_);
    }
    store.WriteString(section, "GUI", "");
    store.WriteString(section, kPasswordVerifierKey, PasswordVerifier_);
    store.WriteInteger(section, "FLevelLimit", LevelLimit_);
    WriteEnumSetting(store, section, "FFileModifCheck", FileModificationCheck_);
}

// ----------------------------------------------------------------- TSystem

class TSystem::TPlugin final : public IOvelSystem {
public:
    explicit TPlugin(TSystem& owner) : Owner_(owner) {}

    void* QueryInterface(const TGUID& iid) override { return Owner_.QueryInterface(iid); }

    TSettingsResult GetConnectionTimeout(int32_t& value) override {
        return GuardedSettingsCall([&] { value = Owner_.ConnectionTimeout(); });
    }
    TSettingsResult SetConnectionTimeout(int32_t value) override {
        return GuardedSettingsCall([&] { Owner_.SetConnectionTimeout(value); });
    }
    TSettingsResult GetThreadsPriority(TThreadPriority& value) override {
        return GuardedSettingsCall([&] { value = Owner_.ThreadsPriority(); });
    }
    TSettingsResult SetThreadsPriority(TThreadPriority value) override {
        return GuardedSettingsCall([&] { Owner_.SetThreadsPriority(value); });
    }
    TSettingsResult GetThreadsCount(uint8_t& value) override {
        return GuardedSettingsCall([&] { value = Owner_.ThreadsCount(); });
    }
    TSettingsResult SetThreadsCount(uint8_t value) override {
        return GuardedSettingsCall([&] { Owner_.SetThreadsCount(value); });
    }
    TSettingsResult GetRetriesOnFailed(uint8_t& value) override {
        return GuardedSettingsCall([&] { value = Owner_.RetriesOnFailed(); });
    }
    TSettingsResult SetRetriesOnFailed(uint8_t value) override {
        return GuardedSettingsCall([&] { Owner_.SetRetriesOnFailed(value); });
    }
    TSettingsResult GetBuildAllTree(bool& value) override {
        return GuardedSettingsCall([&] { value = Owner_.BuildAllTree(); });
    }
    // Goes through the notifying setter, so a plug-in's change reaches the settings owner within
    // the same call, and an exception thrown there comes back as a failure result.
    TSettingsResult SetBuildAllTree(bool value) override {
        return GuardedSettingsCall([&] { Owner_.SetBuildAllTree(value); });
    }
    TSettingsResult GetBuildIgnored(bool& value) override {
        return GuardedSettingsCall([&] { value = Owner_.BuildIgnored(); });
    }
    TSettingsResult SetBuildIgnored(bool value) override {
        return GuardedSettingsCall([&] { Owner_.SetBuildIgnored(value); });
    }
    TSettingsResult GetBuildEmails(bool& value) override {
        return GuardedSettingsCall([&] { value = Owner_.BuildEmails(); });
    }
    TSettingsResult SetBuildEmails(bool value) override {
        return GuardedSettingsCall([&] { Owner_.SetBuildEmails(value); });
    }

private:
    TSystem& Owner_;
};

TSystem::TSystem(ISettingsOwner* owner) : Owner_(owner), Plugin_(std::make_unique<TPlugin>(*this)) {}
TSystem::~TSystem() = default;

void* TSystem::QueryInterface(const TGUID& iid) {
    if (iid == IOvelSystem::IID) return static_cast<IOvelSystem*>(Plugin_.get());
    return TPersitentInterfaced::QueryInterface(iid);
}

void TSystem::SetBuildAllTree(bool value) {
    // Stored first, so the owner reads the new flag if it looks back here. The old value isn't
    // compared: setting true twice notifies twice.
    BuildAllTree_ = value;
    if (Owner_ != nullptr) Owner_->NotifyBuildAllTree(value);
}

void TSystem::SetBuildIgnored(bool value) {
    BuildIgnored_ = value;
    if (Owner_ != nullptr) Owner_->NotifyBuildIgnored(value);
}

void TSystem::SetBuildEmails(bool value) {
    BuildEmails_ = value;
    if (Owner_ != nullptr) Owner_->NotifyBuildEmails(value);
}

int32_t TSystem::EffectiveRequestDeadline() const {
    // A negative setting counts as 0, since SetRequestDeadline stores whatever it is given.
    if (RequestDeadline_ > 0) return RequestDeadline_;
    constexpr int64_t kShortest = 5 * 60;
    // A time-out of 20 gives 200, raised to 300; 60 gives 600; 0 or less gives 300. The product is
    // formed in 64 bits because ten times a large time-out overflows int32_t: 300,000,000 gives
    // 3,000,000,000, which is cut to 2,147,483,647.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{10} * std::max(ConnectionTimeout_, 0), kShortest,
                                                    std::numeric_limits<int32_t>::max()));
}

// The owner pointer is left alone: notifications go to this object's owner, not to the source's.
void TSystem::Assign(const TPersitentInterfaced& source) {
    const auto* other = dynamic_cast<const TSystem*>(&source);
    if (other == nullptr) return TPersitentInterfaced::Assign(source);
    if (other == this) return;
    ConnectionTimeout_ = other->ConnectionTimeout_;
    RequestDeadline_ = other->RequestDeadline_;
    ThreadsPriority_ = other->ThreadsPriority_;
    ThreadsCount_ = other->ThreadsCount_;
    RetriesOnFailed_ = other->RetriesOnFailed_;
    FetchesPerTick_ = other->FetchesPerTick_;
    MaxConnectionsPerServer_ = other->MaxConnectionsPerServer_;
    RequestPause_ = other->RequestPause_;
    // The flags follow the plain values, so the owner finds those already copied. During the first
    // notification the other two flags still hold their old values.
    SetBuildAllTree(other->BuildAllTree_);
    SetBuildIgnored(other->BuildIgnored_);
    SetBuildEmails(other->BuildEmails_);
}

// The unnamed parameter is the template mode, which makes no difference here: templates carry the
// same system values as projects.
void TSystem::LoadSettings(IOvelCustomIniFile& store, std::string_view section, bool) {
    ConnectionTimeout_ = store.ReadInteger(section, "FConnectionTimeout", 0);
    // A negative stored value becomes 0, which means that the deadline is derived from the
    // time-out.
    RequestDeadline_ = std::max(store.ReadInteger(section, "FRequestDeadline", 0), 0);
    ThreadsPriority_ = ReadEnumSetting(store, section, "FThreadsPriority", tpIdle, tpTimeCritical);
    ThreadsCount_ = ReadByteSetting(store, section, "FThreadsCount", 5);
    // A missing key gives 0 retries, whereas a newly created object starts with 3.
    RetriesOnFailed_ = ReadByteSetting(store, section, "FRetriesOnFailed", 0);
    // Written to the fields directly, because the setters would notify the owner. An owner that
    // must follow a load has to read the flags afterwards.
    BuildAllTree_ = store.ReadBool(section, "FBuildAllTree", true);
    BuildIgnored_ = store.ReadBool(section, "FBuildIgnored", true);
    BuildEmails_ = store.ReadBool(section, "FBuildEmails", true);
    FetchesPerTick_ = store.ReadInteger(section, "FFetchesPerTick", 1);
    MaxConnectionsPerServer_ = store.ReadInteger(section, "FMaxConnectionsPerServer", 0);
    RequestPause_ = store.ReadInteger(section, "FRequestPause", 0);
}

void TSystem::SaveSettings(IOvelCustomIniFile& store, std::string_view section, bool) const {
    store.WriteInteger(section, "FConnectionTimeout", ConnectionTimeout_);
    // Writes the setting itself, not EffectiveRequestDeadline(), so that 0 keeps following later
    // changes of the time-out.
    store.WriteInteger(section, "FRequestDeadline", RequestDeadline_);
    WriteEnumSetting(store, section, "FThreadsPriority", ThreadsPriority_);
    store.WriteInteger(section, "FThreadsCount", ThreadsCount_);
    store.WriteInteger(section, "FRetriesOnFailed", RetriesOnFailed_);
    store.WriteBool(section, "FBuildAllTree", BuildAllTree_);
    store.WriteBool(section, "FBuildIgnored", BuildIgnored_);
    store.WriteBool(section, "FBuildEmails", BuildEmails_);
    store.WriteInteger(section, "FFetchesPerTick", FetchesPerTick_);
    store.WriteInteger(section, "FMaxConnectionsPerServer", MaxConnectionsPerServer_);
    store.WriteInteger(section, "FRequestPause", RequestPause_);
}

// --------------------------------------------------------------- TAutoSave

class TAutoSave::TPlugin final : public IOvelAutoSave {
public:
    explicit TPlugin(TAutoSave& owner) : Owner_(owner) {}

    void* QueryInterface(const TGUID& iid) override { return Owner_.QueryInterface(iid); }

    TSettingsResult GetEnabled(bool& value) override {
        return GuardedSettingsCall([&] { value = Owner_.Enabled(); });
    }
    TSettingsResult SetEnabled(bool value) override {
        return GuardedSettingsCall([&] { Owner_.SetEnabled(value); });
    }
    TSettingsResult GetInterval(int32_t& value) override {
        return GuardedSettingsCall([&] { value = Owner_.Interval(); });
    }
    TSettingsResult SetInterval(int32_t value) override {
        return GuardedSettingsCall([&] { Owner_.SetInterval(value); });
    }
    TSettingsResult GetConfirmation(bool& value) override {
        return GuardedSettingsCall([&] { value = Owner_.Confirmation(); });
    }
    TSettingsResult SetConfirmation(bool value) override {
        return GuardedSettingsCall([&] { Owner_.SetConfirmation(value); });
    }
    TSettingsResult GetActive(bool& value) override {
        return GuardedSettingsCall([&] { value = Owner_.Active(); });
    }
    TSettingsResult SetActive(bool value) override {
        // If an OnActiveChange handler throws, the result is a failure, yet the active flag has
        // already changed.
        return GuardedSettingsCall([&] { Owner_.SetActive(value); });
    }

private:
    TAutoSave& Owner_;
};

TAutoSave::TAutoSave() : Plugin_(std::make_unique<TPlugin>(*this)) {}
TAutoSave::~TAutoSave() = default;

void* TAutoSave::QueryInterface(const TGUID& iid) {
    if (iid == IOvelAutoSave::IID) return static_cast<IOvelAutoSave*>(Plugin_.get());
    return TPersitentInterfaced::QueryInterface(iid);
}

void TAutoSave::SetInterval(int32_t value) {
    // Stored without a range check, so a handler must cope with 0 or negative minutes. It is also
    // called when the value stays the same.
    Interval_ = value;
    if (OnIntervalChange) OnIntervalChange(*this, value);
}

void TAutoSave::SetActive(bool value) {
    Active_ = value;
    // Done before the event, so the timer's handler already finds the new starting point. Setting
    // true while active restarts the count too; setting false keeps the old time.
    if (value) LastSave_ = NowAsDays();
    if (OnActiveChange) OnActiveChange(*this, value);
}

void TAutoSave::Assign(const TPersitentInterfaced& source) {
    const auto* other = dynamic_cast<const TAutoSave*>(&source);
    if (other == nullptr) return TPersitentInterfaced::Assign(source);
    if (other == this) return;
    Enabled_ = other->Enabled_;
    Confirmation_ = other->Confirmation_;
    // Uses the setter so that a timer attached to this object picks up the new interval; as the
    // last step, it lets the handler see both flags already copied.
    SetInterval(other->Interval_);
}

void TAutoSave::LoadSettings(IOvelCustomIniFile& store, std::string_view section, bool) {
    Enabled_ = store.ReadBool(section, "FEnabled", true);
    // The handler runs before Confirmation is read and still sees the earlier flag. A missing key
    // gives 10 minutes, whereas a new object starts with 3.
    SetInterval(store.ReadInteger(section, "FInterval", 10));
    Confirmation_ = store.ReadBool(section, "FConfirmation", true);
}

// The active flag and the time of the last save are running state and aren't written, so a load
// leaves both as they were.
void TAutoSave::SaveSettings(IOvelCustomIniFile& store, std::string_view section, bool) const {
    store.WriteBool(section, "FEnabled", Enabled_);
    store.WriteInteger(section, "FInterval", Interval_);
    store.WriteBool(section, "FConfirmation", Confirmation_);
}

}  // namespace tessarine
