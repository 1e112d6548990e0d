// TOvelPluginLoader: loads plug-in libraries (.so, with dlopen) and keeps
// their plug-in objects in load order.
//
// A library is entered through its export "RegisterPlugin" (C linkage),
// which takes the main window handle and returns a new plug-in object, or
// none. Before that the library's TessarinePluginAbiVersion must answer the
// version this program was built with: the classes of the plug-in package
// are shared in memory, so a library built for another version is refused
// without calling into it.
//
// Ownership: the loader owns every plug-in object and library handle; a
// plug-in object is always freed before its library is unloaded.
// Threads: the main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <tessarine/plugin.h>

namespace tessarine {

enum TPluginKind : uint8_t { plgDLL, plgPackage, plgCustom };

// A plug-in that could not be loaded; the text says why.
class EPluginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One loaded plug-in: its object and the library it came from (none for a
// custom plug-in the program made itself).
class TPluginInfo {
public:
    TPluginInfo(TPluginKind kind, std::string fileName, std::unique_ptr<plugin::TOvelPlugin> object, void* library);
    ~TPluginInfo();  // the object first, then the library
    TPluginInfo(const TPluginInfo&) = delete;
    TPluginInfo& operator=(const TPluginInfo&) = delete;

    TPluginKind Kind() const { return Kind_; }
    const std::string& FileName() const { return FileName_; }
    plugin::TOvelPlugin& Plugin() const { return *Plugin_; }

private:
    TPluginKind Kind_;
    std::string FileName_;
    std::unique_ptr<plugin::TOvelPlugin> Plugin_;
    void* Library_;
};

class TOvelPluginLoader {
public:
    using TBeforeLoadEvent = std::function<void(TOvelPluginLoader& sender, const std::string& fileName, bool& allowLoad)>;
    using TTextEvent = std::function<void(TOvelPluginLoader& sender, const std::string& text)>;
    using TNewCommandEvent = std::function<void(TOvelPluginLoader& sender, plugin::TOvelPlugin& plugin,
                                                plugin::TOvelPluginCommand& command)>;

    // The export names of a plug-in library.
    static constexpr const char* kRegisterExport = "RegisterPlugin";
    static constexpr const char* kAbiExport = "TessarinePluginAbiVersion";

    // `application` goes to RegisterPlugin and Initialize, `manager` to Initialize.
    explicit TOvelPluginLoader(void* application = nullptr, void* manager = nullptr);
    ~TOvelPluginLoader();
    TOvelPluginLoader(const TOvelPluginLoader&) = delete;
    TOvelPluginLoader& operator=(const TOvelPluginLoader&) = delete;

    // ---- properties
    const std::string& PluginFolder() const { return PluginFolder_; }
    void SetPluginFolder(std::string value) { PluginFolder_ = std::move(value); }
    // The file name extension of the kind's libraries: "so" for plgDLL and
    // plgPackage, none for plgCustom. Changing the kind replaces it only
    // while it is still the old kind's default; an empty one is refused.
    const std::string& Extension() const { return Extension_; }
    void SetExtension(std::string value);
    TPluginKind PluginKind() const { return Kind_; }
    void SetPluginKind(TPluginKind kind);
    static std::string DefaultExtension(TPluginKind kind);

    TBeforeLoadEvent OnBeforeLoad;
    TTextEvent OnAfterLoad;
    TNewCommandEvent OnNewCommand;
    TTextEvent OnErrorLoading;

    // ---- the plug-ins, in load order
    int Count() const { return static_cast<int>(Plugins_.size()); }
    plugin::TOvelPlugin& Plugins(int index) const { return Plugins_.at(static_cast<size_t>(index))->Plugin(); }
    const TPluginInfo& Info(int index) const { return *Plugins_.at(static_cast<size_t>(index)); }

    // Registers a plug-in object the program made: Initialize must agree,
    // then each command is announced to OnNewCommand. False when refused.
    bool AddCustomPlugin(std::unique_ptr<plugin::TOvelPlugin> object);
    // Loads one library. False when OnBeforeLoad, the plug-in's own
    // Initialize or its instance limit left it out; throws EPluginError
    // when it cannot be loaded (nothing of it stays loaded then).
    bool LoadPlugin(const std::string& fileName, TPluginKind kind = plgDLL);
    // The files of PluginFolder with Extension, in name order.
    std::vector<std::string> FolderFiles() const;
    void UnloadPlugin(int index);
    void UnloadAll();

private:
    bool Register(std::unique_ptr<plugin::TOvelPlugin> object, TPluginKind kind, const std::string& fileName,
                  void* library);
    bool InstanceLimitReached(const plugin::TOvelPlugin& object) const;

    void* Application_;
    void* Manager_;
    std::string PluginFolder_;
    TPluginKind Kind_ = plgDLL;
    std::string Extension_ = DefaultExtension(plgDLL);
    std::vector<std::unique_ptr<TPluginInfo>> Plugins_;
};

}  // namespace tessarine
