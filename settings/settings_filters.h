// The file-category filters of a project (text, images, video, audio,
// archives): whether the category is downloaded, from where, which
// extensions belong to it and within which sizes.
//
// Owned by the project's settings, used on the main thread; the filter
// thread reads them, and may add an unknown extension to the text
// category, while the engine runs (the engine serialises that).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "foundation/check_strings.h"
#include "foundation/ini_files.h"
#include "foundation/interfaced.h"
#include "settings/settings_owner.h"
#include "settings/settings_types.h"

namespace tessarine {

// One size bound of a category, in kilobytes of 1024 bytes.
class TOvelFileSize final : public TPersitentInterfaced {
public:
    TOvelFileSize();
    ~TOvelFileSize() override;
    TOvelFileSize(const TOvelFileSize&) = delete;
    TOvelFileSize& operator=(const TOvelFileSize&) = delete;

    void* QueryInterface(const TGUID& iid) override;

    int32_t Size() const { return Size_; }
    void SetSize(int32_t value) { Size_ = value; }
    bool Enabled() const { return Enabled_; }
    void SetEnabled(bool value) { Enabled_ = value; }

    void Assign(const TPersitentInterfaced& source) override;

    // Keys `prefix` + "Size" (missing: 0) and `prefix` + "Enabled" (missing: true).
    void LoadSettings(IOvelCustomIniFile& store, std::string_view section, std::string_view prefix);
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section, std::string_view prefix) const;

private:
    class TPlugin;

    int32_t Size_ = 0;
    bool Enabled_ = false;
    std::unique_ptr<TPlugin> Plugin_;
};

class TOvelFileFilters final : public TPersitentInterfaced {
public:
    // `owner` (may be null) is the project that holds the filter; it outlives it.
    explicit TOvelFileFilters(ISettingsOwner* owner = nullptr);
    ~TOvelFileFilters() override;
    TOvelFileFilters(const TOvelFileFilters&) = delete;
    TOvelFileFilters& operator=(const TOvelFileFilters&) = delete;

    void* QueryInterface(const TGUID& iid) override;

    ISettingsOwner* Owner() const { return Owner_; }

    // The category is downloaded at all.
    bool Download() const { return Download_; }
    void SetDownload(bool value) { Download_ = value; }
    TFileFiltersLocation FileLocation() const { return FileLocation_; }
    void SetFileLocation(TFileFiltersLocation value) { FileLocation_ = value; }
    // The category's extensions, without the dot.
    TCheckStrings& FileExtensions() { return FileExtensions_; }
    const TCheckStrings& FileExtensions() const { return FileExtensions_; }
    TFileFiltersExtension FileExtensionsUsage() const { return FileExtensionsUsage_; }
    void SetFileExtensionsUsage(TFileFiltersExtension value) { FileExtensionsUsage_ = value; }
    TOvelFileSize& FileMinSize() { return FileMinSize_; }
    const TOvelFileSize& FileMinSize() const { return FileMinSize_; }
    TOvelFileSize& FileMaxSize() { return FileMaxSize_; }
    const TOvelFileSize& FileMaxSize() const { return FileMaxSize_; }
    TFileFiltersSize FileSizeUsage() const { return FileSizeUsage_; }
    void SetFileSizeUsage(TFileFiltersSize value) { FileSizeUsage_ = value; }

    // Copies every value into this filter's own objects (extensions with
    // their checked states, both size bounds); the owner stays.
    void Assign(const TPersitentInterfaced& source) override;

    void LoadSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode);
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode) const;

private:
    class TPlugin;

    ISettingsOwner* Owner_;
    bool Download_ = true;
    TFileFiltersLocation FileLocation_ = fflStartingServer;
    TCheckStrings FileExtensions_;
    TFileFiltersExtension FileExtensionsUsage_ = ffeAll;
    TOvelFileSize FileMinSize_;
    TOvelFileSize FileMaxSize_;
    TFileFiltersSize FileSizeUsage_ = ffsAll;
    std::unique_ptr<TPlugin> Plugin_;
};

}  // namespace tessarine
