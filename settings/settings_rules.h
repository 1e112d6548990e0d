// The keyword rules of a project for directories, file names and servers:
// each an included and an excluded keyword list with an Enabled switch
// (TOvelRules) plus the choice of rule of its kind. How a link is judged
// against them belongs to the link acceptance of the engine.
//
// Owned by the project's settings, used on the main thread; the filter
// thread reads them while the engine runs (the engine serialises that).
#pragma once

#include <memory>
#include <string_view>

#include "foundation/check_strings.h"
#include "foundation/ini_files.h"
#include "foundation/interfaced.h"
#include "settings/settings_types.h"

namespace tessarine {

class TOvelRules : public TPersitentInterfaced {
public:
    TOvelRules();
    ~TOvelRules() override;
    TOvelRules(const TOvelRules&) = delete;
    TOvelRules& operator=(const TOvelRules&) = delete;

    // IOvelRules and the base interfaces.
    void* QueryInterface(const TGUID& iid) override;

    TCheckStrings& IncludedKeywords() { return IncludedKeywords_; }
    const TCheckStrings& IncludedKeywords() const { return IncludedKeywords_; }
    TCheckStrings& ExcludedKeywords() { return ExcludedKeywords_; }
    const TCheckStrings& ExcludedKeywords() const { return ExcludedKeywords_; }
    bool Enabled() const { return Enabled_; }
    void SetEnabled(bool value) { Enabled_ = value; }

    // Copies both keyword lists (values and checked states) and Enabled from
    // any rule set; the kind-specific value only between rule sets of one kind.
    void Assign(const TPersitentInterfaced& source) override;

    virtual void LoadSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode);
    virtual void SaveSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode) const;

private:
    class TPlugin;

    TCheckStrings IncludedKeywords_;
    TCheckStrings ExcludedKeywords_;
    bool Enabled_ = false;
    std::unique_ptr<TPlugin> Plugin_;
};

class TOvelDirectoryRules final : public TOvelRules {
public:
    TOvelDirectoryRules();
    ~TOvelDirectoryRules() override;

    void* QueryInterface(const TGUID& iid) override;

    TOvelDirRules DirectoryRules() const { return DirectoryRules_; }
    void SetDirectoryRules(TOvelDirRules value) { DirectoryRules_ = value; }

    void Assign(const TPersitentInterfaced& source) override;
    void LoadSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode) override;
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode) const override;

private:
    class TPlugin;

    TOvelDirRules DirectoryRules_ = edrOnlyStartingDirectory;
    std::unique_ptr<TPlugin> Plugin_;
};

class TOvelFileRules final : public TOvelRules {
public:
    TOvelFileRules();
    ~TOvelFileRules() override;

    void* QueryInterface(const TGUID& iid) override;

    TOvelFilesRules FileRules() const { return FileRules_; }
    void SetFileRules(TOvelFilesRules value) { FileRules_ = value; }

    void Assign(const TPersitentInterfaced& source) override;
    void LoadSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode) override;
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode) const override;

private:
    class TPlugin;

    TOvelFilesRules FileRules_ = efrAll;
    std::unique_ptr<TPlugin> Plugin_;
};

class TOvelServerRules final : public TOvelRules {
public:
    TOvelServerRules();
    ~TOvelServerRules() override;

    void* QueryInterface(const TGUID& iid) override;

    TOvelServersRules ServerRules() const { return ServerRules_; }
    void SetServerRules(TOvelServersRules value) { ServerRules_ = value; }
    // Follow other hosts of the same domain.
    bool FollowApropiateDomains() const { return FollowApropiateDomains_; }
    void SetFollowApropiateDomains(bool value) { FollowApropiateDomains_ = value; }
    // Protocols allowed besides the starting one (esrStartingProtocolAnd).
    bool HTTP() const { return HTTP_; }
    void SetHTTP(bool value) { HTTP_ = value; }
    bool HTTPS() const { return HTTPS_; }
    void SetHTTPS(bool value) { HTTPS_ = value; }
    bool FTP() const { return FTP_; }
    void SetFTP(bool value) { FTP_ = value; }

    void Assign(const TPersitentInterfaced& source) override;
    void LoadSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode) override;
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section, bool templateMode) const override;

private:
    class TPlugin;

    TOvelServersRules ServerRules_ = esrAll;
    bool FollowApropiateDomains_ = false;
    bool HTTP_ = false;
    bool HTTPS_ = false;
    bool FTP_ = false;
    std::unique_ptr<TPlugin> Plugin_;
};

}  // namespace tessarine
