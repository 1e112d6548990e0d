// The program as plug-ins see it: the views of the plug-in package
// (tessarine/plugin_host.h) over the options, the options file, the project
// windows and their engines, and the automation object over the main
// window.
//
// Every view catches what it calls: nothing throws across the plug-in
// boundary, failures answer prFailed or an empty value.
//
// Ownership: a view refers to its object and never owns it. The automation
// view keeps one view per open project window and drops those of windows
// that have closed whenever it is asked again. Threads: the main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <tessarine/plugin_host.h>

#include "options/options.h"

namespace tessarine {

class TMainForm;
class TOvelDownload;
class TWWWDocForm;

class TPluginOptionsView final : public plugin::IOvelOptions {
public:
    explicit TPluginOptionsView(TOvelOptions& options) : Options_(options) {}
    int32_t GetUserAgent(std::string& value) override;
    int32_t GetLanguage(std::string& value) override;
    int32_t Save() override;

private:
    TOvelOptions& Options_;
};

// The options file during one load or save event.
class TPluginStoreView final : public plugin::IOvelSettingsStore {
public:
    explicit TPluginStoreView(IOvelCustomIniFile& store) : Store_(store) {}
    std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) override;
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) override;
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) override;
    void WriteString(const std::string& section, const std::string& key, const std::string& value) override;
    void WriteInteger(const std::string& section, const std::string& key, int32_t value) override;
    void WriteBool(const std::string& section, const std::string& key, bool value) override;
    bool SectionExists(const std::string& section) override;
    bool ValueExists(const std::string& section, const std::string& key) override;
    void EraseSection(const std::string& section) override;

private:
    IOvelCustomIniFile& Store_;
};

class TPluginDownloadView final : public plugin::IOvelDownload {
public:
    explicit TPluginDownloadView(TOvelDownload& engine) : Engine_(engine) {}
    plugin::TOvelState State() override;
    std::string ProjectName() override;
    std::vector<std::string> StartURLs() override;
    int32_t ReadyCount() override;
    int32_t QueueCount() override;
    int32_t WorkingCount() override;
    int32_t FailedCount() override;
    int32_t IgnoredCount() override;
    int32_t EmailCount() override;

private:
    TOvelDownload& Engine_;
};

class TPluginDocumentFormView final : public plugin::IOvelDocumentForm {
public:
    explicit TPluginDocumentFormView(TWWWDocForm& window);
    std::string Caption() override;
    std::string FileName() override;
    plugin::IOvelDownload* Download() override { return &Download_; }

private:
    TWWWDocForm& Window_;
    TPluginDownloadView Download_;
};

// The automation object (ITessarine) and the open projects as plug-ins see
// them, answered from the main window and its list of project windows.
class TPluginAutomation final : public plugin::ITessarine, private plugin::IOvelDocuments {
public:
    TPluginAutomation(TMainForm& main, TOvelOptions& options);

    // ITessarine
    int32_t Get_Documents(plugin::IOvelDocuments*& value) override;
    int32_t Get_Options(plugin::IOvelOptions*& value) override;
    int32_t Get_Templates(void*& value) override;
    void ShowMessage(const std::string& text, const std::string& caption) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;

    // The view of a project window, made when first asked for.
    plugin::IOvelDocumentForm* ViewOf(TWWWDocForm* window);

private:
    // IOvelDocuments
    int32_t Count() override;
    int32_t DownloadingCount() override;
    int32_t DocIndex() override;
    void SetDocIndex(int32_t index) override;
    plugin::IOvelDocumentForm* ActiveDocument() override;
    plugin::IOvelDocumentForm* Document(int32_t index) override;
    int32_t IndexOfCaption(const std::string& caption) override;
    int32_t IndexOfFileName(const std::string& fileName) override;

    TMainForm& Main_;
    TPluginOptionsView Options_;
    std::map<const TWWWDocForm*, std::unique_ptr<TPluginDocumentFormView>> Views_;
};

}  // namespace tessarine
