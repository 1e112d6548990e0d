/*
 * Opens plug-in libraries, obtains a plug-in object from each and keeps the objects with their
 * handles in load order. LoadPlugin asks OnBeforeLoad, resolves the two exports, compares the
 * interface version and checks the instance limit; Register then initialises the object, stores it
 * and announces its commands, a step that custom plug-ins share. Until Register has succeeded a
 * scope guard holds the library handle, afterwards the stored entry does, and on both paths the
 * object is destroyed while its library is still open.
 */
#include "plugins/plugin_loader.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/log_sink.h"

namespace tessarine {
namespace {

using TRegisterPlugin = plugin::TOvelPlugin* (*)(void* mainWindow);
using TAbiVersion = int (*)();

// A library handle that is closed unless it is handed on.
class TLibrary {
public:
    explicit TLibrary(void* handle) : Handle_(handle) {}
    ~TLibrary() {
        if (Handle_ != nullptr) ::dlclose(Handle_);
    }
    TLibrary(const TLibrary&) = delete;
    TLibrary& operator=(const TLibrary&) = delete;
    void* Get() const { return Handle_; }
    void* Release() { return std::exchange(Handle_, nullptr); }

private:
    void* Handle_;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

// ---------------------------------------------------------------- TPluginInfo

TPluginInfo::TPluginInfo(TPluginKind kind, std::string fileName, std::unique_ptr<plugin::TOvelPlugin> object,
                         void* library)
    : Kind_(kind), FileName_(std::move(fileName)), Plugin_(std::move(object)), Library_(library) {}

TPluginInfo::~TPluginInfo() {
    try {
        // Reset here rather than left to the member's own destructor, which would run after
        // dlclose and call a plug-in destructor in code that may already be unmapped.
        Plugin_.reset();
    } catch (...) {
        LogCaught("plug-ins: freeing a plug-in");
    }
    if (Library_ != nullptr) ::dlclose(Library_);
}

// ---------------------------------------------------------------- TOvelPluginLoader

TOvelPluginLoader::TOvelPluginLoader(void* application, void* manager) : Application_(application), Manager_(manager) {}

TOvelPluginLoader::~TOvelPluginLoader() { UnloadAll(); }

std::string TOvelPluginLoader::DefaultExtension(TPluginKind kind) { return kind == plgCustom ? std::string() : "so"; }

void TOvelPluginLoader::SetExtension(std::string value) {
    if (value.empty()) throw EPluginError("Extension may not be empty");
    Extension_ = std::move(value);
}

void TOvelPluginLoader::SetPluginKind(TPluginKind kind) {
    // With "so" under plgDLL, a change to plgCustom keeps "so", because the custom kind has no
    // default to put in its place.
    if (Extension_ == DefaultExtension(Kind_) && !DefaultExtension(kind).empty()) Extension_ = DefaultExtension(kind);
    Kind_ = kind;
}

bool TOvelPluginLoader::AddCustomPlugin(std::unique_ptr<plugin::TOvelPlugin> object) {
    return Register(std::move(object), plgCustom, {}, nullptr);
}

bool TOvelPluginLoader::Register(std::unique_ptr<plugin::TOvelPlugin> object, TPluginKind kind,
                                 const std::string& fileName, void* library) {
    // On refusal the object is freed as this call ends, before LoadPlugin closes the library it
    // came from.
    if (!object->Initialize(Manager_, Application_, "CustomPlugin")) return false;
    Plugins_.push_back(std::make_unique<TPluginInfo>(kind, fileName, std::move(object), library));
    plugin::TOvelPlugin& registered = Plugins_.back()->Plugin();
    if (OnNewCommand) {
        for (int i = 0; i < registered.Commands().Count(); ++i) {
            // A handler that throws costs only its own command; the plug-in is already stored and
            // stays loaded.
            try {
                OnNewCommand(*this, registered, registered.Commands().Items(i));
            } catch (...) {
                LogCaught("plug-ins: placing a command");
            }
        }
    }
    return true;
}

bool TOvelPluginLoader::InstanceLimitReached(const plugin::TOvelPlugin& object) const {
    if (object.InstanceCount() <= 0) return false;
    const auto same = std::count_if(Plugins_.begin(), Plugins_.end(), [&](const auto& info) {
        return info->Plugin().PluginID() == object.PluginID();
    });
    // The candidate is not in Plugins_ yet, hence >=: with a limit of 1 and one loaded plug-in of
    // the same PluginID, 1 >= 1 turns the second away.
    return same >= object.InstanceCount();
}

bool TOvelPluginLoader::LoadPlugin(const std::string& fileName, TPluginKind kind) {
    bool allowLoad = true;
    if (OnBeforeLoad) OnBeforeLoad(*this, fileName, allowLoad);
    if (!allowLoad) return false;

    // Packages are shared libraries as well here.
    TLibrary library(::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (library.Get() == nullptr) {
        const char* why = ::dlerror();
        throw EPluginError("Error loading Plug-in " + Quoted(fileName) + (why != nullptr ? std::string(": ") + why : ""));
    }
    auto registerPlugin = reinterpret_cast<TRegisterPlugin>(::dlsym(library.Get(), kRegisterExport));
    if (registerPlugin == nullptr) {
        throw EPluginError(Quoted(fileName) + " is not a valid Plug-in. Export-function not found");
    }
    auto abiVersion = reinterpret_cast<TAbiVersion>(::dlsym(library.Get(), kAbiExport));
    // A library without the export counts as version 0 here and is reported as "unknown".
    const int version = abiVersion != nullptr ? abiVersion() : 0;
    if (version != plugin::kPluginAbiVersion) {
        throw EPluginError(Quoted(fileName) + " was built for another version of Tessarine (plug-in interface " +
                           (abiVersion != nullptr ? std::to_string(version) : std::string("unknown")) +
                           ", this program has " + std::to_string(plugin::kPluginAbiVersion) + ")");
    }

    // Declared after the library guard, so that an early exit frees the object first and closes
    // the library second.
    std::unique_ptr<plugin::TOvelPlugin> object;
    try {
        object.reset(registerPlugin(Application_));
        if (object == nullptr) throw EPluginError("No Plugin returned!");
        if (InstanceLimitReached(*object)) return false;
        if (!Register(std::move(object), kind, fileName, library.Get())) return false;
    } catch (const EPluginError&) {
        throw;
    } catch (const std::exception& error) {
        // The text is copied into an exception of this program, so the caller does not hold one
        // whose code lies in the library that is closed on the way out.
        throw EPluginError(Quoted(fileName) + ": " + error.what());
    } catch (...) {
        throw EPluginError(Quoted(fileName) + ": the plug-in failed while it was registered");
    }
    // The stored entry closes the handle from now on; without this the guard would close it as
    // well.
    library.Release();
    if (OnAfterLoad) OnAfterLoad(*this, fileName);
    return true;
}

std::vector<std::string> TOvelPluginLoader::FolderFiles() const {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code error;
    // With the error_code overloads a folder that is missing or cannot be opened gives an empty
    // list instead of an exception.
    if (PluginFolder_.empty() || !fs::is_directory(PluginFolder_, error)) return files;
    for (const fs::directory_entry& entry : fs::directory_iterator(PluginFolder_, error)) {
        // extension() starts at the last dot: "a.so" yields ".so" and matches, "a.so.1" yields
        // ".1" and is left out.
        if (entry.is_regular_file(error) && entry.path().extension() == "." + Extension_) {
            files.push_back(entry.path().string());
        }
    }
    // Directory order is unspecified; sorting makes the load order repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

// The index must lie in 0 to Count() - 1, since erase checks nothing; later plug-ins move down by
// one.
void TOvelPluginLoader::UnloadPlugin(int index) { Plugins_.erase(Plugins_.begin() + index); }

void TOvelPluginLoader::UnloadAll() {
    // The last loaded first, as libraries may build on earlier ones.
    while (!Plugins_.empty()) Plugins_.pop_back();
}

}  // namespace tessarine
