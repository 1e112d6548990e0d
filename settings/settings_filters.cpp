/*
 * Holds the filter values of a file category and its two size bounds, moves them to and from a
 * settings store, and offers them to plug-ins. Each class creates one nested adapter that refers
 * back to it; the class's QueryInterface hands out that adapter for its own interface and leaves
 * other IDs to the base class. Calls on the adapter read and change the same fields that
 * LoadSettings fills and SaveSettings writes. A filter passes its section on to both bounds, each
 * under its own key prefix.
 */
#include "settings/settings_filters.h"

#include <string>

#include "settings/settings_encoding.h"
#include "settings/settings_plugin_interfaces.h"

namespace tessarine {

// ----------------------------------------------------------- TOvelFileSize

class TOvelFileSize::TPlugin final : public IOvelFileSize {
public:
    explicit TPlugin(TOvelFileSize& owner) : Owner_(owner) {}

    // Goes back to the owner, so the adapter and the object answer every interface ID alike.
    void* QueryInterface(const TGUID& iid) override { return Owner_.QueryInterface(iid); }

    TSettingsResult GetSize(int32_t& value) override {
        // The body runs as a lambda inside GuardedSettingsCall, whose result is the status for the
        // caller; the value itself leaves through the reference. The other accessors follow the
        // same pattern.
        return GuardedSettingsCall([&] { value = Owner_.Size(); });
    }
    TSettingsResult SetSize(int32_t value) override {
        return GuardedSettingsCall([&] { Owner_.SetSize(value); });
    }
    TSettingsResult GetEnabled(bool& value) override {
        return GuardedSettingsCall([&] { value = Owner_.Enabled(); });
    }
    TSettingsResult SetEnabled(bool value) override {
        return GuardedSettingsCall([&] { Owner_.SetEnabled(value); });
    }

private:
    // A reference, not a copy, so changes take effect at once. The owner holds the adapter, so an
    // interface pointer obtained from it is valid only while the owner lives.
    TOvelFileSize& Owner_;
};

TOvelFileSize::TOvelFileSize() : Plugin_(std::make_unique<TPlugin>(*this)) {}
// Defined here because TPlugin is complete only in this file, and unique_ptr needs the complete
// type to delete it.
TOvelFileSize::~TOvelFileSize() = default;

void* TOvelFileSize::QueryInterface(const TGUID& iid) {
    // The cast to the interface must come before the conversion to void*, because the caller turns
    // the pointer back into exactly that type.
    if (iid == IOvelFileSize::IID) return static_cast<IOvelFileSize*>(Plugin_.get());
    return TPersitentInterfaced::QueryInterface(iid);
}

void TOvelFileSize::Assign(const TPersitentInterfaced& source) {
    // The pointer form of dynamic_cast gives null for another type, and the base class then
    // handles the mismatch. Plugin_ is not copied, as each object's adapter must keep pointing to
    // its own owner.
    const auto* other = dynamic_cast<const TOvelFileSize*>(&source);
    if (other == nullptr) return TPersitentInterfaced::Assign(source);
    Size_ = other->Size_;
    Enabled_ = other->Enabled_;
}

// The prefix is joined directly to the name: "FFileMinSize" gives the keys "FFileMinSizeSize" and
// "FFileMinSizeEnabled". A missing "Enabled" reads as true, although a newly built bound starts
// disabled.
void TOvelFileSize::LoadSettings(IOvelCustomIniFile& store, std::string_view section, std::string_view prefix) {
    Size_ = store.ReadInteger(section, std::string(prefix) + "Size", 0);
    Enabled_ = store.ReadBool(section, std::string(prefix) + "Enabled", true);
}

void TOvelFileSize::SaveSettings(IOvelCustomIniFile& store, std::string_view section,
                                 std::string_view prefix) const {
    store.WriteInteger(section, std::string(prefix) + "Size", Size_);
    store.WriteBool(section, std::string(prefix) + "Enabled", Enabled_);
}

// -------------------------------------------------------- TOvelFileFilters

class TOvelFileFilters::TPlugin final : public IOvelFileFilters {
public:
    explicit TPlugin(TOvelFileFilters& owner) : Owner_(owner) {}

    void* QueryInterface(const TGUID& iid) override { return Owner_.QueryInterface(iid); }

    TSettingsResult GetDownload(bool& value) override {
        return GuardedSettingsCall([&] { value = Owner_.Download(); });
    }
    TSettingsResult SetDownload(bool value) override {
        return GuardedSettingsCall([&] { Owner_.SetDownload(value); });
    }
    TSettingsResult GetFileLocation(TFileFiltersLocation& value) override {
        return GuardedSettingsCall([&] { value = Owner_.FileLocation(); });
    }
    TSettingsResult SetFileLocation(TFileFiltersLocation value) override {
        return GuardedSettingsCall([&] { Owner_.SetFileLocation(value); });
    }
    TSettingsResult GetFileExtensions(TCheckStrings*& value) override {
        // Hands out the filter's own list, so edits through the pointer change the filter
        // directly.
        return GuardedSettingsCall([&] { value = &Owner_.FileExtensions(); });
    }
    TSettingsResult SetFileExtensions(const TCheckStrings& value) override {
        // Copies the entries into the existing list, so a pointer from GetFileExtensions still
        // refers to the filter's list afterwards.
        return GuardedSettingsCall([&] { CopyCheckStrings(Owner_.FileExtensions(), value); });
    }
    TSettingsResult GetFileExtensionsUsage(TFileFiltersExtension& value) override {
        return GuardedSettingsCall([&] { value = Owner_.FileExtensionsUsage(); });
    }
    TSettingsResult SetFileExtensionsUsage(TFileFiltersExtension value) override {
        return GuardedSettingsCall([&] { Owner_.SetFileExtensionsUsage(value); });
    }
    TSettingsResult GetFileMinSize(IOvelFileSize*& value) override {
        // Gives the bound's own interface. The bounds have no setters here; a caller changes them
        // through the interface it receives.
        return GuardedSettingsCall([&] { value = Query<IOvelFileSize>(&Owner_.FileMinSize()); });
    }
    TSettingsResult GetFileMaxSize(IOvelFileSize*& value) override {
        return GuardedSettingsCall([&] { value = Query<IOvelFileSize>(&Owner_.FileMaxSize()); });
    }
    TSettingsResult GetFileSizeUsage(TFileFiltersSize& value) override {
        return GuardedSettingsCall([&] { value = Owner_.FileSizeUsage(); });
    }
    TSettingsResult SetFileSizeUsage(TFileFiltersSize value) override {
        return GuardedSettingsCall([&] { Owner_.SetFileSizeUsage(value); });
    }

private:
    TOvelFileFilters& Owner_;
};

// Plugin_ is the last member declared, so the adapter is built after the values it reaches and
// destroyed before them.
TOvelFileFilters::TOvelFileFilters(ISettingsOwner* owner)
    : Owner_(owner), Plugin_(std::make_unique<TPlugin>(*this)) {}
TOvelFileFilters::~TOvelFileFilters() = default;

void* TOvelFileFilters::QueryInterface(const TGUID& iid) {
    if (iid == IOvelFileFilters::IID) return static_cast<IOvelFileFilters*>(Plugin_.get());
    return TPersitentInterfaced::QueryInterface(iid);
}

void TOvelFileFilters::Assign(const TPersitentInterfaced& source) {
    const auto* other = dynamic_cast<const TOvelFileFilters*>(&source);
    if (other == nullptr) return TPersitentInterfaced::Assign(source);
    Download_ = other->Download_;
    FileLocation_ = other->FileLocation_;
    // The list and both bounds are copied by content, so the two filters share nothing afterwards
    // and adapters already handed out stay valid.
    CopyCheckStrings(FileExtensions_, other->FileExtensions_);
    FileExtensionsUsage_ = other->FileExtensionsUsage_;
    FileMinSize_.Assign(other->FileMinSize_);
    FileMaxSize_.Assign(other->FileMaxSize_);
    FileSizeUsage_ = other->FileSizeUsage_;
}

// The template flag is unnamed because it changes nothing: projects and templates use the same
// keys and defaults.
void TOvelFileFilters::LoadSettings(IOvelCustomIniFile& store, std::string_view section, bool) {
    Download_ = store.ReadBool(section, "FDownload", true);
    // The last two arguments are the missing value and the highest valid ordinal; a stored number
    // beyond fflAySite therefore gives fflStartingServer.
    FileLocation_ = ReadEnumSetting(store, section, "FFileLocation", fflStartingServer, fflAySite);
    ReadCheckStrings(store, section, "FFileExtensions", FileExtensions_);
    FileExtensionsUsage_ = ReadEnumSetting(store, section, "FFileExtensionsUsage", ffeAll, ffeSelected);
    FileMinSize_.LoadSettings(store, section, "FFileMinSize");
    FileMaxSize_.LoadSettings(store, section, "FFileMaxSize");
    FileSizeUsage_ = ReadEnumSetting(store, section, "FFileSizeUsage", ffsAll, ffsSelected);
}

// Every key must match its counterpart in LoadSettings, or the value silently falls back to its
// default on the next load.
void TOvelFileFilters::SaveSettings(IOvelCustomIniFile& store, std::string_view section, bool) const {
    store.WriteBool(section, "FDownload", Download_);
    // Enumerations are stored as ordinals, so reordering their members would change the meaning of
    // existing files.
    WriteEnumSetting(store, section, "FFileLocation", FileLocation_);
    WriteCheckStrings(store, section, "FFileExtensions", FileExtensions_);
    WriteEnumSetting(store, section, "FFileExtensionsUsage", FileExtensionsUsage_);
    FileMinSize_.SaveSettings(store, section, "FFileMinSize");
    FileMaxSize_.SaveSettings(store, section, "FFileMaxSize");
    WriteEnumSetting(store, section, "FFileSizeUsage", FileSizeUsage_);
}

}  // namespace tessarine
