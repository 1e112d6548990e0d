// The program's folders: the default folder of new project files (created
// with its parents when it is set) and the disk-space limit, stored in
// "FDirectories".
//
// Owned by the options; main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/ini_files.h"
#include "foundation/interfaced.h"
#include "settings/settings_types.h"

namespace tessarine {

// Values for plug-ins; every operation answers srOk or srFailed.
class IOvelDirectories : public IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{08A93950-0FA5-5143-83A8-53DE1B14DC58}");

    virtual TSettingsResult GetDownDirectory(std::string& value) = 0;
    virtual TSettingsResult SetDownDirectory(const std::string& value) = 0;
    virtual TSettingsResult GetDiskSpaceLimit(int64_t& value) = 0;
    virtual TSettingsResult SetDiskSpaceLimit(int64_t value) = 0;

protected:
    ~IOvelDirectories() = default;
};

class TOvelDirectories final : public TPersitentInterfaced {
public:
    static constexpr int64_t kMissingDiskSpaceLimit = 5000;
    static constexpr const char* kWebsitesFolder = "Tessarine Websites";

    TOvelDirectories();
    ~TOvelDirectories() override;
    TOvelDirectories(const TOvelDirectories&) = delete;
    TOvelDirectories& operator=(const TOvelDirectories&) = delete;

    void* QueryInterface(const TGUID& iid) override;

    // The documents folder followed by "/Tessarine Websites".
    static std::string DefaultDownDirectory();

    const std::string& DownDirectory() const { return DownDirectory_; }
    // Stores the folder and creates it, with its missing parents, when it is
    // not empty and does not exist; when it cannot be created the documents
    // folder is taken instead.
    void SetDownDirectory(std::string value);
    // Stored as a 32-bit integer; its unit belongs to whoever checks free space.
    int64_t DiskSpaceLimit() const { return DiskSpaceLimit_; }
    void SetDiskSpaceLimit(int64_t value) { DiskSpaceLimit_ = value; }

    // Copies both values; the folder without creating it again.
    void Assign(const TPersitentInterfaced& source) override;

    // An empty or missing folder becomes DefaultDownDirectory() through the setter.
    void LoadSettings(IOvelCustomIniFile& store, std::string_view section);
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section) const;

private:
    class TPlugin;

    std::string DownDirectory_;
    int64_t DiskSpaceLimit_ = 0;
    std::unique_ptr<TPlugin> Plugin_;
};

}  // namespace tessarine
