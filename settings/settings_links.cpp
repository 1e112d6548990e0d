/*
 * Holds two groups of link settings, what is recognised as a link and how links are rewritten, and
 * moves them between memory, an ini store and plug-ins. Each settings object owns a small adapter
 * that implements its plug-in interface. The adapter keeps no values and forwards to its owner, so
 * plug-ins and the program work on the same fields. A new translation, whether it comes from a
 * plug-in, a load or an assignment, passes through a setter that raises OnChage; tag recognition
 * has no such event.
 */
#include "settings/settings_links.h"

#include "settings/settings_encoding.h"
#include "settings/settings_plugin_interfaces.h"

namespace tessarine {
namespace {

// Only the tag kinds up to eptTH are stored; eptUnknown never is.
constexpr int kStoredTagKinds = eptTH + 1;
// Passed to both the decoding and the encoding of "FRecognition", so the two sides agree on the
// length of the text.
constexpr int kStoredRecognitionTypes = TOvelRecognition::kSize;

}  // namespace

// ---------------------------------------------------- TOvelTagsRecognition

class TOvelTagsRecognition::TPlugin final : public IOvelTagsRecognition {
public:
    // Keeps a plain reference. The owner holds this object in a unique_ptr member, so the adapter
    // goes away together with the settings it refers to.
    explicit TPlugin(TOvelTagsRecognition& owner) : Owner_(owner) {}

    // Asks the owner, so a caller that holds only this interface reaches the same interfaces as
    // one that holds the settings object.
    void* QueryInterface(const TGUID& iid) override { return Owner_.QueryInterface(iid); }

    TSettingsResult GetTagsSensibility(TOvelTagSensibility& value) override {
        return GuardedSettingsCall([&] { value = Owner_.TagsSensibility(); });
    }
    TSettingsResult SetTagsSensibility(TOvelTagSensibility value) override {
        return GuardedSettingsCall([&] { Owner_.SetTagsSensibility(value); });
    }
    TSettingsResult GetRecognition(TOvelRecognition& value) override {
        return GuardedSettingsCall([&] { value = Owner_.Recognition(); });
    }
    TSettingsResult SetRecognition(TOvelRecognition value) override {
        return GuardedSettingsCall([&] { Owner_.SetRecognition(value); });
    }
    TSettingsResult GetRecognitionMode(TOvelRecognitionMode& value) override {
        return GuardedSettingsCall([&] { value = Owner_.RecognitionMode(); });
    }
    TSettingsResult SetRecognitionMode(TOvelRecognitionMode value) override {
        return GuardedSettingsCall([&] { Owner_.SetRecognitionMode(value); });
    }

private:
    TOvelTagsRecognition& Owner_;
};

TOvelTagsRecognition::TOvelTagsRecognition() : Plugin_(std::make_unique<TPlugin>(*this)) {}
// Defaulted here and not in the header, where TPlugin is only declared: unique_ptr needs the
// complete type to delete it.
TOvelTagsRecognition::~TOvelTagsRecognition() = default;

void* TOvelTagsRecognition::QueryInterface(const TGUID& iid) {
    // The cast comes before the conversion to void*, because the caller turns the pointer back
    // into IOvelTagsRecognition* and needs the address of exactly that base.
    if (iid == IOvelTagsRecognition::IID) return static_cast<IOvelTagsRecognition*>(Plugin_.get());
    return TPersitentInterfaced::QueryInterface(iid);
}

void TOvelTagsRecognition::Assign(const TPersitentInterfaced& source) {
    const auto* other = dynamic_cast<const TOvelTagsRecognition*>(&source);
    if (other == nullptr) return TPersitentInterfaced::Assign(source);
    TagsSensibility_ = other->TagsSensibility_;
    Recognition_ = other->Recognition_;
    RecognitionMode_ = other->RecognitionMode_;
}

void TOvelTagsRecognition::LoadSettings(IOvelCustomIniFile& store, std::string_view section, bool) {
    // Each set is replaced as a whole by the decoded bits; the values the object was created with
    // are not merged in.
    TagsSensibility_ = TOvelTagSensibility::FromBits(
        DecodeSetText(store.ReadString(section, "FTagsSensibility", ""), kStoredTagKinds));
    Recognition_ = TOvelRecognition::FromBits(
        DecodeSetText(store.ReadString(section, "FRecognition", ""), kStoredRecognitionTypes));
    RecognitionMode_ = ReadEnumSetting(store, section, "FRecognitionMode", erAggresive, erBasic);
}

void TOvelTagsRecognition::SaveSettings(IOvelCustomIniFile& store, std::string_view section, bool) const {
    store.WriteString(section, "FTagsSensibility", EncodeSetText(TagsSensibility_.Bits(), kStoredTagKinds));
    store.WriteString(section, "FRecognition", EncodeSetText(Recognition_.Bits(), kStoredRecognitionTypes));
    WriteEnumSetting(store, section, "FRecognitionMode", RecognitionMode_);
}

// ---------------------------------------------------- TOvelLinkTranslation

class TOvelLinkTranslation::TPlugin final : public IOvelLinkTranslation {
public:
    explicit TPlugin(TOvelLinkTranslation& owner) : Owner_(owner) {}

    void* QueryInterface(const TGUID& iid) override { return Owner_.QueryInterface(iid); }

    TSettingsResult GetFollowed(TLinkTranslation& value) override {
        return GuardedSettingsCall([&] { value = Owner_.Followed(); });
    }
    // Uses the owner's setter, so OnChage has already run when the plug-in gets its result.
    TSettingsResult SetFollowed(TLinkTranslation value) override {
        return GuardedSettingsCall([&] { Owner_.SetFollowed(value); });
    }
    TSettingsResult GetUnFollowed(TLinkTranslation& value) override {
        return GuardedSettingsCall([&] { value = Owner_.UnFollowed(); });
    }
    TSettingsResult SetUnFollowed(TLinkTranslation value) override {
        return GuardedSettingsCall([&] { Owner_.SetUnFollowed(value); });
    }
    TSettingsResult GetEnabled(bool& value) override {
        return GuardedSettingsCall([&] { value = Owner_.Enabled(); });
    }
    TSettingsResult SetEnabled(bool value) override {
        return GuardedSettingsCall([&] { Owner_.SetEnabled(value); });
    }

private:
    TOvelLinkTranslation& Owner_;
};

TOvelLinkTranslation::TOvelLinkTranslation() : Plugin_(std::make_unique<TPlugin>(*this)) {}
TOvelLinkTranslation::~TOvelLinkTranslation() = default;

void* TOvelLinkTranslation::QueryInterface(const TGUID& iid) {
    if (iid == IOvelLinkTranslation::IID) return static_cast<IOvelLinkTranslation*>(Plugin_.get());
    return TPersitentInterfaced::QueryInterface(iid);
}

// Stores first and notifies second, so a handler that reads Followed() sees the new value. The
// event is raised even when the value stays the same; a handler that calls this setter
// unconditionally would recurse without end.
void TOvelLinkTranslation::SetFollowed(TLinkTranslation value) {
    Followed_ = value;
    if (OnChage) OnChage(*this);
}

void TOvelLinkTranslation::SetUnFollowed(TLinkTranslation value) {
    UnFollowed_ = value;
    if (OnChage) OnChage(*this);
}

void TOvelLinkTranslation::Assign(const TPersitentInterfaced& source) {
    const auto* other = dynamic_cast<const TOvelLinkTranslation*>(&source);
    if (other == nullptr) return TPersitentInterfaced::Assign(source);
    // Assigning an object to itself would change nothing but still raise OnChage twice.
    if (other == this) return;
    // Copied first because it raises no event: both OnChage calls below then see the new flag.
    // During the first of them UnFollowed_ still has its old value; the second sees all three in
    // place.
    Enabled_ = other->Enabled_;
    SetFollowed(other->Followed_);
    SetUnFollowed(other->UnFollowed_);
}

void TOvelLinkTranslation::LoadSettings(IOvelCustomIniFile& store, std::string_view section, bool) {
    // Read ahead of the translations, as in Assign, so handlers see the loaded flag. A load raises
    // OnChage twice even if the store holds the present values.
    Enabled_ = store.ReadBool(section, "Enabled", true);
    SetFollowed(ReadEnumSetting(store, section, "FFollowed", eltNone, EltOffline));
    SetUnFollowed(ReadEnumSetting(store, section, "FUnFollowed", eltNone, EltOffline));
}

void TOvelLinkTranslation::SaveSettings(IOvelCustomIniFile& store, std::string_view section, bool) const {
    // The key names must match those in LoadSettings, or saved values are not found again.
    WriteEnumSetting(store, section, "FFollowed", Followed_);
    WriteEnumSetting(store, section, "FUnFollowed", UnFollowed_);
    store.WriteBool(section, "Enabled", Enabled_);
}

}  // namespace tessarine
