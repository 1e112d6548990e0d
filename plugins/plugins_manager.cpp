/*
 * Runs loading rounds over the listed files and the plug-in folders, and stands between the loaded
 * plug-ins and the rest of the program. A round unloads everything, then LoadOne filters each file
 * and passes it to the loader; Adopt ties a loaded object to the options' hooks, the host and the
 * error report. Program events reach a plug-in through Bind and Call, clicks through Execute, and
 * UpdateCommands works out which commands are enabled. Entries_ refers to objects the loader owns,
 * so hooks and entries must go before the loader unloads.
 */
#include "plugins/plugins_manager.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/download.h"
#include "foundation/log_sink.h"
#include "foundation/special_folders.h"
#include "options/html_compiler.h"
#include "plugins/plugin_trust.h"
#include "shell/project_form.h"

namespace tessarine {
namespace fs = std::filesystem;

// The options hold a pointer to Hooks and the bound handlers capture the entry itself, so an entry
// must stay at one address. Entries_ holds it by unique_ptr and can therefore grow without moving
// it.
struct TOvelPluginsManager::TEntry {
    explicit TEntry(plugin::TOvelPlugin& object) : Plugin(object) {}
    plugin::TOvelPlugin& Plugin;
    TOptionsPluginHooks Hooks;
    // Set when an event handler threw: the plug-in gets no events any more.
    bool Silenced = false;
};

namespace {

// How messages name a plug-in.
std::string NameOf(const plugin::TOvelPlugin& object) {
    // Falls back from the description to the PluginID and then to a fixed text, so that a message
    // is never left with an empty name.
    if (!object.Description().empty()) return "\"" + object.Description() + "\"";
    if (!object.PluginID().empty()) return "\"" + object.PluginID() + "\"";
    return "(without a description)";
}

// The form in which two names of one library compare equal.
std::string IdentityOf(const std::string& file) {
    std::error_code error;
    // weakly_canonical follows links and also accepts a path whose end does not exist. A link and
    // its target give one name, and "/opt/./p.so" becomes "/opt/p.so" when no part of it is a
    // link. If it fails, the name is compared as written.
    const fs::path canonical = fs::weakly_canonical(file, error);
    return error ? file : canonical.string();
}

// Rethrowing lets the catch clauses sort the exception by type. The pointer must not be null, so
// callers pass current_exception() from inside a catch block.
std::string WhatOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

TOvelPluginsManager::TOvelPluginsManager(TOvelOptions& options, void* application)
    : PluginFolders(DefaultPluginFolders()), Options_(options), OptionsView_(options), Loader_(application, this) {
    // The forwarding handlers look up the manager's own event at the time of the call, so it may
    // be set or cleared after construction.
    Loader_.OnBeforeLoad = [this](TOvelPluginLoader&, const std::string& fileName, bool& allowLoad) {
        if (OnBeforeLoad) OnBeforeLoad(fileName, allowLoad);
    };
    Loader_.OnAfterLoad = [this](TOvelPluginLoader&, const std::string& fileName) {
        if (OnAfterLoad) OnAfterLoad(fileName);
    };
    Loader_.OnNewCommand = [this](TOvelPluginLoader&, plugin::TOvelPlugin& object, plugin::TOvelPluginCommand& command) {
        if (OnNewCommand) OnNewCommand(object, command);
    };
    // The options start a loading round through this handler. It captures this, so the destructor
    // clears it before anything else.
    Options_.OnLoadPlugins = [this](TOvelOptions&, const std::vector<std::string>& files) { LoadPlugins(files); };
}

TOvelPluginsManager::~TOvelPluginsManager() {
    Options_.OnLoadPlugins = nullptr;
    // Done here while the members still exist, because unloading withdraws hooks from the options
    // and announces the removed commands. The options must therefore outlive the manager.
    UnloadAll();
}

std::vector<std::string> TOvelPluginsManager::DefaultPluginFolders() {
    std::vector<std::string> folders;
    const char* data = std::getenv("XDG_DATA_HOME");
    // Only an absolute XDG_DATA_HOME counts. When it is unset or relative the folder under the
    // home folder is used, and without a home folder none is added.
    if (data != nullptr && data[0] == '/') {
        folders.push_back(std::string(data) + "/tessarine/plugins");
    } else if (const std::string home = HomeFolder(); !home.empty()) {
        folders.push_back(home + "/.local/share/tessarine/plugins");
    }
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    // For an executable /usr/bin/app the joined path is /usr/bin/../lib/tessarine/plugins, which
    // normalises to /usr/lib/tessarine/plugins.
    if (!error) folders.push_back((executable.parent_path() / ".." / "lib" / "tessarine" / "plugins").lexically_normal());
    return folders;
}

const TOptionsPluginHooks* TOvelPluginsManager::HooksOf(int index) const {
    if (index < 0 || index >= static_cast<int>(Entries_.size())) return nullptr;
    return &Entries_[static_cast<size_t>(index)]->Hooks;
}

void TOvelPluginsManager::SetHost(plugin::ITessarine* host) {
    // Kept for plug-ins loaded later, which receive it in Adopt; null withdraws the host from
    // those already loaded.
    Host_ = host;
    for (const auto& entry : Entries_) entry->Plugin.SetHost(host);
}

// ---------------------------------------------------------------- loading

void TOvelPluginsManager::LoadPlugins(const std::vector<std::string>& files) {
    // The earlier plug-ins go first, so no reference to a plug-in or one of its commands may be
    // kept across a round.
    UnloadAll();
    Files_.clear();
    Met_.clear();
    // Listed files come before the folders: a library found in both is recorded under its listed
    // name and loaded at its place in the list.
    for (const std::string& file : files) LoadOne(file);
    for (const std::string& folder : PluginFolders) {
        Loader_.SetPluginFolder(folder);
        for (const std::string& file : Loader_.FolderFiles()) LoadOne(file);
    }
    // Raised once, after the whole round, so that a listener can treat the errors of all files
    // together.
    if (OnLoaded) OnLoaded();
}

bool TOvelPluginsManager::Enabled(const std::string& fileName) const {
    const std::string identity = IdentityOf(fileName);
    const std::vector<std::string>& disabled = Options_.PluginList().Disabled;
    // Both sides are reduced to their identity, so a library disabled under one name stays
    // disabled when it is reached through a link.
    return std::none_of(disabled.begin(), disabled.end(),
                        [&](const std::string& file) { return IdentityOf(file) == identity; });
}

void TOvelPluginsManager::SetEnabled(const std::string& fileName, bool enabled) {
    // Without a change there is no new round, which would replace every loaded plug-in for
    // nothing.
    if (Enabled(fileName) == enabled) return;
    std::vector<std::string>& disabled = Options_.PluginList().Disabled;
    if (enabled) {
        const std::string identity = IdentityOf(fileName);
        // Removes every spelling of the library, since a single one left over would keep it
        // disabled.
        std::erase_if(disabled, [&](const std::string& file) { return IdentityOf(file) == identity; });
    } else {
        disabled.push_back(IdentityOf(fileName));
    }
    // The change takes effect through a full round, so the other plug-ins are unloaded and loaded
    // again as well.
    LoadPlugins(Options_.PluginList().Files);
}

void TOvelPluginsManager::LoadSettings(IOvelCustomIniFile& store, std::string_view section) {
    TOvelPluginList list;
    list.LoadSettings(store, section);
    LoadPlugins(list.Files);
}

void TOvelPluginsManager::LoadOne(const std::string& file) {
    const std::string identity = IdentityOf(file);
    if (std::find(Met_.begin(), Met_.end(), identity) != Met_.end()) return;
    // Noted before anything is tried: a second path to the same file is ignored for the rest of
    // the round, even when the first was disabled or failed.
    Met_.push_back(identity);
    // The record is made before the checks, so that disabled and failed files appear in Files_
    // too.
    TPluginFile& record = Files_.emplace_back();
    record.FileName = file;
    if (!Enabled(file)) {
        record.State = pfsDisabled;
        return;
    }
    try {
        // Checked ahead of the loader because dlopen already runs the library's initialisers.
        if (const std::string problem = PluginFileProblem(file); !problem.empty()) {
            throw EPluginError("Plug-in \"" + file + "\" is not loaded: " + problem);
        }
        // This state stands when LoadPlugin answers false; success and exceptions overwrite it.
        record.State = pfsDeclined;
        if (Loader_.LoadPlugin(file, plgDLL)) {
            // Register appends to the loader's list, so the plug-in just loaded is the last one.
            plugin::TOvelPlugin& object = Loader_.Plugins(Loader_.Count() - 1);
            record.State = pfsLoaded;
            record.Description = object.Description();
            Adopt(object);
        }
    } catch (const std::exception& failure) {
        record.State = pfsFailed;
        record.Message = failure.what();
        LogError("plug-ins: loading", failure.what());
        if (OnErrorLoading) OnErrorLoading(failure.what());
    }
}

bool TOvelPluginsManager::AddCustomPlugin(std::unique_ptr<plugin::TOvelPlugin> object) {
    // The loader announces the commands within this call, before Adopt gives the plug-in its hooks
    // and host.
    if (!Loader_.AddCustomPlugin(std::move(object))) return false;
    Adopt(Loader_.Plugins(Loader_.Count() - 1));
    return true;
}

void TOvelPluginsManager::Adopt(plugin::TOvelPlugin& object) {
    auto entry = std::make_unique<TEntry>(object);
    BindHooks(*entry);
    // The options receive a bare pointer into the entry, which UnloadAll takes back before the
    // entry is destroyed.
    Options_.Plugins().Add(&entry->Hooks);
    // Host_ may still be null here; SetHost then supplies the host later.
    object.SetHost(Host_);
    object.OnHostError = [this, &object](const std::string& text) { Report("The plug-in " + NameOf(object) + ": " + text); };
    // Texts the plug-in held back until it had a handler are reported now.
    for (const std::string& text : object.TakePendingErrors()) object.OnHostError(text);
    Entries_.push_back(std::move(entry));
}

void TOvelPluginsManager::UnloadAll() {
    for (const auto& entry : Entries_) {
        // Hooks and commands are withdrawn while the plug-in still exists, because the
        // OnRemoveCommand handler receives references into it.
        Options_.Plugins().Remove(&entry->Hooks);
        plugin::TOvelPluginCommands& commands = entry->Plugin.Commands();
        for (int i = 0; i < commands.Count(); ++i) {
            if (OnRemoveCommand) OnRemoveCommand(entry->Plugin, commands.Items(i));
        }
    }
    // The entries refer to the plug-in objects and so go before the loader frees those.
    Entries_.clear();
    Loader_.UnloadAll();
}

// ---------------------------------------------------------------- commands

bool TOvelPluginsManager::Execute(const void* sender) {
    // True means that the sender belongs to a command, even one without a handler or one whose
    // handler failed; false means that no command has it as its bar item.
    for (const auto& entry : Entries_) {
        plugin::TOvelPluginCommands& commands = entry->Plugin.Commands();
        for (int i = 0; i < commands.Count(); ++i) {
            plugin::TOvelPluginCommand& command = commands.Items(i);
            if (command.BarItem() != sender) continue;
            if (!command.OnExecute) return true;
            try {
                command.OnExecute(OptionsView_);
            } catch (...) {
                // A failing command is reported but, unlike a failing event handler, does not
                // silence the plug-in.
                Report("The command \"" + command.Caption() + "\" of the plug-in " + NameOf(entry->Plugin) +
                       " failed: " + WhatOf(std::current_exception()));
            }
            return true;
        }
    }
    return false;
}

plugin::TOvelState TOvelPluginsManager::ActiveState(bool& hasActive) {
    hasActive = false;
    plugin::IOvelDocuments* documents = nullptr;
    // edsReady merely fills the return value when there is no active project, so callers must look
    // at hasActive before they use the state.
    if (Host_ == nullptr || Host_->Get_Documents(documents) != plugin::prOk || documents == nullptr) return plugin::edsReady;
    plugin::IOvelDocumentForm* active = documents->ActiveDocument();
    if (active == nullptr || active->Download() == nullptr) return plugin::edsReady;
    hasActive = true;
    return active->Download()->State();
}

void TOvelPluginsManager::UpdateCommands() {
    if (!OnCommandEnabled) return;
    bool hasActive = false;
    const plugin::TOvelState state = ActiveState(hasActive);
    for (const auto& entry : Entries_) {
        plugin::TOvelPluginCommands& commands = entry->Plugin.Commands();
        for (int i = 0; i < commands.Count(); ++i) {
            plugin::TOvelPluginCommand& command = commands.Items(i);
            const plugin::TOvelPluginCommandEnableRules& rules = command.EnableRules();
            // A command without the ActiveDocument rule is enabled in any case. One that has the
            // rule and lists only edsReady is disabled while no project is open: the state then
            // reads edsReady, but hasActive is false.
            OnCommandEnabled(command, !rules.ActiveDocument || (hasActive && rules.EnableStates.Has(state)));
        }
    }
}

// ---------------------------------------------------------------- events

void TOvelPluginsManager::Report(const std::string& text) {
    LogError("plug-ins", text);
    if (OnError) OnError(text);
}

void TOvelPluginsManager::Call(TEntry& entry, const char* event, const std::function<void()>& body) {
    // Silencing stops events only; Execute does not look at the flag, so the plug-in's commands
    // still run.
    if (entry.Silenced) return;
    try {
        body();
    } catch (...) {
        // Set before the report, so that an event raised while the message is shown does not enter
        // the failed plug-in again.
        entry.Silenced = true;
        Report("The plug-in " + NameOf(entry.Plugin) + " failed in its " + event +
               " handler and gets no further events: " + WhatOf(std::current_exception()));
    }
}

template <class PluginMember, class HostMember, class Adapt>
void TOvelPluginsManager::Bind(TEntry& entry, PluginMember pluginMember, HostMember hostMember, const char* event,
                               Adapt adapt) {
    // Only handlers present when the plug-in is adopted get a hook; assigning one later has no
    // effect on events.
    if (!(entry.Plugin.*pluginMember)) return;
    entry.Hooks.*hostMember = [this, &entry, pluginMember, event, adapt](auto&&... args) {
        // The arguments are passed on as lvalues, so an adapter that takes bool& writes to the
        // program's own variable. The handler is read from the plug-in at each call, so one that
        // has been replaced since takes effect.
        Call(entry, event, [&] { adapt(entry.Plugin.*pluginMember, args...); });
    };
}

void TOvelPluginsManager::BindHooks(TEntry& entry) {
    using P = plugin::TOvelPlugin;
    using H = TOptionsPluginHooks;
    plugin::TOvelPlugin& object = entry.Plugin;
    entry.Hooks.Description = object.Description();
    // The settings' buttons: errors of the plug-in are swallowed there.
    if (object.OnConfigure) {
        // Configure and ShowAbout do not go through Call, so a failure there is logged without
        // silencing the plug-in.
        entry.Hooks.Configure = [&object] {
            try {
                object.Configure();
            } catch (...) {
                LogCaught("plug-ins: configure");
            }
        };
    }
    if (object.OnAbout) {
        entry.Hooks.ShowAbout = [&object] {
            try {
                object.ShowAbout();
            } catch (...) {
                LogCaught("plug-ins: about");
            }
        };
    }

    // A question: the plug-in answers through a copy of the flag, so that a
    // handler that throws leaves the program's answer as it was.
    const auto ask = [this](const auto& handler, TOvelOptions&, bool& allow, const auto&... rest) {
        bool answer = allow;
        handler(OptionsView_, answer, rest...);
        allow = answer;
    };
    // The adapters drop the program's TOvelOptions parameter and give the plug-in OptionsView_ in
    // its place.
    const auto notify = [this](const auto& handler, TOvelOptions&, const auto&... rest) { handler(OptionsView_, rest...); };
    Bind(entry, &P::OnOptionsConfirmationsCloseApplication, &H::OnOptionsConfirmationsCloseApplication,
         "close-application", ask);
    Bind(entry, &P::OnOptionsConfirmationsHanggingUpConnection, &H::OnOptionsConfirmationsHanggingUpConnection,
         "hang-up", ask);
    Bind(entry, &P::OnOptionsConfirmationsDeletingFiles, &H::OnOptionsConfirmationsDeletingFiles, "delete-files", ask);
    Bind(entry, &P::OnOptionsConfirmationsBaseURLChanged, &H::OnOptionsConfirmationsBaseURLChanged, "start-URL",
         ask);
    Bind(entry, &P::OnOptionsCatchpadShow, &H::OnOptionsCatchpadShow, "Catchpad-show", ask);
    Bind(entry, &P::OnOptionsCatchpadHide, &H::OnOptionsCatchpadHide, "Catchpad-hide", ask);
    Bind(entry, &P::OnOptionsConfirmationsCloseDocument, &H::OnOptionsConfirmationsCloseDocument, "close-document",
         [this](const auto& handler, TOvelOptions&, bool& allowClose, IInterface* document) {
             // The program's document is turned into the view that plug-ins know. If Host_ is null
             // or is not a TPluginAutomation, the handler receives null for the document and is
             // still asked.
             auto* automation = dynamic_cast<TPluginAutomation*>(Host_);
             auto* window = dynamic_cast<TWWWDocForm*>(Query<IOvelDocumentForm>(document));
             bool answer = allowClose;
             handler(OptionsView_, answer, automation != nullptr ? automation->ViewOf(window) : nullptr);
             allowClose = answer;
         });
    Bind(entry, &P::OnOptionsDialerDial, &H::OnOptionsDialerDial,
         "dial", [this](const auto& handler, TOvelOptions&, bool& defaultDialer, bool& connected) {
             // Both flags are written back only after the handler has returned, so a throw changes
             // neither of them.
             bool useDefault = defaultDialer;
             bool isConnected = connected;
             handler(OptionsView_, useDefault, isConnected);
             defaultDialer = useDefault;
             connected = isConnected;
         });
    Bind(entry, &P::OnOptionsCatchpadIELinks, &H::OnOptionsCatchpadIELinks, "Catchpad-links",
         [this](const auto& handler, TOvelOptions&, const std::vector<std::string>& links, bool& continueFlag) {
             bool answer = continueFlag;
             handler(OptionsView_, links, answer);
             continueFlag = answer;
         });
    Bind(entry, &P::OnOptionsIntegrationIELinks, &H::OnOptionsIntegrationIELinks, "browser-links",
         [this](const auto& handler, TOvelOptions&, const std::vector<std::string>& lines) {
             // The program's event carries no flag, so the handler's last argument is a fixed true
             // and nothing is read back.
             handler(OptionsView_, lines, true);
         });
    Bind(entry, &P::OnOptionsIntegrationClipBoardLinks, &H::OnOptionsIntegrationClipBoardLinks, "clipboard-links",
         [this](const auto& handler, TOvelOptions&, const std::string& text) { handler(OptionsView_, text, true); });
    Bind(entry, &P::OnOptionsIntegrationMonitorClipboard, &H::OnOptionsIntegrationMonitorClipboard, "clipboard-check",
         [this](const auto& handler, TOvelOptions&, bool& defaultCheck, bool& linksInClipboard) {
             bool check = defaultCheck;
             bool links = linksInClipboard;
             handler(OptionsView_, check, links);
             defaultCheck = check;
             linksInClipboard = links;
         });
    Bind(entry, &P::OnOptionsInternetGetAgentIdentify, &H::OnOptionsInternetGetAgentIdentify, "user-agent",
         [this](const auto& handler, TOvelOptions&, std::string& agent) {
             // The plug-in edits a copy, so a handler that throws half way leaves the program's
             // text untouched.
             std::string text = agent;
             handler(OptionsView_, text);
             agent = std::move(text);
         });
    Bind(entry, &P::OnOptionsDisconnectStopDownloads, &H::OnOptionsDisconnectStopDownloads, "stop-downloads", notify);
    Bind(entry, &P::OnOptionsDisconnectDisconnect, &H::OnOptionsDisconnectDisconnect, "disconnect", notify);
    Bind(entry, &P::OnOptionsDisconnectShutDown, &H::OnOptionsDisconnectShutDown, "shut-down", notify);
    const auto before = [this](const auto& handler, TOvelOptions&, bool& continueFlag, IOvelCustomIniFile& store) {
        // The view lives on the stack for this one call, so a plug-in must not keep a reference to
        // it.
        TPluginStoreView view(store);
        handler(OptionsView_, continueFlag, view);
    };
    const auto after = [this](const auto& handler, TOvelOptions&, IOvelCustomIniFile& store) {
        TPluginStoreView view(store);
        handler(OptionsView_, view);
    };
    Bind(entry, &P::OnOptionsBeforeLoadSettings, &H::OnOptionsBeforeLoadSettings, "before-load", before);
    Bind(entry, &P::OnOptionsAfterLoadSettings, &H::OnOptionsAfterLoadSettings, "after-load", after);
    Bind(entry, &P::OnOptionsBeforeSaveSettings, &H::OnOptionsBeforeSaveSettings, "before-save", before);
    Bind(entry, &P::OnOptionsAfterSaveSettings, &H::OnOptionsAfterSaveSettings, "after-save", after);
    const auto proxy = [this](const auto& handler, TOvelOptions&, TSocksVersion& version, int32_t& port,
                              std::string& address, std::string& user, std::string& password) {
        int32_t socks = version;
        int32_t newPort = port;
        std::string newAddress = address;
        std::string newUser = user;
        std::string newPassword = password;
        handler(OptionsView_, socks, newPort, newAddress, newUser, newPassword);
        // Reached only when the handler has returned, so the program never ends up with a new
        // address beside an old port or password.
        port = newPort;
        address = std::move(newAddress);
        user = std::move(newUser);
        password = std::move(newPassword);
    };
    Bind(entry, &P::OnOptionsHTTPProxy, &H::OnOptionsHTTPProxy, "HTTP-proxy", proxy);
    Bind(entry, &P::OnOptionsFTPProxy, &H::OnOptionsFTPProxy, "FTP-proxy", proxy);
    Bind(entry, &P::OnDownloadBeforeDownload, &H::OnDownloadBeforeDownload, "download-start",
         [](const auto& handler, TOvelOptions&, bool& continueStart, TOvelDownload& download) {
             // This event gives the plug-in the download instead of the options; the view ends
             // with the call, and the engine stays with its owner.
             TPluginDownloadView view(download);
             bool answer = continueStart;
             handler(view, answer);
             continueStart = answer;
         });
}

}  // namespace tessarine
