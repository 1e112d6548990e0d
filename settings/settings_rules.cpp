/*
 * Keeps the keyword rule sets of a project, copies them, stores them and opens them to plug-ins.
 * Each class owns a small adapter that implements its plug-in interface by forwarding to the owner
 * inside GuardedSettingsCall; the adapters hold no settings, so plug-ins and the program see the
 * same values. A query on the object or on one of its adapters ends in the owner's virtual
 * QueryInterface, which answers for its own GUID and passes other requests to its base class.
 * Assign, LoadSettings and SaveSettings are layered the same way: a derived class lets TOvelRules
 * handle the shared part, then adds the value of its kind.
 */
#include "settings/settings_rules.h"

#include "settings/settings_encoding.h"
#include "settings/settings_plugin_interfaces.h"

namespace tessarine {

// -------------------------------------------------------------- TOvelRules

class TOvelRules::TPlugin final : public IOvelRules {
public:
    // Runs while the owner is still being constructed, so it may store the reference but must not
    // call the owner. The owner holds the adapter in Plugin_, so the reference stays valid for the
    // adapter's whole life.
    explicit TPlugin(TOvelRules& owner) : Owner_(owner) {}

    // The call is virtual, which lets even this base adapter reach the derived interfaces. On a
    // directory rule set, asking it for IOvelDirectoryRules::IID lands in
    // TOvelDirectoryRules::QueryInterface and yields the other adapter.
    void* QueryInterface(const TGUID& iid) override { return Owner_.QueryInterface(iid); }

    TSettingsResult GetIncludedKeywords(TCheckStrings*& value) override {
        // Owner_ is not const, so this picks the overload that returns a changeable list.
        return GuardedSettingsCall([&] { value = &Owner_.IncludedKeywords(); });
    }
    TSettingsResult SetIncludedKeywords(const TCheckStrings& value) override {
        // The target comes first, the source second. The entries go into the existing list object,
        // so pointers handed out earlier by GetIncludedKeywords still refer to the right list.
        return GuardedSettingsCall([&] { CopyCheckStrings(Owner_.IncludedKeywords(), value); });
    }
    TSettingsResult GetExcludedKeywords(TCheckStrings*& value) override {
        return GuardedSettingsCall([&] { value = &Owner_.ExcludedKeywords(); });
    }
    TSettingsResult SetExcludedKeywords(const TCheckStrings& value) override {
        return GuardedSettingsCall([&] { CopyCheckStrings(Owner_.ExcludedKeywords(), value); });
    }
    TSettingsResult GetEnabled(bool& value) override {
        return GuardedSettingsCall([&] { value = Owner_.Enabled(); });
    }
    TSettingsResult SetEnabled(bool value) override {
        return GuardedSettingsCall([&] { Owner_.SetEnabled(value); });
    }

private:
    TOvelRules& Owner_;
};

// Plugin_ is declared last in the class, so the lists and the switch already exist when the
// adapter is made. The adapter is bound to this one object, which is why a rule set cannot be
// copied and Assign is used instead.
TOvelRules::TOvelRules() : Plugin_(std::make_unique<TPlugin>(*this)) {}
// Defined here and not in the header because deleting the adapter through unique_ptr needs the
// complete TPlugin type, which exists only in this file.
TOvelRules::~TOvelRules() = default;

void* TOvelRules::QueryInterface(const TGUID& iid) {
    // The caller turns the void pointer back into an IOvelRules pointer, so it has to be made from
    // exactly that type; the cast keeps this true even if TPlugin gains further bases.
    if (iid == IOvelRules::IID) return static_cast<IOvelRules*>(Plugin_.get());
    return TPersitentInterfaced::QueryInterface(iid);
}

void TOvelRules::Assign(const TPersitentInterfaced& source) {
    // The cast accepts any of the rule kinds, which is what allows keywords to be copied from file
    // rules to server rules, for instance.
    const auto* other = dynamic_cast<const TOvelRules*>(&source);
    // A source that is no rule set is left to the base class, and nothing in this object is
    // touched here.
    if (other == nullptr) return TPersitentInterfaced::Assign(source);
    CopyCheckStrings(IncludedKeywords_, other->IncludedKeywords_);
    CopyCheckStrings(ExcludedKeywords_, other->ExcludedKeywords_);
    Enabled_ = other->Enabled_;
}

// The template flag is unnamed because the shared values load the same way in both modes; derived
// classes still pass it on.
void TOvelRules::LoadSettings(IOvelCustomIniFile& store, std::string_view section, bool) {
    ReadCheckStrings(store, section, "Included", IncludedKeywords_);
    ReadCheckStrings(store, section, "Excluded", ExcludedKeywords_);
    // The fallback is true although a newly constructed rule set starts with false, so loading a
    // section without this key switches the rules on.
    Enabled_ = store.ReadBool(section, "Enabled", true);
}

// The keys must match those in LoadSettings. They are the same for all kinds, so each rule set
// needs a section of its own; two saved into one section would overwrite each other's keywords.
void TOvelRules::SaveSettings(IOvelCustomIniFile& store, std::string_view section, bool) const {
    WriteCheckStrings(store, section, "Included", IncludedKeywords_);
    WriteCheckStrings(store, section, "Excluded", ExcludedKeywords_);
    store.WriteBool(section, "Enabled", Enabled_);
}

// ----------------------------------------------------- TOvelDirectoryRules

class TOvelDirectoryRules::TPlugin final : public IOvelDirectoryRules {
public:
    explicit TPlugin(TOvelDirectoryRules& owner) : Owner_(owner) {}

    void* QueryInterface(const TGUID& iid) override { return Owner_.QueryInterface(iid); }

    TSettingsResult GetDirectoryRules(TOvelDirRules& value) override {
        return GuardedSettingsCall([&] { value = Owner_.DirectoryRules(); });
    }
    TSettingsResult SetDirectoryRules(TOvelDirRules value) override {
        return GuardedSettingsCall([&] { Owner_.SetDirectoryRules(value); });
    }

private:
    TOvelDirectoryRules& Owner_;
};

// The TOvelRules constructor has already made its own adapter. This Plugin_ is a second, separate
// member, so the object carries one adapter for each of its two interfaces.
TOvelDirectoryRules::TOvelDirectoryRules() : Plugin_(std::make_unique<TPlugin>(*this)) {}
TOvelDirectoryRules::~TOvelDirectoryRules() = default;

void* TOvelDirectoryRules::QueryInterface(const TGUID& iid) {
    if (iid == IOvelDirectoryRules::IID) return static_cast<IOvelDirectoryRules*>(Plugin_.get());
    // Passing the request on is what keeps IOvelRules available on a directory rule set.
    return TOvelRules::QueryInterface(iid);
}

void TOvelDirectoryRules::Assign(const TPersitentInterfaced& source) {
    // Runs first and for any source. If the source is of another kind, say file rules, the
    // keywords and Enabled are taken over and DirectoryRules_ keeps its value.
    TOvelRules::Assign(source);
    if (const auto* other = dynamic_cast<const TOvelDirectoryRules*>(&source)) {
        DirectoryRules_ = other->DirectoryRules_;
    }
}

void TOvelDirectoryRules::LoadSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode) {
    TOvelRules::LoadSettings(store, section, templateMode);
    // The last two arguments are the first and last members of the enumeration, so appending a
    // member means changing the last one here as well.
    DirectoryRules_ = ReadEnumSetting(store, section, "DirectoryRules", edrOnlyStartingDirectory, edrKeywords);
}

void TOvelDirectoryRules::SaveSettings(IOvelCustomIniFile& store, std::string_view section,
                                       bool templateMode) const {
    TOvelRules::SaveSettings(store, section, templateMode);
    // Stored as the ordinal: edrKeywords is written as 2.
    WriteEnumSetting(store, section, "DirectoryRules", DirectoryRules_);
}

// ---------------------------------------------------------- TOvelFileRules

class TOvelFileRules::TPlugin final : public IOvelFileRules {
public:
    explicit TPlugin(TOvelFileRules& owner) : Owner_(owner) {}

    void* QueryInterface(const TGUID& iid) override { return Owner_.QueryInterface(iid); }

    TSettingsResult GetFileRules(TOvelFilesRules& value) override {
        return GuardedSettingsCall([&] { value = Owner_.FileRules(); });
    }
    TSettingsResult SetFileRules(TOvelFilesRules value) override {
        return GuardedSettingsCall([&] { Owner_.SetFileRules(value); });
    }

private:
    TOvelFileRules& Owner_;
};

TOvelFileRules::TOvelFileRules() : Plugin_(std::make_unique<TPlugin>(*this)) {}
TOvelFileRules::~TOvelFileRules() = default;

void* TOvelFileRules::QueryInterface(const TGUID& iid) {
    if (iid == IOvelFileRules::IID) return static_cast<IOvelFileRules*>(Plugin_.get());
    return TOvelRules::QueryInterface(iid);
}

void TOvelFileRules::Assign(const TPersitentInterfaced& source) {
    TOvelRules::Assign(source);
    // Ordinals of different rule enumerations do not correspond (1 is edrAll for directories but
    // efrKeywords for files), so the value is copied only from another file rule set.
    if (const auto* other = dynamic_cast<const TOvelFileRules*>(&source)) FileRules_ = other->FileRules_;
}

void TOvelFileRules::LoadSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode) {
    TOvelRules::LoadSettings(store, section, templateMode);
    // The key is "Kind" here, unlike the directory rules' "DirectoryRules". It is part of the
    // project file format and has to stay the same as in SaveSettings.
    FileRules_ = ReadEnumSetting(store, section, "Kind", efrAll, efrKeywords);
}

void TOvelFileRules::SaveSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode) const {
    TOvelRules::SaveSettings(store, section, templateMode);
    WriteEnumSetting(store, section, "Kind", FileRules_);
}

// -------------------------------------------------------- TOvelServerRules

class TOvelServerRules::TPlugin final : public IOvelServerRules {
public:
    explicit TPlugin(TOvelServerRules& owner) : Owner_(owner) {}

    void* QueryInterface(const TGUID& iid) override { return Owner_.QueryInterface(iid); }

    TSettingsResult GetServerRules(TOvelServersRules& value) override {
        return GuardedSettingsCall([&] { value = Owner_.ServerRules(); });
    }
    TSettingsResult SetServerRules(TOvelServersRules value) override {
        return GuardedSettingsCall([&] { Owner_.SetServerRules(value); });
    }
    TSettingsResult GetFollowApropiateDomains(bool& value) override {
        return GuardedSettingsCall([&] { value = Owner_.FollowApropiateDomains(); });
    }
    TSettingsResult SetFollowApropiateDomains(bool value) override {
        return GuardedSettingsCall([&] { Owner_.SetFollowApropiateDomains(value); });
    }
    TSettingsResult GetHTTP(bool& value) override {
        return GuardedSettingsCall([&] { value = Owner_.HTTP(); });
    }
    TSettingsResult SetHTTP(bool value) override {
        return GuardedSettingsCall([&] { Owner_.SetHTTP(value); });
    }
    TSettingsResult GetHTTPS(bool& value) override {
        return GuardedSettingsCall([&] { value = Owner_.HTTPS(); });
    }
    TSettingsResult SetHTTPS(bool value) override {
        return GuardedSettingsCall([&] { Owner_.SetHTTPS(value); });
    }
    TSettingsResult GetFTP(bool& value) override {
        return GuardedSettingsCall([&] { value = Owner_.FTP(); });
    }
    TSettingsResult SetFTP(bool value) override {
        return GuardedSettingsCall([&] { Owner_.SetFTP(value); });
    }

private:
    TOvelServerRules& Owner_;
};

TOvelServerRules::TOvelServerRules() : Plugin_(std::make_unique<TPlugin>(*this)) {}
TOvelServerRules::~TOvelServerRules() = default;

void* TOvelServerRules::QueryInterface(const TGUID& iid) {
    if (iid == IOvelServerRules::IID) return static_cast<IOvelServerRules*>(Plugin_.get());
    return TOvelRules::QueryInterface(iid);
}

void TOvelServerRules::Assign(const TPersitentInterfaced& source) {
    TOvelRules::Assign(source);
    // The rule and its switches are copied together, so the protocol switches always arrive with
    // the rule they belong to.
    if (const auto* other = dynamic_cast<const TOvelServerRules*>(&source)) {
        ServerRules_ = other->ServerRules_;
        FollowApropiateDomains_ = other->FollowApropiateDomains_;
        HTTP_ = other->HTTP_;
        HTTPS_ = other->HTTPS_;
        FTP_ = other->FTP_;
    }
}

void TOvelServerRules::LoadSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode) {
    TOvelRules::LoadSettings(store, section, templateMode);
    ServerRules_ = ReadEnumSetting(store, section, "FServerRules", esrAll, esrStartingProtocolAnd);
    FollowApropiateDomains_ = store.ReadBool(section, "FFAD", false);
    // The protocol switches are loaded whatever the rule is, so a choice made under
    // esrStartingProtocolAnd survives a period under another rule.
    HTTP_ = store.ReadBool(section, "FHTTP", false);
    HTTPS_ = store.ReadBool(section, "FHTTPS", false);
    FTP_ = store.ReadBool(section, "FFTP", false);
}

void TOvelServerRules::SaveSettings(IOvelCustomIniFile& store, std::string_view section,
                                    bool templateMode) const {
    TOvelRules::SaveSettings(store, section, templateMode);
    // Writes 0, 1 or 2 for the three members, in the order of their declaration. The short key
    // names that follow are those LoadSettings asks for; renaming one would make values in
    // existing project files unreadable.
    WriteEnumSetting(store, section, "FServerRules", ServerRules_);
    store.WriteBool(section, "FFAD", FollowApropiateDomains_);
    store.WriteBool(section, "FHTTP", HTTP_);
    store.WriteBool(section, "FHTTPS", HTTPS_);
    store.WriteBool(section, "FFTP", FTP_);
}

}  // namespace tessarine
