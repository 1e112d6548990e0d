// How a project recognises links in its pages (which tag kinds it follows,
// the extra recognisers, the recognition mode) and how the links of its
// stored pages are rewritten when shown or exported.
//
// Owned by the project's settings, used on the main thread. OnChage runs
// synchronously on the thread that changes the value and is skipped when empty.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "foundation/ini_files.h"
#include "foundation/interfaced.h"
#include "settings/settings_types.h"

namespace tessarine {

class TOvelTagsRecognition final : public TPersitentInterfaced {
public:
    // Every tag kind from eptAnchor to eptTH except eptRedirect.
    static constexpr TOvelTagSensibility kCreatedTagsSensibility =
        TOvelTagSensibility::FromBits(((1u << (eptTH + 1)) - 1u) & ~(1u << eptRedirect));

    TOvelTagsRecognition();
    ~TOvelTagsRecognition() override;
    TOvelTagsRecognition(const TOvelTagsRecognition&) = delete;
    TOvelTagsRecognition& operator=(const TOvelTagsRecognition&) = delete;

    void* QueryInterface(const TGUID& iid) override;

    TOvelTagSensibility TagsSensibility() const { return TagsSensibility_; }
    void SetTagsSensibility(TOvelTagSensibility value) { TagsSensibility_ = value; }
    TOvelRecognition Recognition() const { return Recognition_; }
    void SetRecognition(TOvelRecognition value) { Recognition_ = value; }
    TOvelRecognitionMode RecognitionMode() const { return RecognitionMode_; }
    void SetRecognitionMode(TOvelRecognitionMode value) { RecognitionMode_ = value; }

    void Assign(const TPersitentInterfaced& source) override;

    // The sets as "0"/"1" texts of 24 (tag kinds up to eptTH) and 3 characters.
    void LoadSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode);
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode) const;

private:
    class TPlugin;

    TOvelTagSensibility TagsSensibility_ = kCreatedTagsSensibility;
    TOvelRecognition Recognition_{ertHTML, ertJava, ertCSS};
    TOvelRecognitionMode RecognitionMode_ = erAggresive;
    std::unique_ptr<TPlugin> Plugin_;
};

class TOvelLinkTranslation final : public TPersitentInterfaced {
public:
    using TNotifyEvent = std::function<void(TOvelLinkTranslation& sender)>;

    TOvelLinkTranslation();
    ~TOvelLinkTranslation() override;
    TOvelLinkTranslation(const TOvelLinkTranslation&) = delete;
    TOvelLinkTranslation& operator=(const TOvelLinkTranslation&) = delete;

    void* QueryInterface(const TGUID& iid) override;

    // How links to downloaded files are rewritten; the setter raises OnChage.
    TLinkTranslation Followed() const { return Followed_; }
    void SetFollowed(TLinkTranslation value);
    // How links that are not downloaded are rewritten; the setter raises OnChage.
    TLinkTranslation UnFollowed() const { return UnFollowed_; }
    void SetUnFollowed(TLinkTranslation value);
    bool Enabled() const { return Enabled_; }
    void SetEnabled(bool value) { Enabled_ = value; }

    // The owner turns it into its OnLinkTranslation event.
    TNotifyEvent OnChage;

    // Copies the three values, the two translations through their setters.
    void Assign(const TPersitentInterfaced& source) override;

    // Loading sets both translations through their setters.
    void LoadSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode);
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode) const;

private:
    class TPlugin;

    TLinkTranslation Followed_ = EltOffline;
    TLinkTranslation UnFollowed_ = eltOnline;
    bool Enabled_ = true;
    std::unique_ptr<TPlugin> Plugin_;
};

}  // namespace tessarine
