/*
 * Keeps named interface texts and moves them between language files, memory and the attached
 * hooks. Selecting a language leads through SelectLanguage to LoadFile, which picks the binary or
 * the ini reader by extension; both readers refill the records and then call ApplyToHooks. Name
 * lookups go through Index_, which has to agree with the positions in Records_ after every change.
 * Errors go through Fail, and Failed_ tells LoadFile whether to empty the store again. The folder
 * has to be set before a file can be selected, since an index refers to the sorted Files_ list.
 */
#include "options/language_store.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <system_error>

#include "foundation/atomic_file.h"
#include "foundation/ini_files.h"
#include "foundation/log_sink.h"

namespace tessarine {
namespace fs = std::filesystem;
namespace {

// No text of a window comes near this; a larger block is a damaged file.
constexpr uint32_t kMaxBlock = 16u << 20;

// The lowest byte comes first in the stream, whatever the byte order of the machine: 0D 00 00 00
// reads as 13. The bytes are unsigned so that values above 127 are not sign-extended when widened.
uint32_t ReadUInt32(std::istream& stream) {
    std::array<unsigned char, 4> bytes{};
    if (!stream.read(reinterpret_cast<char*>(bytes.data()), 4)) throw ELanguageError("Unexpected end of the language data");
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void WriteUInt32(std::ostream& stream, uint32_t value) {
    const std::array<char, 4> bytes{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                                    static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
    stream.write(bytes.data(), 4);
}

// A length-prefixed block of the stream; empty for length 0.
std::string ReadBlock(std::istream& stream) {
    const uint32_t size = ReadUInt32(stream);
    if (size > kMaxBlock) throw ELanguageError("Invalid record length " + std::to_string(size));
    std::string block(size, '\0');
    if (size > 0 && !stream.read(block.data(), size)) throw ELanguageError("Unexpected end of the language data");
    return block;
}

std::string ExtensionOf(const std::string& name) { return AsciiUpperCase(fs::path(name).extension().string()); }

bool IsLanguageFile(const std::string& name) {
    const std::string extension = ExtensionOf(name);
    return extension == ".LNG" || extension == ".LNI";
}

}  // namespace

// ---------------------------------------------------------------- TRecord

std::string TRecord::Value() const {
    if (Block_.size() < 5) return {};
    uint32_t size = 0;
    // Takes the highest byte first, so the lowest one, stored first, ends in the low bits. For
    // "Hi" the bytes 03 00 00 00 give 3; that counts the zero byte, so two characters are taken
    // from offset 4.
    for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<unsigned char>(Block_[static_cast<size_t>(i)]);
    if (size == 0) return {};
    return Block_.substr(4, std::min<size_t>(size - 1, Block_.size() - 4));
}

void TRecord::SetValue(std::string_view value) {
    std::ostringstream out;
    WriteUInt32(out, static_cast<uint32_t>(value.size() + 1));
    out.write(value.data(), static_cast<std::streamsize>(value.size()));
    out.put('\0');
    Block_ = out.str();
}

// ---------------------------------------------------------------- TStoreBase

int TStoreBase::FindRecord(std::string_view name) const {
    const auto found = Index_.find(name);
    return found == Index_.end() ? -1 : found->second;
}

TRecord& TStoreBase::RecordOf(std::string_view name) {
    const int index = FindRecord(name);
    if (index >= 0) return Item(index);
    Append(std::make_unique<TRecord>(std::string(name)));
    return *Records_.back();
}

void TStoreBase::Append(std::unique_ptr<TRecord> record) {
    // Count is taken before the push, so it is the new record's index. try_emplace leaves an
    // existing entry alone, which keeps the index on the first of several records with one name.
    Index_.try_emplace(record->Name(), Count());
    Records_.push_back(std::move(record));
    RecordAdded(*Records_.back());
}

void TStoreBase::Delete(int index) {
    // An index out of range throws here, before anything has changed. The record is moved out so
    // that it is still alive when RecordDeleted gets it.
    std::unique_ptr<TRecord> record = std::move(Records_.at(static_cast<size_t>(index)));
    Records_.erase(Records_.begin() + index);
    Index_.clear();
    // Every position after the deleted one has shifted, so the index is rebuilt. Going from the
    // end to the start lets the lowest position win: with one name at 1 and 4, 4 is stored first
    // and 1 replaces it.
    for (int i = Count() - 1; i >= 0; --i) Index_[Records_[static_cast<size_t>(i)]->Name()] = i;
    RecordDeleted(*record);
}

void TStoreBase::Clear() {
    std::vector<std::unique_ptr<TRecord>> records = std::move(Records_);
    Records_.clear();
    Index_.clear();
    for (auto& record : records) RecordDeleted(*record);
}

void TStoreBase::LoadFromStream(std::istream& stream) {
    Clear();
    try {
        const uint32_t count = ReadUInt32(stream);
        for (uint32_t i = 0; i < count; ++i) {
            const std::string nameBlock = ReadBlock(stream);
            std::string name(nameBlock.c_str());  // up to its zero byte
            const std::string valueBlock = ReadBlock(stream);
            auto record = std::make_unique<TRecord>(std::move(name));
            if (!valueBlock.empty()) {
                std::istringstream value(valueBlock);
                const uint32_t size = ReadUInt32(value);
                // ReadUInt32 has thrown for a block under four bytes, so the subtraction of 4
                // cannot wrap; size 0 is refused first because size - 1 would. A block of 7 bytes
                // with size 3 passes, as 2 is not above 3.
                if (size == 0 || size - 1 > valueBlock.size() - 4) throw ELanguageError("Invalid record value");
                record->SetValue(std::string_view(valueBlock).substr(4, size - 1));
            }
            // A repeated name overwrites the value of the earlier record, which keeps its
            // position, so Count can end below the count in the stream.
            if (FindRecord(record->Name()) >= 0) {
                Item(FindRecord(record->Name())).SetValue(record->Value());
            } else {
                Append(std::move(record));
            }
        }
    } catch (const std::exception& error) {
        LoadError(error);
    }
}

void TStoreBase::SaveToStream(std::ostream& stream) const {
    WriteUInt32(stream, static_cast<uint32_t>(Records_.size()));
    for (const auto& record : Records_) {
        if (record->Name().empty()) {
            WriteUInt32(stream, 0);
        } else {
            WriteUInt32(stream, static_cast<uint32_t>(record->Name().size() + 1));
            stream.write(record->Name().c_str(), static_cast<std::streamsize>(record->Name().size() + 1));
        }
        if (record->Value().empty()) {
            WriteUInt32(stream, 0);
        } else {
            WriteUInt32(stream, static_cast<uint32_t>(record->ValueBlock().size()));
            stream.write(record->ValueBlock().data(), static_cast<std::streamsize>(record->ValueBlock().size()));
        }
    }
}

// ---------------------------------------------------------------- TLanguageStore

TLanguageStore::~TLanguageStore() {
    const std::vector<ILanguageHook*> hooks = std::move(Hooks_);
    Hooks_.clear();
    for (ILanguageHook* hook : hooks) hook->StoreDestroyed();
    // Has to run here and not in the base destructor, where RecordDeleted is pure virtual again.
    Clear();
}

void TLanguageStore::Attach(ILanguageHook& hook) {
    if (!Attached(hook)) Hooks_.push_back(&hook);
}

void TLanguageStore::Detach(ILanguageHook& hook) { std::erase(Hooks_, &hook); }

bool TLanguageStore::Attached(const ILanguageHook& hook) const {
    return std::find(Hooks_.begin(), Hooks_.end(), &hook) != Hooks_.end();
}

void TLanguageStore::ApplyToHooks() {
    // A hook may go while another one is applied (a window that closes).
    const std::vector<ILanguageHook*> hooks = Hooks_;
    for (ILanguageHook* hook : hooks) {
        // Attached only compares addresses, so a hook that an earlier one removed is skipped
        // without a call into it. One attached during the loop waits for the next round.
        if (!Attached(*hook)) continue;
        try {
            hook->ApplyTexts();
        } catch (...) {
            LogCaught("language store: applying the texts to a window");
        }
    }
}

void TLanguageStore::SetLanguageFolder(std::string folder) {
    // Added before the comparison, so "lang" and "lang/" count as the same folder; SelectLanguage
    // also relies on it to join folder and file name.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    if (folder == Folder_) return;
    Current_ = -1;
    Folder_ = std::move(folder);
    Files_.clear();
    std::error_code error;
    // With the error code, a folder that cannot be opened gives no entries instead of an
    // exception. The records are not touched.
    for (const fs::directory_entry& entry : fs::directory_iterator(Folder_, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(error) && IsLanguageFile(name)) Files_.push_back(name);
    }
    std::sort(Files_.begin(), Files_.end());
}

void TLanguageStore::SelectLanguage(int index) {
    if (index == Current_ || index >= static_cast<int>(Files_.size())) return;
    Current_ = index;
    if (index < 0) {
        Clear();
        ApplyToHooks();
        return;
    }
    LoadFile(Folder_ + Files_[static_cast<size_t>(index)]);
}

bool TLanguageStore::SelectLanguageByName(std::string_view name) {
    // Fail stays silent while Failed_ is set, so the mark of an earlier load must be gone before
    // the missing file is reported.
    Failed_ = false;
    if (name.empty()) {
        SelectLanguage(-1);
        return false;
    }
    for (size_t i = 0; i < Files_.size(); ++i) {
        if (!SameTextNoCase(Files_[i], name)) continue;
        SelectLanguage(static_cast<int>(i));
        return !Failed_;
    }
    SelectLanguage(-1);
    // SelectLanguage(-1) returns at once when no file was current, which leaves records added by
    // hand. If it did clear the store, Count is 0 and the hooks are not applied twice.
    if (Count() > 0) {  // texts put in without a file go too
        Clear();
        ApplyToHooks();
    }
    Fail("The language file \"" + std::string(name) + "\" was not found in \"" + Folder_ +
         "\"; the texts stay in English.");
    return false;
}

bool TLanguageStore::LoadFile(const std::string& path) {
    Failed_ = false;
    if (ExtensionOf(path) == ".LNI") {
        try {
            TOvelMemIniFile ini(path);
            Clear();  // a file without sections must not leave the last language's texts
            LoadIniLanguage(ini, {});
            if (Count() == 0 && !Failed_) Fail("Invalid language file \"" + path + "\": it holds no texts.");
        } catch (const std::exception& error) {
            Fail(error.what());
        }
    } else {
        LoadLanguageFile(path);
    }
    if (Failed_) {
        // Half a language is worse than none: the windows keep their own texts.
        Clear();
        // The hooks may already have applied part of the file, so they get another call with the
        // empty store.
        ApplyToHooks();
    }
    return !Failed_;
}

void TLanguageStore::LoadLanguageFile(const std::string& path) {
    Failed_ = false;
    std::error_code error;
    if (!fs::exists(path, error)) return;
    std::ifstream file(path, std::ios::binary);
    try {
        if (!file) throw ELanguageError("Unable to read \"" + path + "\"");
        std::array<char, kHeaderSize> header{};
        file.read(header.data(), static_cast<std::streamsize>(header.size()));
        // The 27 header bytes are 26 characters and a zero byte. strnlen stays inside the array
        // even when a foreign file has no zero there.
        const std::string text(header.data(), strnlen(header.data(), header.size()));
        if (!file || text != kHeader) {
            Fail("Invalid language file");
        } else {
            char charSet = 0;
            if (!file.get(charSet)) throw ELanguageError("Unexpected end of the language data");
            CharSet_ = static_cast<uint8_t>(charSet);
            LoadFromStream(file);
        }
    } catch (const std::exception& failure) {
        Fail(failure.what());
    }
    file.close();
    ApplyToHooks();
}

void TLanguageStore::LoadIniLanguage(IOvelCustomIniFile& ini, std::string_view section) {
    std::vector<std::string> sections;
    if (section.empty()) {
        ini.ReadSections(sections);
    } else {
        sections.emplace_back(section);
    }
    for (const std::string& name : sections) {
        Clear();
        std::vector<std::string> keys;
        ini.ReadSection(name, keys);
        for (const std::string& key : keys) RecordOf(key).SetValue(UnescapeLanguageText(ini.ReadString(name, key, "")));
        ApplyToHooks();
    }
}

void TLanguageStore::SaveLanguageFile(const std::string& path) const {
    std::ostringstream out;
    std::string header(kHeader);
    header.resize(kHeaderSize, '\0');
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    out.put(static_cast<char>(CharSet_));
    SaveToStream(out);
    WriteFileAtomically(path, out.str());
}

void TLanguageStore::SaveIniLanguage(const std::string& path, std::string_view section) const {
    TOvelMemIniFile ini;
    for (int i = 0; i < Count(); ++i) {
        ini.WriteString(section, Item(i).Name(), EscapeLanguageText(Item(i).Value()));
    }
    WriteFileAtomically(path, ini.SaveToText());
}

void TLanguageStore::LoadError(const std::exception& error) { Fail(error.what()); }

void TLanguageStore::Fail(const std::string& text) {
    // The first error of a load is the one reported; later ones are dropped. Without a handler the
    // failure is still recorded for LoadFile.
    if (Failed_) return;
    Failed_ = true;
    if (OnLoadError) OnLoadError(*this, text);
}

// ---------------------------------------------------------------- escapes

std::string EscapeLanguageText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': break;  // a line break is "\n" alone
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out;
}

std::string UnescapeLanguageText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        // The index moves past the escaped character, so a doubled backslash followed by n gives a
        // backslash and an n, not a line break. An unknown pair is kept whole: C:\dir stays as it
        // is.
        switch (text[++i]) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            default:
                out += '\\';
                out += text[i];
        }
    }
    return out;
}

}  // namespace tessarine
