// TOvelOptions: the program-wide options, one instance for the whole
// program, created by the main window (or the command line) and handed to
// every project. It holds every option sub-object, reads and writes them in
// "config.dat" in the configuration folder, asks the confirmations, and
// offers its actions to the loaded plug-ins first.
//
// The options file is held in memory from construction to destruction.
// Other writers of "config.dat" (the recent-projects list, the project
// window's list layouts in "Controls") write into Store() rather than into
// the file, so a later SaveOptions never puts older entries back over theirs.
//
// Threads: the main thread only (the dialer's worker is described in
// options/dialer.h). Handlers are set before LoadOptions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ini_files.h"
#include "foundation/interfaced.h"
#include "foundation/main_loop.h"
#include "options/confirmations.h"
#include "options/dialer.h"
#include "options/directories.h"
#include "options/disconnect.h"
#include "options/html_compiler.h"
#include "options/image_viewer_options.h"
#include "options/internet_connection.h"
#include "options/language_store.h"
#include "options/options_section.h"
#include "options/options_plugins.h"
#include "options/options_questions.h"
#include "options/proxies.h"
#include "options/trouble_shooter.h"
#include "options/utility_apps.h"

namespace tessarine {

class TOvelOptions;

// The options for plug-ins; every operation answers srOk or srFailed.
class IOvelOptions : public IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{9FDAA48C-0526-5A44-83DB-FBCB36FAE182}");

    virtual TSettingsResult GetConfirmation(IOvelConfirmations*& value) = 0;
    virtual TSettingsResult GetDirectories(IOvelDirectories*& value) = 0;
    virtual TSettingsResult GetUserAgent(std::string& value) = 0;
    virtual TSettingsResult Save() = 0;

protected:
    ~IOvelOptions() = default;
};

class TOvelOptions final : public TComponentInterfaced {
public:
    static constexpr const char* kFileName = "config.dat";
    // The default of the stored-secret key setting.
    static constexpr const char* kDefaultStoredSecretKey = "Q8T3WV";
    // Where that setting lives in the options file.
    static constexpr const char* kSecretSection = "FStoredSecret";
    static constexpr const char* kSecretKey = "StoredSecretKey";

    using TNotifyEvent = std::function<void(TOvelOptions& sender)>;
    using TMRUEvent = std::function<void(TOvelOptions& sender, TOvelMemIniFile& store)>;

    // `loop` (may be null: no disconnect clock) is the main loop; it
    // outlives the options. `configFolder` empty means the user's
    // configuration folder ($XDG_CONFIG_HOME/tessarine). The file is read
    // into memory now; the settings are read by LoadOptions. A file that
    // exists but cannot be read leaves the options at their defaults, and
    // SaveOptions then refuses to replace it.
    explicit TOvelOptions(IMainLoop* loop = nullptr, std::string configFolder = {},
                          TComponentInterfaced* owner = nullptr);
    ~TOvelOptions() override;
    TOvelOptions(const TOvelOptions&) = delete;
    TOvelOptions& operator=(const TOvelOptions&) = delete;

    // IOvelOptions and the base interfaces.
    void* QueryInterface(const TGUID& iid) override;

    const std::string& ConfigFolder() const { return ConfigFolder_; }
    // ConfigFolder() + "/config.dat".
    const std::string& FileName() const { return FilePath_; }
    TOvelMemIniFile& Store() { return *Store_; }
    IMainLoop* MainLoop() const { return Loop_; }
    TOptionsPlugins& Plugins() { return Plugins_; }
    TOptionsQuestions& Questions() { return Questions_; }

    // Sub-objects, in the order of the options file.
    TOvelInternetConnection& InternetConnection() { return *InternetConnection_; }
    TOvelInternetDial& InternetDialUp() { return *InternetDialUp_; }
    TOvelInternetDisconnect& InternetDisconnect() { return *InternetDisconnect_; }
    TOvelProxyFTP& ProxyFTP() { return *ProxyFTP_; }
    TOvelProxyHTTP& ProxyHTTP() { return *ProxyHTTP_; }
    TOvelUtilityApps& ExtBrowsers() { return ExtBrowsers_; }
    TOvelUtilityApps& ExtEditors() { return ExtEditors_; }
    TOvelUtilityApps& ExtViewers() { return ExtViewers_; }
    TOvelTroubleShooter& TroubleShooter() { return TroubleShooter_; }
    TOvelDirectories& Directories() { return Directories_; }
    IOptionsSection* Integration() const { return Integration_.get(); }
    void SetIntegration(std::unique_ptr<IOptionsSection> value) { Integration_ = std::move(value); }
    TOvelConfirmations& Confirmation() { return Confirmation_; }
    TOvelHTMLCompiler& HTMLCompiler() { return HTMLCompiler_; }
    IOptionsSection* Catchpad() const { return Catchpad_.get(); }
    void SetCatchpad(std::unique_ptr<IOptionsSection> value) { Catchpad_ = std::move(value); }
    TOvelImageViewer& ImageViewer() { return ImageViewer_; }
    // The plug-in libraries to load at start.
    TOvelPluginList& PluginList() { return PluginList_; }

    // The interface language file's name ("Deutsch.lni"); empty for the
    // windows' own texts. With a language store, setting it (and loading
    // the options) selects that file of the store's folder at once.
    const std::string& Language() const { return Language_; }
    void SetLanguage(std::string value);
    // The store the language name selects in; null (none) by default. The
    // store outlives the options or is taken away first. Giving one points
    // it at LanguageFolder(), which gets the shipped language files first.
    TLanguageStore* LanguageStore() const { return LanguageStore_; }
    void SetLanguageStore(TLanguageStore* store);
    // ConfigFolder() + "/Languages".
    std::string LanguageFolder() const { return ConfigFolder_ + "/Languages"; }
    // Whether the tips of the day show when the program starts (stored in
    // kTipsSection/kTipsKey, on when missing).
    static constexpr const char* kTipsSection = "FTips";
    static constexpr const char* kTipsKey = "FShowAtStartup";
    bool ShowTipsAtStartup() const { return ShowTipsAtStartup_; }
    void SetShowTipsAtStartup(bool value) { ShowTipsAtStartup_ = value; }
    // Toolbar style 2 (".NET"), 3 ("XP") or 4 ("Office 11"); the setter
    // raises OnToolbarStyle when the value changes.
    uint8_t ToolbarStyle() const { return ToolbarStyle_; }
    void SetToolbarStyle(uint8_t value);
    // The text the key of stored secrets (passwords in settings files) is
    // derived from; the setter makes it the program's key at once.
    const std::string& StoredSecretKey() const { return StoredSecretKey_; }
    void SetStoredSecretKey(std::string value);

    // Reads every section in order (plug-ins before and after, OnLoadMRU,
    // language, toolbar style, tips), then reopens the projects saved for recovery.
    // Missing keys take their defaults; nothing here fails on the file's content.
    void LoadOptions();
    // Writes everything in the same order and then the file, replacing it
    // whole; any error ends the save with kOptionsFailed (LastSaveError()
    // tells why) and leaves the file as it was.
    TOptionsResult SaveOptions();
    const std::string& LastSaveError() const { return LastSaveError_; }

    // The confirmation questions; each answers whether the action is allowed.
    bool CloseDocument(IInterface* document);
    bool ChangeBaseURL(const std::vector<std::string>& newUrls);
    bool CloseApplication();
    bool DeleteFiles(const std::vector<std::string>& links);
    bool HangUp();
    bool CloseWizard();

    // The user-agent text of the internet connection, after the plug-ins.
    std::string UserAgent() { return InternetConnection_->UserAgent(); }

    // Events for the main window.
    TMRUEvent OnLoadMRU;
    TMRUEvent OnSaveMRU;
    TNotifyEvent OnToolbarStyle;
    // Plug-in manager: load the configured libraries (after "FPlugins" is read).
    std::function<void(TOvelOptions& sender, const std::vector<std::string>& files)> OnLoadPlugins;
    // Forwarded from the disconnect settings.
    std::function<void(TOvelOptions& sender, bool& inProgress)> OnAskIfDownloads;
    std::function<void(TOvelOptions& sender, TAutoSavedDocs& list)> OnAutoSave;
    std::function<void(TOvelOptions& sender, int& count)> OnDocCount;
    std::function<void(TOvelOptions& sender, int index, IInterface*& project)> OnDocInfoNeeded;
    std::function<void(TOvelOptions& sender, IInterface* project)> OnDocNeedToClose;
    std::function<void(TOvelOptions& sender, const std::string& fileName)> OnDocNeedToOpen;
    TNotifyEvent OnStopDownloads;
    TNotifyEvent OnShutDown;

private:
    class TPlugin;
    // Runs the plug-in round of a confirmation, then the question.
    template <class Member, class... Args>
    bool Confirm(TConfirmationKind kind, Member hook, Args&&... args);
    void ReadSections(TOvelMemIniFile& store);
    void WriteSections(TOvelMemIniFile& store);
    void SelectStoredLanguage();

    IMainLoop* Loop_;
    std::string ConfigFolder_;
    std::string FilePath_;
    std::unique_ptr<TOvelMemIniFile> Store_;
    bool StoreUnreadable_ = false;
    std::string LastSaveError_;
    TOptionsPlugins Plugins_;
    TOptionsQuestions Questions_;

    std::unique_ptr<TOvelInternetConnection> InternetConnection_;
    std::unique_ptr<TOvelInternetDial> InternetDialUp_;
    std::unique_ptr<TOvelInternetDisconnect> InternetDisconnect_;
    std::unique_ptr<TOvelProxyFTP> ProxyFTP_;
    std::unique_ptr<TOvelProxyHTTP> ProxyHTTP_;
    TOvelUtilityApps ExtBrowsers_;
    TOvelUtilityApps ExtEditors_;
    TOvelUtilityApps ExtViewers_;
    TOvelTroubleShooter TroubleShooter_;
    TOvelDirectories Directories_;
    std::unique_ptr<IOptionsSection> Integration_;
    TOvelConfirmations Confirmation_;
    TOvelHTMLCompiler HTMLCompiler_;
    std::unique_ptr<IOptionsSection> Catchpad_;
    TOvelImageViewer ImageViewer_;
    TOvelPluginList PluginList_;
    std::string Language_;
    TLanguageStore* LanguageStore_ = nullptr;
    uint8_t ToolbarStyle_ = 2;
    bool ShowTipsAtStartup_ = true;
    std::string StoredSecretKey_ = kDefaultStoredSecretKey;
    std::unique_ptr<TPlugin> Plugin_;
};

}  // namespace tessarine
