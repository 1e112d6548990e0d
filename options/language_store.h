// The interface language store: the texts of the program's windows
// (captions, hints, texts of their controls) as named records, read from the
// language files of a folder and written into every window that carries a
// hook (shell/language_hook.h).
//
// Record names: "<window>.<component>.<property>" for a component of a
// window, "<window>.<property>" for the window itself; the property is
// "Caption", "Hint" or "Text". Names are compared without regard to ASCII
// case.
//
// Language files:
// - ".LNG": 27 header bytes "Quillentrope language File" and a zero byte,
//   one character-set byte, then the records as a stream (SaveToStream).
// - ".LNI": an ini-style text file; each entry of a section is a record.
//   Values may hold "\n" (a line break) and "\\" (a backslash).
//
// Ownership: a store owns its records; it knows its hooks without owning
// them (a hook detaches itself when it goes; the store detaches every hook
// when it goes). Threads: the GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/ascii_text.h"

namespace tessarine {

class IOvelCustomIniFile;

// One text. The value is kept in its stored form: a 32-bit length of the
// text plus one, the text's bytes and a zero byte.
class TRecord {
public:
    explicit TRecord(std::string name, std::string_view value = {}) : Name_(std::move(name)) { SetValue(value); }

    const std::string& Name() const { return Name_; }
    std::string Value() const;
    void SetValue(std::string_view value);
    // The value block as it is stored.
    const std::string& ValueBlock() const { return Block_; }

private:
    std::string Name_;
    std::string Block_;
};

// What failed while a store read a stream or a file.
class ELanguageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An ordered, owned list of records with the stream form.
class TStoreBase {
public:
    TStoreBase() = default;
    virtual ~TStoreBase() = default;
    TStoreBase(const TStoreBase&) = delete;
    TStoreBase& operator=(const TStoreBase&) = delete;

    // Index of the first record of that name (ASCII case folded); -1 when none.
    int FindRecord(std::string_view name) const;
    // The record of that name; a new one with an empty value at the end when none.
    TRecord& RecordOf(std::string_view name);
    int Count() const { return static_cast<int>(Records_.size()); }
    TRecord& Item(int index) { return *Records_.at(static_cast<size_t>(index)); }
    const TRecord& Item(int index) const { return *Records_.at(static_cast<size_t>(index)); }
    void Delete(int index);
    void Clear();

    // Clears, then reads a 32-bit count and that many records. An error
    // goes to LoadError and ends the load; the records read before it stay.
    void LoadFromStream(std::istream& stream);
    // The count and every record, in the form LoadFromStream reads.
    void SaveToStream(std::ostream& stream) const;

protected:
    virtual void LoadError(const std::exception& error) = 0;
    virtual void RecordAdded(TRecord& record) = 0;
    virtual void RecordDeleted(TRecord& record) = 0;

private:
    void Append(std::unique_ptr<TRecord> record);

    std::vector<std::unique_ptr<TRecord>> Records_;
    // Name (case folded) -> index of its first record.
    std::unordered_map<std::string, int, TNoCaseHash, TNoCaseEqual> Index_;
};

// What the store knows of a window's hook.
class ILanguageHook {
public:
    // Store to window, and window to store.
    virtual void ApplyTexts() = 0;
    virtual void CaptureTexts() = 0;
    // The store goes: the hook forgets it (and must not detach itself).
    virtual void StoreDestroyed() = 0;

protected:
    ~ILanguageHook() = default;
};

class TLanguageStore final : public TStoreBase {
public:
    static constexpr std::string_view kHeader = "Quillentrope language File";
    static constexpr size_t kHeaderSize = 27;

    using TErrorEvent = std::function<void(TLanguageStore& sender, const std::string& error)>;

    TLanguageStore() = default;
    ~TLanguageStore() override;  // detaches every hook first

    // The character set byte of the last ".LNG" file read.
    uint8_t CharSet() const { return CharSet_; }
    void SetCharSet(uint8_t value) { CharSet_ = value; }
    // When true, a hook leaving the store first copies its window's texts in.
    bool RecordNew() const { return RecordNew_; }
    void SetRecordNew(bool value) { RecordNew_ = value; }
    // Every error of a load; the store stays as the load left it.
    TErrorEvent OnLoadError;

    // ---- hooks (attached at most once, in order)
    void Attach(ILanguageHook& hook);
    void Detach(ILanguageHook& hook);
    bool Attached(const ILanguageHook& hook) const;
    // Every hook applies the store; an error in one hook does not stop the others.
    void ApplyToHooks();

    // ---- the language folder
    // Lists the folder's ".lng" and ".lni" files (ASCII case folded), in
    // name order; nothing when the folder is the current one. The current
    // index becomes -1.
    void SetLanguageFolder(std::string folder);
    const std::string& LanguageFolder() const { return Folder_; }
    const std::vector<std::string>& Files() const { return Files_; }
    int CurrentIndex() const { return Current_; }
    // Loads file `index` of the folder; nothing when it is the current one
    // or not below the number of files.
    void SelectLanguage(int index);
    // Selects the file of that name (ASCII case folded). An empty name
    // goes back to the windows' own texts; a name that is not in the folder
    // does too and reports the missing file. True when the file was loaded.
    bool SelectLanguageByName(std::string_view name);

    // ---- reading and writing language files
    // A ".LNG" file: nothing when it does not exist; another header reports
    // "Invalid language file". Applies the store to the hooks afterwards.
    void LoadLanguageFile(const std::string& path);
    // The sections of an ini store (all of them, in file order, for an
    // empty name); each clears the store, fills it and is applied.
    void LoadIniLanguage(IOvelCustomIniFile& ini, std::string_view section);
    // Writes the records as a ".LNG" file, or as section `section` of a
    // ".LNI" file (through a temporary file and a rename). Throw on failure.
    void SaveLanguageFile(const std::string& path) const;
    void SaveIniLanguage(const std::string& path, std::string_view section) const;

protected:
    void LoadError(const std::exception& error) override;
    void RecordAdded(TRecord&) override {}
    void RecordDeleted(TRecord&) override {}

private:
    // Loads whatever kind of file `path` is; false when reading failed
    // (the store is then empty).
    bool LoadFile(const std::string& path);
    void Fail(const std::string& text);

    uint8_t CharSet_ = 0;
    bool RecordNew_ = false;
    std::vector<ILanguageHook*> Hooks_;
    std::string Folder_;
    std::vector<std::string> Files_;
    int Current_ = -1;
    // Set by a failed load so that one load reports one error.
    bool Failed_ = false;
};

// Escapes a text for an ".LNI" value (line breaks and backslashes), and back.
std::string EscapeLanguageText(std::string_view text);
std::string UnescapeLanguageText(std::string_view text);

}  // namespace tessarine
