// TOvelPluginsManager: the plug-ins of the program. It loads the libraries
// the options list ("FPlugins") and those of the plug-in folders, hands
// them the automation object, offers them the options' events (through one
// hook set per plug-in in TOvelOptions::Plugins()), routes command clicks
// and keeps the commands' enabled states current.
//
// A plug-in that fails to load is reported and skipped. A handler that
// throws is reported; a plug-in whose event handler threw is not offered
// events again, one whose command threw keeps its commands.
//
// The plug-in folders, in this order: $XDG_DATA_HOME/tessarine/plugins (the
// user's) and <prefix>/lib/tessarine/plugins beside the installed program.
// A library is loaded once, whichever list or folder names it. The program
// never writes into these folders: a plug-in is there because the user (or
// the system's administrator) put it there. A library the user switched
// off is not loaded, nor is one that others than the user or root may have
// changed (plugins/plugin_trust.h).
//
// Ownership: owns the loader (and so every plug-in) and the hook sets; the
// options outlive the manager, which takes its hook sets and handlers out
// of them when it goes. Threads: the main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "options/options.h"
#include "plugins/plugin_host_views.h"
#include "plugins/plugin_loader.h"

namespace tessarine {

// What became of one library of the last loading round.
enum TPluginFileState : uint8_t {
    pfsLoaded,    // loaded and registered
    pfsDisabled,  // switched off by the user
    pfsFailed,    // refused or failed to load; Message says why
    pfsDeclined,  // its own Initialize or its instance limit left it out
};

struct TPluginFile {
    std::string FileName;
    TPluginFileState State = pfsFailed;
    std::string Description;  // of a loaded plug-in
    std::string Message;      // why a library failed
};

class TOvelPluginsManager {
public:
    using TCommandEvent = std::function<void(plugin::TOvelPlugin& plugin, plugin::TOvelPluginCommand& command)>;
    using TEnabledEvent = std::function<void(plugin::TOvelPluginCommand& command, bool enabled)>;
    using TTextEvent = std::function<void(const std::string& text)>;

    // `application` is the main window handle plug-ins receive.
    TOvelPluginsManager(TOvelOptions& options, void* application);
    ~TOvelPluginsManager();
    TOvelPluginsManager(const TOvelPluginsManager&) = delete;
    TOvelPluginsManager& operator=(const TOvelPluginsManager&) = delete;

    TOvelPluginLoader& Loader() { return Loader_; }
    int Count() const { return Loader_.Count(); }
    plugin::TOvelPlugin& Plugins(int index) const { return Loader_.Plugins(index); }
    // The hook set of loaded plug-in `index` (what the settings list shows
    // of it and its Configure and About); null when out of range.
    const TOptionsPluginHooks* HooksOf(int index) const;
    // What plug-ins receive as the options (the sender of commands and events).
    plugin::IOvelOptions& OptionsView() { return OptionsView_; }

    // The automation object every plug-in gets as Host (null takes it away).
    plugin::ITessarine* Host() const { return Host_; }
    void SetHost(plugin::ITessarine* host);

    // The folders searched after the listed files; empty for none.
    std::vector<std::string> PluginFolders;
    static std::vector<std::string> DefaultPluginFolders();

    // Unloads every plug-in, then loads `files` and the folders' libraries,
    // leaving out those the options' plug-in list has switched off.
    void LoadPlugins(const std::vector<std::string>& files);
    // Every library of the last loading round, in the order it was met.
    const std::vector<TPluginFile>& Files() const { return Files_; }
    // Switches a library on or off in the options' plug-in list and loads
    // the plug-ins again, so that it comes or goes at once.
    void SetEnabled(const std::string& fileName, bool enabled);
    bool Enabled(const std::string& fileName) const;
    // The same from a "Count" / "Plugin<i>" section.
    void LoadSettings(IOvelCustomIniFile& store, std::string_view section);
    // The list is the options file's: nothing is written.
    void SaveSettings(IOvelCustomIniFile&, std::string_view) const {}
    // Registers a plug-in object the program made itself.
    bool AddCustomPlugin(std::unique_ptr<plugin::TOvelPlugin> object);
    void UnloadAll();

    // Runs the command whose bar item is `sender`; false when none is.
    bool Execute(const void* sender);
    // Sets every command's enabled state from its rules and the active project.
    void UpdateCommands();

    // Forwarded from the loader; OnNewCommand places a command, OnRemoveCommand
    // takes it away again before its plug-in goes.
    std::function<void(const std::string& fileName, bool& allowLoad)> OnBeforeLoad;
    TTextEvent OnAfterLoad;
    TTextEvent OnErrorLoading;
    TCommandEvent OnNewCommand;
    TCommandEvent OnRemoveCommand;
    TEnabledEvent OnCommandEnabled;
    // Every loading round ends with this (the errors came before it).
    std::function<void()> OnLoaded;
    // A plug-in's handler failed, or a plug-in reported an error of its own.
    TTextEvent OnError;

private:
    struct TEntry;

    void Adopt(plugin::TOvelPlugin& object);
    void BindHooks(TEntry& entry);
    template <class PluginMember, class HostMember, class Adapt>
    void Bind(TEntry& entry, PluginMember pluginMember, HostMember hostMember, const char* event, Adapt adapt);
    void Call(TEntry& entry, const char* event, const std::function<void()>& body);
    void Report(const std::string& text);
    void LoadOne(const std::string& file);
    plugin::TOvelState ActiveState(bool& hasActive);

    TOvelOptions& Options_;
    TPluginOptionsView OptionsView_;
    TOvelPluginLoader Loader_;
    plugin::ITessarine* Host_ = nullptr;
    std::vector<std::unique_ptr<TEntry>> Entries_;
    std::vector<TPluginFile> Files_;
    // The files of the last loading round, in their canonical form.
    std::vector<std::string> Met_;
};

}  // namespace tessarine
