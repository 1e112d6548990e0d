/*
 * Keeps the default project folder and the disk-space limit, and passes them between the settings
 * store, other code and plug-ins. Loading and plug-in writes use the same folder setter as other
 * callers, so a folder that does not exist yet is created on either path. Plug-ins reach the
 * values through an inner adapter that holds no values of its own.
 */
#include "options/directories.h"

#include <filesystem>
#include <system_error>

#include "foundation/special_folders.h"
#include "settings/settings_plugin_interfaces.h"

namespace tessarine {

// Lives in the owner's unique_ptr, so the reference to the owner stays valid as long as the
// adapter does. GuardedSettingsCall supplies the result code of each operation.
class TOvelDirectories::TPlugin final : public IOvelDirectories {
public:
    explicit TPlugin(TOvelDirectories& owner) : Owner_(owner) {}
    void* QueryInterface(const TGUID& iid) override { return Owner_.QueryInterface(iid); }
    TSettingsResult GetDownDirectory(std::string& value) override {
        return GuardedSettingsCall([&] { value = Owner_.DownDirectory(); });
    }
    TSettingsResult SetDownDirectory(const std::string& value) override {
        return GuardedSettingsCall([&] { Owner_.SetDownDirectory(value); });
    }
    TSettingsResult GetDiskSpaceLimit(int64_t& value) override {
        return GuardedSettingsCall([&] { value = Owner_.DiskSpaceLimit(); });
    }
    TSettingsResult SetDiskSpaceLimit(int64_t value) override {
        return GuardedSettingsCall([&] { Owner_.SetDiskSpaceLimit(value); });
    }

private:
    TOvelDirectories& Owner_;
};

TOvelDirectories::TOvelDirectories() : Plugin_(std::make_unique<TPlugin>(*this)) {}
TOvelDirectories::~TOvelDirectories() = default;

void* TOvelDirectories::QueryInterface(const TGUID& iid) {
    // The cast fixes which base pointer goes into the void*; the caller must cast it back to
    // exactly IOvelDirectories*.
    if (iid == IOvelDirectories::IID) return static_cast<IOvelDirectories*>(Plugin_.get());
    return TPersitentInterfaced::QueryInterface(iid);
}

std::string TOvelDirectories::DefaultDownDirectory() {
    return SpecialFolder(sfDocuments) + "/" + kWebsitesFolder;
}

void TOvelDirectories::SetDownDirectory(std::string value) {
    DownDirectory_ = std::move(value);
    if (DownDirectory_.empty()) return;
    // The error_code overloads report file-system trouble as values, so an unreachable path ends
    // in the fallback below instead of an exception.
    std::error_code error;
    if (std::filesystem::exists(DownDirectory_, error)) return;
    std::filesystem::create_directories(DownDirectory_, error);
    if (error || !std::filesystem::is_directory(DownDirectory_, error)) DownDirectory_ = SpecialFolder(sfDocuments);
}

void TOvelDirectories::Assign(const TPersitentInterfaced& source) {
    const auto* other = dynamic_cast<const TOvelDirectories*>(&source);
    if (other == nullptr) return TPersitentInterfaced::Assign(source);
    DownDirectory_ = other->DownDirectory_;
    DiskSpaceLimit_ = other->DiskSpaceLimit_;
}

void TOvelDirectories::LoadSettings(IOvelCustomIniFile& store, std::string_view section) {
    std::string folder = store.ReadString(section, "FDownDirectory", "");
    SetDownDirectory(folder.empty() ? DefaultDownDirectory() : std::move(folder));
    // A missing key gives 5000, whereas an object that was never loaded holds 0.
    DiskSpaceLimit_ = store.ReadInteger(section, "FDiskSpaceLimit", static_cast<int32_t>(kMissingDiskSpaceLimit));
}

void TOvelDirectories::SaveSettings(IOvelCustomIniFile& store, std::string_view section) const {
    store.WriteString(section, "FDownDirectory", DownDirectory_);
    store.WriteInteger(section, "FDiskSpaceLimit", static_cast<int32_t>(DiskSpaceLimit_));
}

}  // namespace tessarine
