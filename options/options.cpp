/*
 * Moves the program's options between their sub-objects and one ini store held in memory. The
 * constructor fills the store from the file, LoadOptions passes it to the sub-objects section by
 * section, and SaveOptions collects their values in it before writing the file. ReadSections and
 * WriteSections must agree on section names, or a saved section is not found again. Plug-ins reach
 * the options through the nested TPlugin adapter and take part through hooks around loading,
 * saving and most confirmations.
 */
#include "options/options.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "foundation/special_folders.h"
#include "foundation/stored_secret.h"
#include "options/option_values.h"
#include "options/shared_resources.h"
#include "settings/settings_plugin_interfaces.h"
#include "foundation/log_sink.h"

namespace tessarine {
namespace {

// The busy indicator for the length of a load or save.
class TBusyScope {
public:
    explicit TBusyScope(const std::function<void(bool)>& setBusy) : SetBusy_(setBusy) {
        if (SetBusy_) SetBusy_(true);
    }
    // Runs on every way out, including an exception. Nothing may escape from here, since an
    // exception leaving a destructor ends the program.
    ~TBusyScope() {
        try {
            if (SetBusy_) SetBusy_(false);
        } catch (...) {
            LogCaught("options: busy scope");
        }
    }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    // A reference, not a copy: the handler must outlive the scope, and one replaced in the
    // meantime receives the closing call.
    const std::function<void(bool)>& SetBusy_;
};

// A section kept by another part of the program, when that part is there.
void LoadSection(IOptionsSection* object, IOvelCustomIniFile& store, std::string_view section) {
    if (object != nullptr) object->LoadSettings(store, section);
}
// Without the object nothing is written, so the values read from the file stay in the store and
// survive the next save.
void SaveSection(const IOptionsSection* object, IOvelCustomIniFile& store, std::string_view section) {
    if (object != nullptr) object->SaveSettings(store, section);
}

}  // namespace

// Adapter that offers the options to plug-ins. It holds only a reference to the options, which own
// it, so its pointer is valid no longer than they are. Interface queries go back to the owner, so
// both objects answer for the same set of interfaces.
class TOvelOptions::TPlugin final : public IOvelOptions {
public:
    explicit TPlugin(TOvelOptions& owner) : Owner_(owner) {}
    void* QueryInterface(const TGUID& iid) override { return Owner_.QueryInterface(iid); }
    TSettingsResult GetConfirmation(IOvelConfirmations*& value) override {
        return GuardedSettingsCall([&] { value = Query<IOvelConfirmations>(&Owner_.Confirmation()); });
    }
    TSettingsResult GetDirectories(IOvelDirectories*& value) override {
        return GuardedSettingsCall([&] { value = Query<IOvelDirectories>(&Owner_.Directories()); });
    }
    TSettingsResult GetUserAgent(std::string& value) override {
        return GuardedSettingsCall([&] { value = Owner_.UserAgent(); });
    }
    TSettingsResult Save() override { return Owner_.SaveOptions() == kOptionsOk ? srOk : srFailed; }

private:
    TOvelOptions& Owner_;
};

// The folder falls back from the argument to the user's application data folder and then to the
// current directory, where the path becomes "./config.dat".
TOvelOptions::TOvelOptions(IMainLoop* loop, std::string configFolder, TComponentInterfaced* owner)
    : TComponentInterfaced(owner), Loop_(loop), ConfigFolder_(std::move(configFolder)) {
    if (ConfigFolder_.empty()) ConfigFolder_ = SpecialFolder(sfAppData);
    if (ConfigFolder_.empty()) ConfigFolder_ = ".";
    FilePath_ = ConfigFolder_ + "/" + kFileName;
    try {
        Store_ = std::make_unique<TOvelMemIniFile>(FilePath_);
    } catch (const std::exception&) {
        LogCaught("options: reading the options file");
        // An unreadable file is left alone: the options run on their defaults
        // and SaveOptions will not write over what we could not read.
        Store_ = std::make_unique<TOvelMemIniFile>();
        StoreUnreadable_ = true;
    }
    // These receive the options while they are still under construction: the paths and the store
    // are ready by now, but sub-objects created further down are still null.
    InternetConnection_ = std::make_unique<TOvelInternetConnection>(*this);
    InternetDialUp_ = std::make_unique<TOvelInternetDial>(*this);
    InternetDisconnect_ = std::make_unique<TOvelInternetDisconnect>(*this);
    ProxyFTP_ = std::make_unique<TOvelProxyFTP>(*this);
    ProxyHTTP_ = std::make_unique<TOvelProxyHTTP>(*this);
    Plugin_ = std::make_unique<TPlugin>(*this);
}

// Defined here because destroying the unique_ptr to TPlugin needs the complete class, which the
// header only declares.
TOvelOptions::~TOvelOptions() = default;

void* TOvelOptions::QueryInterface(const TGUID& iid) {
    // The cast to the interface comes before the conversion to void*, so the caller can turn the
    // result straight back into an IOvelOptions pointer.
    if (iid == IOvelOptions::IID) return static_cast<IOvelOptions*>(Plugin_.get());
    return TComponentInterfaced::QueryInterface(iid);
}

void TOvelOptions::SetToolbarStyle(uint8_t value) {
    // An unchanged value raises no event, so loading style 2 into fresh options stays silent.
    if (value == ToolbarStyle_) return;
    ToolbarStyle_ = value;
    if (OnToolbarStyle) OnToolbarStyle(*this);
}

void TOvelOptions::SetStoredSecretKey(std::string value) {
    StoredSecretKey_ = std::move(value);
    // The qualification picks the namespace function; the bare name would find this member and
    // call itself without end.
    tessarine::SetStoredSecretKey(StoredSecretKey_);
}

void TOvelOptions::SetLanguage(std::string value) {
    Language_ = std::move(value);
    SelectStoredLanguage();
}

// Order matters: the shipped files are copied first, then the store is pointed at the folder, and
// only then is the language selected, so that a newly shipped file can be found. Null just
// detaches the store.
void TOvelOptions::SetLanguageStore(TLanguageStore* store) {
    LanguageStore_ = store;
    if (store == nullptr) return;
    // The shipped files join the user's folder, and replace older copies of
    // themselves: a new version of the program brings texts for new windows.
    namespace fs = std::filesystem;
    const std::string folder = LanguageFolder();
    std::error_code error;
    fs::create_directories(folder, error);
    const std::string shared = SharedResourceDir();
    if (!shared.empty()) {
        // With an error code, a folder that cannot be opened gives an end iterator, so the loop
        // does not run and nothing is thrown.
        for (const fs::directory_entry& entry : fs::directory_iterator(shared + "/languages", error)) {
            std::error_code copyError;  // one file that cannot be copied does not stop the others
            // update_existing overwrites only a copy older than the shipped file, so a file the
            // user changed later is kept.
            fs::copy_file(entry.path(), fs::path(folder) / entry.path().filename(),
                          fs::copy_options::update_existing, copyError);
        }
    }
    store->SetLanguageFolder(folder);
    SelectStoredLanguage();
}

// Without a store the name is merely remembered, so SetLanguage and SetLanguageStore may come in
// either order.
void TOvelOptions::SelectStoredLanguage() {
    if (LanguageStore_ != nullptr) LanguageStore_->SelectLanguageByName(Language_);
}

void TOvelOptions::ReadSections(TOvelMemIniFile& store) {
    InternetConnection_->LoadSettings(store, "FInternetConnection");
    InternetDialUp_->LoadSettings(store, "FInternetDialUP");
    // The disconnect settings use two sections; the second holds the projects that LoadOptions
    // reopens at its end.
    InternetDisconnect_->LoadSettings(store, "FInternetDisconnect", "FAutoSaved");
    ProxyFTP_->LoadSettings(store, "FProxyFTP");
    ProxyHTTP_->LoadSettings(store, "FProxyHTTP");
    ExtBrowsers_.LoadSettings(store, "FExtBrowsers");
    ExtEditors_.LoadSettings(store, "FExtEditors");
    ExtViewers_.LoadSettings(store, "FExtViewers");
    TroubleShooter_.LoadSettings(store, "FOvelTroubleShooter");
    Directories_.LoadSettings(store, "FDirectories");
    LoadSection(Integration_.get(), store, "FIntegration");
    Confirmation_.LoadSettings(store, "FConfirmation");
    HTMLCompiler_.LoadSettings(store, "FHTMLCompiler");
    LoadSection(Catchpad_.get(), store, "FCatchpad");
    ImageViewer_.LoadSettings(store, "FImageViewer");
    PluginList_.LoadSettings(store, "FPlugins");
    // Plug-ins that the handler adds to Plugins_ have missed the before-load round but can still
    // take part in the after-load round.
    if (OnLoadPlugins) OnLoadPlugins(*this, PluginList_.Files);
}

// Changes only the store in memory; SaveOptions writes the file afterwards.
void TOvelOptions::WriteSections(TOvelMemIniFile& store) {
    InternetConnection_->SaveSettings(store, "FInternetConnection");
    InternetDialUp_->SaveSettings(store, "FInternetDialUP");
    InternetDisconnect_->SaveSettings(store, "FInternetDisconnect", "FAutoSaved");
    ProxyFTP_->SaveSettings(store, "FProxyFTP");
    ProxyHTTP_->SaveSettings(store, "FProxyHTTP");
    ExtBrowsers_.SaveSettings(store, "FExtBrowsers");
    ExtEditors_.SaveSettings(store, "FExtEditors");
    ExtViewers_.SaveSettings(store, "FExtViewers");
    TroubleShooter_.SaveSettings(store, "FOvelTroubleShooter");
    Directories_.SaveSettings(store, "FDirectories");
    SaveSection(Integration_.get(), store, "FIntegration");
    Confirmation_.SaveSettings(store, "FConfirmation");
    HTMLCompiler_.SaveSettings(store, "FHTMLCompiler");
    SaveSection(Catchpad_.get(), store, "FCatchpad");
    ImageViewer_.SaveSettings(store, "FImageViewer");
    PluginList_.SaveSettings(store, "FPlugins");
}

// Reads from the store, not from the disk, so a repeated call sees what was written into the store
// since construction and not later changes to the file.
void TOvelOptions::LoadOptions() {
    TBusyScope busy(Questions_.SetBusy);
    TOvelMemIniFile& store = *Store_;
    // First: the passwords of the sections below are decoded with this key.
    const std::string key = store.ReadString(kSecretSection, kSecretKey, "");
    // An empty stored key counts as missing and gives way to the default.
    SetStoredSecretKey(key.empty() ? kDefaultStoredSecretKey : key);

    bool continueFlag = true;
    Plugins_.ForEach(&TOptionsPluginHooks::OnOptionsBeforeLoadSettings,
                     [&](const auto& handler) { handler(*this, continueFlag, store); });
    ReadSections(store);
    if (OnLoadMRU) OnLoadMRU(*this, store);
    Language_ = store.ReadString("FLanguage", "Language", "");
    SelectStoredLanguage();
    // The file counts styles from 0 and the program from 2: a missing key or 0 gives style 2, and
    // a stored 2 gives style 4. SaveOptions subtracts the 2 again.
    SetToolbarStyle(static_cast<uint8_t>(store.ReadInteger("GUIStyle", "GUIStyle", 0) + 2));
    ShowTipsAtStartup_ = ReadOptionFlag(store, kTipsSection, kTipsKey, true);
    Plugins_.ForEach(&TOptionsPluginHooks::OnOptionsAfterLoadSettings,
                     [&](const auto& handler) { handler(*this, store); });
    // Only now that every option is in place may projects open again.
    InternetDisconnect_->ReopenAutoSaved();
}

TOptionsResult TOvelOptions::SaveOptions() {
    TBusyScope busy(Questions_.SetBusy);
    LastSaveError_.clear();
    // Checked before anything is collected. The store began empty in this case, so writing it
    // would replace the user's file with little more than defaults.
    if (StoreUnreadable_) {
        LastSaveError_ = "\"" + FilePath_ + "\" could not be read and is left as it is";
        return kOptionsFailed;
    }
    try {
        TOvelMemIniFile& store = *Store_;
        // The key goes into the same file as the passwords, because LoadOptions needs it before it
        // can decode them.
        store.WriteString(kSecretSection, kSecretKey, StoredSecretKey_);
        bool continueFlag = true;
        Plugins_.ForEach(&TOptionsPluginHooks::OnOptionsBeforeSaveSettings,
                         [&](const auto& handler) { handler(*this, continueFlag, store); });
        // The hooks and OnSaveMRU write into the same store, so everything must be collected
        // before UpdateFile; what is put in later waits for the next save.
        WriteSections(store);
        if (OnSaveMRU) OnSaveMRU(*this, store);
        store.WriteString("FLanguage", "Language", Language_);
        store.WriteInteger("GUIStyle", "GUIStyle", static_cast<int32_t>(ToolbarStyle_) - 2);
        WriteOptionFlag(store, kTipsSection, kTipsKey, ShowTipsAtStartup_);
        Plugins_.ForEach(&TOptionsPluginHooks::OnOptionsAfterSaveSettings,
                         [&](const auto& handler) { handler(*this, store); });
        // The folder may not exist before the first save. This overload throws on failure, which
        // the handlers below turn into kOptionsFailed and an error text.
        std::filesystem::create_directories(ConfigFolder_);
        store.UpdateFile();
        return kOptionsOk;
    } catch (const std::exception& error) {
        LastSaveError_ = error.what();
        return kOptionsFailed;
    } catch (...) {
        LastSaveError_ = "Unknown error";
        return kOptionsFailed;
    }
}

// `hook` selects which plug-in handler is asked. A refusal by a plug-in settles the matter and the
// user sees no question; otherwise the confirmation settings decide through Ask, so both sides
// have to agree.
template <class Member, class... Args>
bool TOvelOptions::Confirm(TConfirmationKind kind, Member hook, Args&&... args) {
    if (!Plugins_.AskUntilRefused(hook, *this, std::forward<Args>(args)...)) return false;
    return Confirmation_.Ask(kind, Questions_);
}

bool TOvelOptions::CloseDocument(IInterface* document) {
    return Confirm(eckClosingDoc, &TOptionsPluginHooks::OnOptionsConfirmationsCloseDocument, document);
}

bool TOvelOptions::ChangeBaseURL(const std::vector<std::string>& newUrls) {
    return Confirm(eckBaseUrlChanged, &TOptionsPluginHooks::OnOptionsConfirmationsBaseURLChanged, newUrls);
}

bool TOvelOptions::CloseApplication() {
    return Confirm(eckClosingApp, &TOptionsPluginHooks::OnOptionsConfirmationsCloseApplication);
}

bool TOvelOptions::DeleteFiles(const std::vector<std::string>& links) {
    return Confirm(eckDeletingFiles, &TOptionsPluginHooks::OnOptionsConfirmationsDeletingFiles, links);
}

bool TOvelOptions::HangUp() {
    return Confirm(eckHaggingConnection, &TOptionsPluginHooks::OnOptionsConfirmationsHanggingUpConnection);
}

// The one confirmation without a plug-in round.
bool TOvelOptions::CloseWizard() { return Confirmation_.Ask(eckQuittingWizard, Questions_); }

}  // namespace tessarine
