// The program as a plug-in sees it: the automation object ITessarine that
// the host assigns to every loaded plug-in (TOvelPlugin::Host), the open
// projects, the application options and the options file handed to the
// load and save events.
//
// These are views, not the program's own classes: they carry only standard
// types, so that a plug-in needs nothing but this package to build, and the
// program can change inside without breaking plug-ins of the same
// kPluginAbiVersion.
//
// Ownership: every view belongs to the program. A view handed to an event
// is valid for that call only; the views reached through ITessarine are
// valid until the next return to the program's event loop (a project
// window may close then). Nothing is reference counted.
//
// Threads: the program calls plug-ins on its main thread only, and the
// views may be used on that thread only. No operation lets an exception
// out: failures are answered with prFailed or an empty value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessarine::plugin {

// The version of the interface between the program and its plug-ins. The
// program refuses a library built for another version without calling into
// it. Raised whenever a class of this package changes its layout.
inline constexpr int kPluginAbiVersion = 1;

// What the operations of the views answer.
enum TPluginResult : int32_t { prOk = 0, prFailed = 1 };

// The state of a project's download.
enum TOvelState : uint8_t { edsReady = 0, edsDownload = 1, edsCancel = 2, edsLoading = 3, edsSaving = 4 };

// The options file ("config.dat") during the options' load and save
// events. A plug-in keeps its own settings in a section of its own.
class IOvelSettingsStore {
public:
    virtual std::string ReadString(const std::string& section, const std::string& key,
                                   const std::string& defaultValue) = 0;
    virtual int32_t ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) = 0;
    virtual bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) = 0;
    virtual void WriteString(const std::string& section, const std::string& key, const std::string& value) = 0;
    virtual void WriteInteger(const std::string& section, const std::string& key, int32_t value) = 0;
    virtual void WriteBool(const std::string& section, const std::string& key, bool value) = 0;
    virtual bool SectionExists(const std::string& section) = 0;
    virtual bool ValueExists(const std::string& section, const std::string& key) = 0;
    virtual void EraseSection(const std::string& section) = 0;

protected:
    ~IOvelSettingsStore() = default;
};

// One project's download: its state and the sizes of its link lists.
class IOvelDownload {
public:
    virtual TOvelState State() = 0;
    virtual std::string ProjectName() = 0;
    virtual std::vector<std::string> StartURLs() = 0;
    virtual int32_t ReadyCount() = 0;    // downloaded
    virtual int32_t QueueCount() = 0;    // accepted, waiting
    virtual int32_t WorkingCount() = 0;  // being fetched
    virtual int32_t FailedCount() = 0;
    virtual int32_t IgnoredCount() = 0;
    virtual int32_t EmailCount() = 0;

protected:
    ~IOvelDownload() = default;
};

// One open project window.
class IOvelDocumentForm {
public:
    // The window's caption (the project's name) and its project file
    // (empty while the project was never saved).
    virtual std::string Caption() = 0;
    virtual std::string FileName() = 0;
    virtual IOvelDownload* Download() = 0;

protected:
    ~IOvelDocumentForm() = default;
};

// The open project windows, in the order of the main window's tabs.
class IOvelDocuments {
public:
    virtual int32_t Count() = 0;
    virtual int32_t DownloadingCount() = 0;
    // The active window's index; -1 when none.
    virtual int32_t DocIndex() = 0;
    virtual void SetDocIndex(int32_t index) = 0;
    // Null when no window is active or the index is out of range.
    virtual IOvelDocumentForm* ActiveDocument() = 0;
    virtual IOvelDocumentForm* Document(int32_t index) = 0;
    // -1 when none matches exactly.
    virtual int32_t IndexOfCaption(const std::string& caption) = 0;
    virtual int32_t IndexOfFileName(const std::string& fileName) = 0;

protected:
    ~IOvelDocuments() = default;
};

// The application options.
class IOvelOptions {
public:
    // The user-agent text of the program's requests.
    virtual int32_t GetUserAgent(std::string& value) = 0;
    // The chosen interface language file; empty for the built-in texts.
    virtual int32_t GetLanguage(std::string& value) = 0;
    // Writes the options file now.
    virtual int32_t Save() = 0;

protected:
    ~IOvelOptions() = default;
};

// The automation object. The first three operations answer prOk with the
// interface, or prFailed (the templates are not offered: prOk and null).
class ITessarine {
public:
    virtual int32_t Get_Documents(IOvelDocuments*& value) = 0;
    virtual int32_t Get_Options(IOvelOptions*& value) = 0;
    virtual int32_t Get_Templates(void*& value) = 0;
    // The program's message dialog, so that a plug-in needs no toolkit of
    // its own: a message with an OK button, and a question answered with
    // Yes (true) or No.
    virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
    virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;

protected:
    ~ITessarine() = default;
};

}  // namespace tessarine::plugin
