// The settings store: every persistent setting of the program (project
// settings and index, "config.dat", templates, column layouts) is kept in one
// text format of "[section]" lines and "name=value" entry lines, read and
// written through IOvelCustomIniFile.
//
// Text format. Lines end at CR, LF or CR LF; writers end every line with
// CR LF. Each line is trimmed of blanks and control characters; empty lines
// and lines beginning with ";" are ignored; "[name]" opens a section; any
// other line is an entry of the last section (lines before the first section
// are ignored): the name is the trimmed text before the first "=", the value
// the trimmed text after it, and a line without "=" is a name with an empty
// value. Section and entry names are compared with ASCII case folding; when a
// name occurs twice the first occurrence is found.
//
// Because the format is line based, a CR or LF inside a section name, entry
// name or value cannot be stored: the writers replace each by a blank, so a
// value taken from outside input can never add lines, entries or sections.
//
// Ownership and threads: a store has no lock of its own. The object that
// creates a store frees it; one thread at a time uses it (the project index
// is only touched under the document's job lock). Reads are not `const`
// because a store may build lookup tables lazily. A store handed to an event
// handler as IOvelCustomIniFile& must not be kept after the call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/interfaced.h"

namespace tessarine {

// The error class of the store ("Unable to write to %s").
class EIniFileException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The abstract store through which settings objects load and save themselves.
// Reads never fail: a missing section or entry, or a value that does not
// convert, gives the caller's default.
//
// - string lists are std::vector<std::string>; the Read* list operations
//   clear the vector first;
// - binary "streams" are byte buffers: ReadBinaryStream appends to `stream`,
//   WriteBinaryStream writes the bytes it is given (the caller passes the
//   bytes from its position to the end);
// - date-times are days since 1899-12-30 (the fraction is the time of day);
//   floats and date-times use the process's regional settings
//   (foundation/regional_settings.h).
class IOvelCustomIniFile : public IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{9B26BEEA-9AA3-599E-8B44-937E2ECE795D}");

    // 1-8
    virtual bool ReadBool(std::string_view section, std::string_view ident, bool defaultValue) = 0;
    virtual int32_t ReadInteger(std::string_view section, std::string_view ident, int32_t defaultValue) = 0;
    virtual std::string ReadString(std::string_view section, std::string_view ident,
                                   std::string_view defaultValue) = 0;
    // Appends the decoded bytes (two hexadecimal digits per byte; decoding
    // stops at the first pair that is not hexadecimal) and returns their number.
    virtual int32_t ReadBinaryStream(std::string_view section, std::string_view ident, std::string& stream) = 0;
    virtual double ReadDate(std::string_view section, std::string_view ident, double defaultValue) = 0;
    virtual double ReadDateTime(std::string_view section, std::string_view ident, double defaultValue) = 0;
    virtual double ReadFloat(std::string_view section, std::string_view ident, double defaultValue) = 0;
    virtual double ReadTime(std::string_view section, std::string_view ident, double defaultValue) = 0;

    // 9-16
    virtual void WriteBool(std::string_view section, std::string_view ident, bool value) = 0;
    virtual void WriteInteger(std::string_view section, std::string_view ident, int32_t value) = 0;
    virtual void WriteString(std::string_view section, std::string_view ident, std::string_view value) = 0;
    virtual void WriteBinaryStream(std::string_view section, std::string_view ident, std::string_view stream) = 0;
    virtual void WriteDate(std::string_view section, std::string_view ident, double value) = 0;
    virtual void WriteDateTime(std::string_view section, std::string_view ident, double value) = 0;
    virtual void WriteFloat(std::string_view section, std::string_view ident, double value) = 0;
    virtual void WriteTime(std::string_view section, std::string_view ident, double value) = 0;

    // 17-23
    // True when the section has at least one entry.
    virtual bool SectionExists(std::string_view section) = 0;
    // The entry names of the section (a line without "=" gives its whole text).
    virtual void ReadSection(std::string_view section, std::vector<std::string>& names) = 0;
    // All section names in file order.
    virtual void ReadSections(std::vector<std::string>& names) = 0;
    // The section's entry lines, "name=value".
    virtual void ReadSectionValues(std::string_view section, std::vector<std::string>& lines) = 0;
    virtual void EraseSection(std::string_view section) = 0;
    virtual void DeleteKey(std::string_view section, std::string_view ident) = 0;
    // True when `ident` is among ReadSection's names.
    virtual bool ValueExists(std::string_view section, std::string_view ident) = 0;

protected:
    ~IOvelCustomIniFile() = default;
};

// Base of the memory and file stores: the typed operations over ReadString
// and WriteString. Integers are decimal ("0x"/"0X" prefixed hexadecimal is
// read too), Booleans "1"/"0" (any non-zero integer reads as true), binary
// data upper-case hexadecimal.
class TOvelCustomIniFile : public IOvelCustomIniFile {
public:
    explicit TOvelCustomIniFile(std::string fileName) : FileName_(std::move(fileName)) {}
    virtual ~TOvelCustomIniFile() = default;
    TOvelCustomIniFile(const TOvelCustomIniFile&) = delete;
    TOvelCustomIniFile& operator=(const TOvelCustomIniFile&) = delete;

    // This store for IOvelCustomIniFile::IID and IInterface::IID.
    void* QueryInterface(const TGUID& iid) override;

    const std::string& FileName() const { return FileName_; }

    // Writes pending changes to the file.
    virtual void UpdateFile() = 0;

    bool ReadBool(std::string_view section, std::string_view ident, bool defaultValue) override;
    int32_t ReadInteger(std::string_view section, std::string_view ident, int32_t defaultValue) override;
    int32_t ReadBinaryStream(std::string_view section, std::string_view ident, std::string& stream) override;
    double ReadDate(std::string_view section, std::string_view ident, double defaultValue) override;
    double ReadDateTime(std::string_view section, std::string_view ident, double defaultValue) override;
    double ReadFloat(std::string_view section, std::string_view ident, double defaultValue) override;
    double ReadTime(std::string_view section, std::string_view ident, double defaultValue) override;

    void WriteBool(std::string_view section, std::string_view ident, bool value) override;
    void WriteInteger(std::string_view section, std::string_view ident, int32_t value) override;
    void WriteBinaryStream(std::string_view section, std::string_view ident, std::string_view stream) override;
    void WriteDate(std::string_view section, std::string_view ident, double value) override;
    void WriteDateTime(std::string_view section, std::string_view ident, double value) override;
    void WriteFloat(std::string_view section, std::string_view ident, double value) override;
    void WriteTime(std::string_view section, std::string_view ident, double value) override;

    bool SectionExists(std::string_view section) override;
    bool ValueExists(std::string_view section, std::string_view ident) override;

private:
    std::string FileName_;
};

class TIniSectionTable;

// The whole file in memory, written back only by UpdateFile; used for the
// project index (one section per link: lookups stay constant-time at
// hundreds of thousands of sections) and for "config.dat".
class TOvelMemIniFile final : public TOvelCustomIniFile {
public:
    // Loads `fileName` when it is not empty and exists; otherwise starts empty.
    // A file that exists but cannot be read throws std::system_error.
    // `urlSections`: the section names are URLs and compare as such
    // (SameURL: "/Case.html" and "/case.html" are two sections).
    explicit TOvelMemIniFile(std::string fileName = {}, bool urlSections = false);
    ~TOvelMemIniFile() override;  // discards unsaved changes

    std::string ReadString(std::string_view section, std::string_view ident,
                           std::string_view defaultValue) override;
    void WriteString(std::string_view section, std::string_view ident, std::string_view value) override;
    void ReadSection(std::string_view section, std::vector<std::string>& names) override;
    void ReadSections(std::vector<std::string>& names) override;
    void ReadSectionValues(std::string_view section, std::vector<std::string>& lines) override;
    void EraseSection(std::string_view section) override;
    void DeleteKey(std::string_view section, std::string_view ident) override;
    bool SectionExists(std::string_view section) override;
    bool ValueExists(std::string_view section, std::string_view ident) override;

    // Writes the whole store to FileName(): a temporary file beside it, then a
    // rename over it, so a failed write leaves the old file as it was. Throws
    // std::system_error when the file cannot be written.
    void UpdateFile() override;

    // Replaces the content with the lines of `lines` / of the text `text`.
    void LoadFromStrings(const std::vector<std::string>& lines);
    void LoadFromText(std::string_view text);
    // The content as lines: per section "[name]", its lines, one empty line.
    std::vector<std::string> SaveToStrings() const;
    // The same joined with CR LF after every line: the file's bytes.
    std::string SaveToText() const;
    // Those bytes written to `file` (created or emptied), a piece at a time.
    // Throws std::system_error when the file cannot be written.
    void SaveToTextFile(const std::filesystem::path& file) const;
    void Clear();

private:
    std::unique_ptr<TIniSectionTable> Sections_;
};

// Write-through store on a file: every call reads the file, and every write
// rewrites it at once (through a temporary file and a rename). The limits of
// the classic profile-file functions apply: ReadString gives at most 2047
// characters of a value, ReadSection lists names within 16384 characters and
// ReadSections within 1048576 characters (each name counting one separator).
// Calls of all TOvelIniFile objects of the process are serialised, so two
// writers of one file never lose each other's changes.
class TOvelIniFile final : public TOvelCustomIniFile {
public:
    explicit TOvelIniFile(std::string fileName);

    std::string ReadString(std::string_view section, std::string_view ident,
                           std::string_view defaultValue) override;
    // Throws EIniFileException("Unable to write to <file>") on failure.
    void WriteString(std::string_view section, std::string_view ident, std::string_view value) override;
    void ReadSection(std::string_view section, std::vector<std::string>& names) override;
    void ReadSections(std::vector<std::string>& names) override;
    void ReadSectionValues(std::string_view section, std::vector<std::string>& lines) override;
    // Removes the section header and all its lines; throws like WriteString.
    void EraseSection(std::string_view section) override;
    // Removes the entry; a failure is ignored.
    void DeleteKey(std::string_view section, std::string_view ident) override;
    // Nothing is cached: every write is already on disk.
    void UpdateFile() override {}

    // Reads at most 2 * maxBytes hexadecimal digits of the value (beyond the
    // 2047-character limit of ReadString) and appends the decoded bytes.
    int32_t ReadBinaryStream(std::string_view section, std::string_view ident, int32_t maxBytes,
                             std::string& stream);
    using TOvelCustomIniFile::ReadBinaryStream;

    static constexpr size_t kValueBufferSize = 2048;
    static constexpr size_t kSectionBufferSize = 16384;
    static constexpr size_t kSectionsBufferSize = 1048576;
};

// Read-only reader that loads a file or memory once and scans one section
// per lookup, without building tables; used for the quick summary of a
// project file. Section headers are matched with their brackets and without
// trimming inside them; an entry with an empty value gives the default.
class TOvelQuickIni {
public:
    TOvelQuickIni() = default;
    // Loads the file when it exists; a file that exists but cannot be read
    // throws std::system_error.
    explicit TOvelQuickIni(const std::string& fileName);

    // Replaces the content with `bytes` (the stream from its position to its end).
    void LoadFromStream(std::string_view bytes);

    std::string ReadString(std::string_view section, std::string_view ident, std::string_view defaultValue) const;
    int32_t ReadInteger(std::string_view section, std::string_view ident, int32_t defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view ident, bool defaultValue) const;

private:
    struct THeader {
        std::string Text;  // "[name]" as found
        size_t Line;
    };
    std::vector<std::string> Lines_;
    std::vector<THeader> Headers_;
};

}  // namespace tessarine
