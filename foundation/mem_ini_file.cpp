/*
 * Keeps a whole ini file in memory as a TIniSectionTable. The constructor loads the table, reads
 * and writes then work on it alone, and changes reach the named file only through UpdateFile.
 * SaveToTextFile writes the same text to a path of the caller's choice.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "foundation/atomic_file.h"
#include "foundation/ini_files.h"
#include "foundation/ini_section_table.h"
#include "foundation/ini_values.h"

namespace tessarine {

TOvelMemIniFile::TOvelMemIniFile(std::string fileName, bool urlSections)
    : TOvelCustomIniFile(std::move(fileName)), Sections_(std::make_unique<TIniSectionTable>(urlSections)) {
    std::string text;
    // With no file name, or when ReadWholeFile returns false, the table simply stays empty.
    if (!FileName().empty() && ReadWholeFile(FileName(), text)) Sections_->LoadText(text);
}

// Defined here, where TIniSectionTable is a complete type, as the unique_ptr needs in order to
// delete it.
TOvelMemIniFile::~TOvelMemIniFile() = default;

std::string TOvelMemIniFile::ReadString(std::string_view section, std::string_view ident,
                                        std::string_view defaultValue) {
    if (TIniSection* found = Sections_->Find(section)) {
        if (const std::optional<std::string_view> value = found->Value(ident)) return std::string(*value);
    }
    return std::string(defaultValue);
}

void TOvelMemIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
    // One buffer for each SingleLine call, so that no result can overwrite another still in use;
    // they outlive the Set call.
    std::string sectionText, identText, valueText;
    Sections_->FindOrAdd(SingleLine(section, sectionText))
        .Set(SingleLine(ident, identText), SingleLine(value, valueText));
}

void TOvelMemIniFile::ReadSection(std::string_view section, std::vector<std::string>& names) {
    // Cleared before the lookup, so an unknown section gives an empty list and not the caller's
    // old names.
    names.clear();
    if (TIniSection* found = Sections_->Find(section)) {
        names.reserve(found->Count());
        found->ForEach([&](std::string_view name, std::string_view, bool) { names.emplace_back(name); });
    }
}

void TOvelMemIniFile::ReadSections(std::vector<std::string>& names) {
    names.clear();
    names.reserve(Sections_->Sections().size());
    for (const auto& section : Sections_->Sections()) names.emplace_back(section.Name());
}

void TOvelMemIniFile::ReadSectionValues(std::string_view section, std::vector<std::string>& lines) {
    lines.clear();
    if (TIniSection* found = Sections_->Find(section)) {
        lines.reserve(found->Count());
        found->AppendLines(lines);
    }
}

void TOvelMemIniFile::EraseSection(std::string_view section) { Sections_->Erase(section); }

void TOvelMemIniFile::DeleteKey(std::string_view section, std::string_view ident) {
    if (TIniSection* found = Sections_->Find(section)) found->Erase(ident);
}

bool TOvelMemIniFile::SectionExists(std::string_view section) {
    const TIniSection* found = Sections_->Find(section);
    // A section with a Count of 0 is reported as missing, although ReadSections still lists its
    // name.
    return found != nullptr && found->Count() != 0;
}

bool TOvelMemIniFile::ValueExists(std::string_view section, std::string_view ident) {
    TIniSection* found = Sections_->Find(section);
    return found != nullptr && found->Has(ident);
}

void TOvelMemIniFile::UpdateFile() { WriteFileAtomically(FileName(), SaveToText()); }

void TOvelMemIniFile::LoadFromStrings(const std::vector<std::string>& lines) { Sections_->LoadLines(lines); }

void TOvelMemIniFile::LoadFromText(std::string_view text) { Sections_->LoadText(text); }

std::vector<std::string> TOvelMemIniFile::SaveToStrings() const { return Sections_->SaveLines(); }

std::string TOvelMemIniFile::SaveToText() const {
    std::string text;
    Sections_->SaveText(text, "\r\n");
    return text;
}

void TOvelMemIniFile::SaveToTextFile(const std::filesystem::path& file) const {
    const auto fail = [&](int error) {
        throw std::system_error(error, std::generic_category(), "cannot write " + file.string());
    };
    // Private to the user, and never written through a link put in its place.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) fail(errno);
    // Owns the stream from here on, so it is also closed when fail throws in the middle of the
    // writing.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(::fdopen(fd, "wb"), &std::fclose);
    if (!out) {
        // Saved first, because close may change errno. The descriptor must be closed by hand, as
        // no stream has taken it over.
        const int error = errno;
        ::close(fd);
        fail(error);
    }
    // The text goes out in pieces, so a large table need not be built as one string the way
    // SaveToText does.
    constexpr size_t kPieceSize = 256 * 1024;
    Sections_->SaveText(
        [&](std::string_view piece) {
            // A short count means the write failed; throwing from here leaves SaveText at once.
            if (std::fwrite(piece.data(), 1, piece.size(), out.get()) != piece.size()) fail(errno);
        },
        "\r\n", kPieceSize);
    // Closing flushes what is still buffered, so a full disk may show only now. The stream is
    // released first, since it must not be closed again even when fclose fails.
    if (std::fclose(out.release()) != 0) fail(errno);
}

void TOvelMemIniFile::Clear() { Sections_->Clear(); }

}  // namespace tessarine
