// The base of every Tessarine plug-in: a shared library (.so) that adds
// commands to the main window's menus and tool bars and watches or vetoes
// the program's events.
//
// A plug-in library derives its plug-in object from TOvelPlugin, fills in
// its properties, commands and event handlers in the constructor (or in
// OnInitialize), and exports it with TESSARINE_REGISTER_PLUGIN:
//
//     class TMyPlugin final : public tessarine::plugin::TOvelPlugin {
//     public:
//         explicit TMyPlugin(void* mainWindow) : TOvelPlugin(mainWindow) { ... }
//     };
//     TESSARINE_REGISTER_PLUGIN(TMyPlugin)
//
// The program looks for the export "RegisterPlugin" (C linkage), checks
// the library's TessarinePluginAbiVersion against its own, calls
// RegisterPlugin with its main window handle and takes ownership of the
// object returned: it deletes it before unloading the library.
//
// Every handler is called on the program's main thread. An exception that
// leaves a handler is caught by the program and reported; a plug-in whose
// event handler throws is not called for events again.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <tessarine/plugin_host.h>

namespace tessarine::plugin {

// A set of the values of a small enumeration, one bit per value.
template <class Enum>
class TPluginSet {
public:
    constexpr TPluginSet() = default;
    constexpr TPluginSet(std::initializer_list<Enum> values) {
        for (Enum value : values) Include(value);
    }
    constexpr bool Has(Enum value) const { return (Bits_ & Bit(value)) != 0; }
    constexpr void Include(Enum value) { Bits_ |= Bit(value); }
    constexpr void Exclude(Enum value) { Bits_ &= ~Bit(value); }
    constexpr bool Empty() const { return Bits_ == 0; }
    friend constexpr bool operator==(TPluginSet, TPluginSet) = default;

private:
    static constexpr uint32_t Bit(Enum value) { return uint32_t{1} << static_cast<uint32_t>(value); }
    uint32_t Bits_ = 0;
};

// Where a command goes: the File, Edit, Tools ("View" commands), Download
// and Help menus and bars, the Export menu (both export kinds), or the
// Plugins menu and a "Plugins" tool bar.
enum TOvelPluginCommandType : uint8_t {
    pctFile,
    pctEdit,
    pctView,
    pctDownload,
    pctExportElements,
    pctExportProject,
    pctHelp,
    pctPlugins,
};

enum TOvelPublishType : uint8_t { pptToolbar, pptMenu };
using TOvelPublishSet = TPluginSet<TOvelPublishType>;

// When a command is enabled: always, or (ActiveDocument) only while a
// project is active and its download is in one of EnableStates.
struct TOvelPluginCommandEnableRules {
    bool ActiveDocument = false;
    TPluginSet<TOvelState> EnableStates{edsReady, edsDownload, edsCancel, edsLoading, edsSaving};
};

// A picture of a command: Width x Height pixels, row by row, 0xAARRGGBB.
// Pixels of the colour 0xFF800080 (purple) are drawn transparent.
struct TPluginBitmap {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint32_t> Pixels;

    bool Empty() const { return Width <= 0 || Height <= 0; }
    bool Valid() const { return !Empty() && Pixels.size() == static_cast<size_t>(Width) * static_cast<size_t>(Height); }
};

class TOvelPlugin;
class TOvelPluginCommands;

// One command of a plug-in: a menu entry, a tool bar button or both.
class TOvelPluginCommand {
public:
    using TExecuteEvent = std::function<void(IOvelOptions& sender)>;

    TOvelPluginCommand(TOvelPluginCommands& collection, std::string name)
        : Collection_(collection), Name_(std::move(name)) {}
    TOvelPluginCommand(const TOvelPluginCommand&) = delete;
    TOvelPluginCommand& operator=(const TOvelPluginCommand&) = delete;

    TOvelPluginCommands& Collection() const { return Collection_; }

    // 24 by 24 pixels; another size reports "Invalid image size. ..." to
    // the program, keeps the old picture and answers false. The program
    // shows the small picture only.
    const TPluginBitmap& LargeBitmap() const { return LargeBitmap_; }
    bool SetLargeBitmap(TPluginBitmap value);
    // 16 by 16 pixels, likewise.
    const TPluginBitmap& SmallBitmap() const { return SmallBitmap_; }
    bool SetSmallBitmap(TPluginBitmap value);

    const std::string& Caption() const { return Caption_; }
    void SetCaption(std::string value) { Caption_ = std::move(value); }
    const std::string& Hint() const { return Hint_; }
    void SetHint(std::string value) { Hint_ = std::move(value); }
    // Free for the plug-in.
    const std::string& Data() const { return Data_; }
    void SetData(std::string value) { Data_ = std::move(value); }
    const std::string& Name() const { return Name_; }
    void SetName(std::string value) { Name_ = std::move(value); }
    TOvelPluginCommandType CommandType() const { return CommandType_; }
    void SetCommandType(TOvelPluginCommandType value) { CommandType_ = value; }
    TOvelPublishSet PublishType() const { return PublishType_; }
    void SetPublishType(TOvelPublishSet value) { PublishType_ = value; }
    const TOvelPluginCommandEnableRules& EnableRules() const { return EnableRules_; }
    void SetEnableRules(TOvelPluginCommandEnableRules value) { EnableRules_ = value; }

    // Run when the command is clicked, with the options as its sender.
    TExecuteEvent OnExecute;

    // The menu entry or button the program made for the command (the
    // program's own; plug-ins leave it alone).
    const void* BarItem() const { return BarItem_; }
    void SetBarItem(const void* item) { BarItem_ = item; }

private:
    bool SetBitmap(TPluginBitmap& target, TPluginBitmap value, int32_t size, const char* error);

    TOvelPluginCommands& Collection_;
    TPluginBitmap LargeBitmap_;
    TPluginBitmap SmallBitmap_;
    std::string Caption_;
    std::string Hint_;
    std::string Data_;
    std::string Name_;
    TOvelPluginCommandType CommandType_ = pctPlugins;
    TOvelPublishSet PublishType_{pptMenu};
    TOvelPluginCommandEnableRules EnableRules_;
    const void* BarItem_ = nullptr;
};

// The owned, ordered commands of one plug-in.
class TOvelPluginCommands {
public:
    explicit TOvelPluginCommands(TOvelPlugin& owner) : Owner_(owner) {}
    TOvelPluginCommands(const TOvelPluginCommands&) = delete;
    TOvelPluginCommands& operator=(const TOvelPluginCommands&) = delete;

    TOvelPlugin& Owner() const { return Owner_; }
    int32_t Count() const { return static_cast<int32_t>(Items_.size()); }
    TOvelPluginCommand& Items(int32_t index) const { return *Items_.at(static_cast<size_t>(index)); }
    // A new command at the end, named "Command" and the lowest positive
    // number no other command's name uses.
    TOvelPluginCommand& Add() {
        Items_.push_back(std::make_unique<TOvelPluginCommand>(*this, FreeName()));
        return *Items_.back();
    }
    void Delete(int32_t index) { Items_.erase(Items_.begin() + index); }

private:
    std::string FreeName() const {
        for (int number = 1;; ++number) {
            const std::string name = "Command" + std::to_string(number);
            bool used = false;
            for (const auto& item : Items_) used = used || item->Name() == name;
            if (!used) return name;
        }
    }

    TOvelPlugin& Owner_;
    std::vector<std::unique_ptr<TOvelPluginCommand>> Items_;
};

// The plug-in object: what the options dialog lists, its commands, and the
// handlers of the program's events. An empty handler means "not handled".
class TOvelPlugin {
public:
    // ---- event types
    using TNotifyEvent = std::function<void(TOvelPlugin& sender)>;
    using TMessageEvent = std::function<void(TOvelPlugin& sender, int32_t message, const std::string& text)>;
    using TInitializeEvent = std::function<void(TOvelPlugin& sender, bool& allowLoad)>;
    // A question: clearing the flag refuses.
    using TAllowEvent = std::function<void(IOvelOptions& sender, bool& allow)>;
    using TAllowLinksEvent =
        std::function<void(IOvelOptions& sender, bool& allow, const std::vector<std::string>& links)>;
    using TCloseDocumentEvent =
        std::function<void(IOvelOptions& sender, bool& allowClose, IOvelDocumentForm* document)>;
    using TDialEvent = std::function<void(IOvelOptions& sender, bool& defaultDialer, bool& connected)>;
    using TLinksContinueEvent =
        std::function<void(IOvelOptions& sender, const std::vector<std::string>& links, bool& continueFlag)>;
    // A notification: the flag is always true and cannot stop anything.
    using TLinksNotifyEvent =
        std::function<void(IOvelOptions& sender, const std::vector<std::string>& lines, bool continueFlag)>;
    using TTextNotifyEvent = std::function<void(IOvelOptions& sender, const std::string& text, bool continueFlag)>;
    using TMonitorClipboardEvent =
        std::function<void(IOvelOptions& sender, bool& defaultCheck, bool& linksInClipboard)>;
    using TRemoteConnectionEvent = std::function<void(IOvelOptions& sender, bool& allow,
                                                      const std::string& remoteAddress, const std::string& url)>;
    using TAgentEvent = std::function<void(IOvelOptions& sender, std::string& agent)>;
    using TActionEvent = std::function<void(IOvelOptions& sender, bool allow)>;
    using TOptionsNotifyEvent = std::function<void(IOvelOptions& sender)>;
    using TBeforeSettingsEvent =
        std::function<void(IOvelOptions& sender, bool continueFlag, IOvelSettingsStore& store)>;
    using TAfterSettingsEvent = std::function<void(IOvelOptions& sender, IOvelSettingsStore& store)>;
    // Version: 0 none, 1 SOCKS 4, 2 SOCKS 4A, 3 SOCKS 5 (the program keeps
    // its own version whatever the handler sets).
    using TProxyEvent = std::function<void(IOvelOptions& sender, int32_t& version, int32_t& port,
                                           std::string& address, std::string& user, std::string& password)>;
    using TDownloadEvent = std::function<void(IOvelDownload& sender, bool& continueFlag)>;

    // `application` is the main window handle RegisterPlugin received.
    explicit TOvelPlugin(void* application = nullptr) : Application_(application) {}
    virtual ~TOvelPlugin() = default;
    TOvelPlugin(const TOvelPlugin&) = delete;
    TOvelPlugin& operator=(const TOvelPlugin&) = delete;

    // ---- published properties
    const std::string& Author() const { return Author_; }
    void SetAuthor(std::string value) { Author_ = std::move(value); }
    TOvelPluginCommands& Commands() { return Commands_; }
    // Shown in the settings' list of plug-ins.
    const std::string& Description() const { return Description_; }
    void SetDescription(std::string value) { Description_ = std::move(value); }
    const std::string& Copyright() const { return Copyright_; }
    void SetCopyright(std::string value) { Copyright_ = std::move(value); }
    // The most copies with the same PluginID the program loads; 0: no limit.
    int32_t InstanceCount() const { return InstanceCount_; }
    void SetInstanceCount(int32_t value) { InstanceCount_ = value; }
    const std::string& PluginID() const { return PluginID_; }
    void SetPluginID(std::string value) { PluginID_ = std::move(value); }
    const std::string& PluginVersion() const { return PluginVersion_; }
    void SetPluginVersion(std::string value) { PluginVersion_ = std::move(value); }
    const std::string& GUID() const { return GUID_; }
    void SetGUID(std::string value) { GUID_ = std::move(value); }

    TMessageEvent OnPluginMessage;
    TInitializeEvent OnInitialize;
    TNotifyEvent OnConfigure;
    TNotifyEvent OnAbout;

    // ---- the program's events, in load order of the plug-ins
    // Confirmations: the first handler that clears the flag ends the round.
    TAllowEvent OnOptionsConfirmationsCloseApplication;  // refusing keeps the program running
    TCloseDocumentEvent OnOptionsConfirmationsCloseDocument;  // refusing saves before closing
    TAllowEvent OnOptionsConfirmationsHanggingUpConnection;
    TAllowLinksEvent OnOptionsConfirmationsDeletingFiles;
    TAllowLinksEvent OnOptionsConfirmationsBaseURLChanged;
    // Before dialling, until a handler sets `connected`; a cleared
    // `defaultDialer` makes the handlers' `connected` the answer.
    TDialEvent OnOptionsDialerDial;
    TAllowEvent OnOptionsDialerHangUp;  // not raised by this program
    // The drop-target window: showing and hiding (until refused), links
    // dropped on it (a cleared flag stops their delivery).
    TAllowEvent OnOptionsCatchpadShow;
    TAllowEvent OnOptionsCatchpadHide;
    TLinksContinueEvent OnOptionsCatchpadIELinks;
    // Links from the browser and from the clipboard (notifications).
    TLinksNotifyEvent OnOptionsIntegrationIELinks;
    TTextNotifyEvent OnOptionsIntegrationClipBoardLinks;
    // A clipboard check, until a handler sets `linksInClipboard`.
    TMonitorClipboardEvent OnOptionsIntegrationMonitorClipboard;
    // A request to the local server from another address, until refused.
    TRemoteConnectionEvent OnOptionsInternetRemoteConnection;
    // May replace the user-agent text.
    TAgentEvent OnOptionsInternetGetAgentIdentify;
    // The disconnect manager's actions (notifications).
    TActionEvent OnOptionsDisconnectStopDownloads;
    TActionEvent OnOptionsDisconnectDisconnect;
    TActionEvent OnOptionsDisconnectShutDown;
    TOptionsNotifyEvent OnOptionsDirectoriesMaintanance;  // not raised by this program
    TAllowEvent OnOptionsDirectoriesDiskSpaceLimit;       // not raised by this program
    // Loading and saving of the options file; the store is valid for the call.
    TBeforeSettingsEvent OnOptionsBeforeLoadSettings;
    TAfterSettingsEvent OnOptionsAfterLoadSettings;
    TBeforeSettingsEvent OnOptionsBeforeSaveSettings;
    TAfterSettingsEvent OnOptionsAfterSaveSettings;
    // Reading the proxy settings for a connection; any value may change.
    TProxyEvent OnOptionsHTTPProxy;
    TProxyEvent OnOptionsFTPProxy;
    // A project's download is about to start; a cleared flag stops the start.
    TDownloadEvent OnDownloadBeforeDownload;
    TDownloadEvent OnDownloadAutoSaveBeforeSave;  // not raised by this program

    // ---- unpublished state
    const std::string& FileName() const { return FileName_; }
    void* Application() const { return Application_; }
    void* Manager() const { return Manager_; }
    // The automation object; null until the program assigns it after
    // loading, and again while the program shuts down.
    ITessarine* Host() const { return Host_; }
    void SetHost(ITessarine* host) { Host_ = host; }

    // ---- operations
    virtual void SendPluginMessage(int32_t message, const std::string& text) {
        if (OnPluginMessage) OnPluginMessage(*this, message, text);
    }
    // Stores the three values and asks OnInitialize; false refuses the load.
    virtual bool Initialize(void* manager, void* application, const std::string& fileName) {
        Manager_ = manager;
        Application_ = application;
        FileName_ = fileName;
        bool allowLoad = true;
        if (OnInitialize) OnInitialize(*this, allowLoad);
        return allowLoad;
    }
    virtual void Configure() {
        if (OnConfigure) OnConfigure(*this);
    }
    virtual void ShowAbout() {
        if (OnAbout) OnAbout(*this);
    }

    // An error of the plug-in's own making (a picture of the wrong size)
    // for the program to show; kept until the program takes it.
    void ReportError(std::string text) {
        if (OnHostError) {
            OnHostError(text);
        } else {
            PendingErrors_.push_back(std::move(text));
        }
    }
    // Set by the program once the plug-in is registered.
    std::function<void(const std::string& text)> OnHostError;
    std::vector<std::string> TakePendingErrors() { return std::exchange(PendingErrors_, {}); }

private:
    std::string Author_;
    TOvelPluginCommands Commands_{*this};
    std::string Description_;
    std::string Copyright_;
    int32_t InstanceCount_ = 1;
    std::string PluginID_;
    std::string PluginVersion_;
    std::string GUID_;
    std::string FileName_;
    void* Application_ = nullptr;
    void* Manager_ = nullptr;
    ITessarine* Host_ = nullptr;
    std::vector<std::string> PendingErrors_;
};

inline bool TOvelPluginCommand::SetLargeBitmap(TPluginBitmap value) {
    return SetBitmap(LargeBitmap_, std::move(value), 24,
                     "Invalid image size. The large image icon shoudl be 24X24 pixels.");
}

inline bool TOvelPluginCommand::SetSmallBitmap(TPluginBitmap value) {
    return SetBitmap(SmallBitmap_, std::move(value), 16,
                     "Invalid image size. The small image icon shoudl be 16X16 pixels.");
}

inline bool TOvelPluginCommand::SetBitmap(TPluginBitmap& target, TPluginBitmap value, int32_t size,
                                          const char* error) {
    if (value.Width != size || value.Height != size || !value.Valid()) {
        Collection_.Owner().ReportError(error);
        return false;
    }
    target = std::move(value);
    return true;
}

}  // namespace tessarine::plugin

// The exports of a plug-in library; use once, in one source file.
#define TESSARINE_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#define TESSARINE_REGISTER_PLUGIN(PluginClass)                                           \
    TESSARINE_PLUGIN_EXPORT int TessarinePluginAbiVersion() {                            \
        return ::tessarine::plugin::kPluginAbiVersion;                                   \
    }                                                                                    \
    TESSARINE_PLUGIN_EXPORT ::tessarine::plugin::TOvelPlugin* RegisterPlugin(void* mainWindow) { \
        return new PluginClass(mainWindow);                                              \
    }
