// TOvelIniFile: the write-through store. Each call reads the whole file and
// each write puts the whole file back, as the classic profile-file functions
// do; the files it is used for (project settings, templates, layouts) are small.
// A write replaces the file by rename without waiting for the disk: a settings
// save is dozens of writes, and a flush each would take seconds.
#include <algorithm>
#include <mutex>
#include <system_error>

#include "foundation/ascii_text.h"
#include "foundation/atomic_file.h"
#include "foundation/hex_text.h"
#include "foundation/ini_files.h"
#include "foundation/ini_section_table.h"
#include "foundation/ini_values.h"
#include "foundation/log_sink.h"

namespace tessarine {
namespace {

// All TOvelIniFile calls of the process, so that read-modify-write cycles of
// two objects on one file never interleave.
std::mutex& ProfileMutex() {
    static std::mutex mutex;
    return mutex;
}

// The file as its lines, each kept as it was and classified.
class TProfileText {
public:
    enum class TKind { Other, Header, Entry };
    struct TLine {
        std::string Raw;
        TKind Kind = TKind::Other;
        std::string Name;   // section name of a header, entry name of an entry
        std::string Value;  // value of an entry
    };

    // A missing file is empty. An unreadable one reads as empty too (reads
    // give their defaults) but refuses a write, which would otherwise replace
    // content it never saw.
    static TProfileText Load(const std::string& fileName, bool forWrite = false) {
        TProfileText text;
        std::string bytes;
        try {
            if (fileName.empty() || !ReadWholeFile(fileName, bytes)) return text;
        } catch (const std::system_error&) {
            if (forWrite) throw EIniFileException("Unable to write to " + fileName);
            return text;
        }
        bool inSection = false;
        ForEachLine(bytes, [&](std::string_view raw) {
            text.Lines.push_back(Classify(raw, inSection));
        });
        return text;
    }

    static TLine Classify(std::string_view raw, bool& inSection) {
        TLine line{std::string(raw), TKind::Other, {}, {}};
        const std::string_view trimmed = TrimBlanks(raw);
        if (trimmed.empty() || trimmed.front() == ';') return line;
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            line.Kind = TKind::Header;
            line.Name = TrimBlanks(trimmed.substr(1, trimmed.size() - 2));
            inSection = true;
        } else if (inSection) {
            line.Kind = TKind::Entry;
            const size_t equals = trimmed.find('=');
            line.Name = TrimBlanks(trimmed.substr(0, equals));
            if (equals != std::string_view::npos) line.Value = TrimBlanks(trimmed.substr(equals + 1));
        }
        return line;
    }

    // The first section called `name`: its header line and the line after its last line.
    bool FindSection(std::string_view name, size_t& header, size_t& end) const {
        for (header = 0; header < Lines.size(); ++header) {
            if (Lines[header].Kind == TKind::Header && SameTextNoCase(Lines[header].Name, name)) break;
        }
        if (header == Lines.size()) return false;
        for (end = header + 1; end < Lines.size() && Lines[end].Kind != TKind::Header; ++end) {
        }
        return true;
    }

    // The first entry called `ident` between `header` and `end`, or `end`.
    size_t FindEntry(size_t header, size_t end, std::string_view ident) const {
        for (size_t i = header + 1; i < end; ++i) {
            if (Lines[i].Kind == TKind::Entry && SameTextNoCase(Lines[i].Name, ident)) return i;
        }
        return end;
    }

    const std::string* FindValue(std::string_view section, std::string_view ident) const {
        size_t header = 0, end = 0;
        if (!FindSection(section, header, end)) return nullptr;
        const size_t at = FindEntry(header, end, ident);
        return at == end ? nullptr : &Lines[at].Value;
    }

    std::string Serialize() const {
        std::string bytes;
        for (const auto& line : Lines) {
            bytes += line.Raw;
            bytes += "\r\n";
        }
        return bytes;
    }

    std::vector<TLine> Lines;
};

// Fills `names` with as many of `all` as fit in a profile buffer of
// `bufferSize` characters (each name and the list closed by a NUL), the last
// one cut short when it does not fit whole.
void FillWithinBuffer(const std::vector<std::string>& all, size_t bufferSize, std::vector<std::string>& names) {
    names.clear();
    size_t room = bufferSize - 1;  // the list's final NUL
    for (const auto& name : all) {
        if (room < 2) break;
        if (name.size() + 1 <= room) {
            names.push_back(name);
            room -= name.size() + 1;
        } else {
            names.push_back(name.substr(0, room - 1));
            break;
        }
    }
}

}  // namespace

TOvelIniFile::TOvelIniFile(std::string fileName) : TOvelCustomIniFile(std::move(fileName)) {}

std::string TOvelIniFile::ReadString(std::string_view section, std::string_view ident,
                                     std::string_view defaultValue) {
    std::lock_guard lock(ProfileMutex());
    const TProfileText text = TProfileText::Load(FileName());
    const std::string* value = text.FindValue(section, ident);
    if (value == nullptr) return std::string(defaultValue);
    return value->substr(0, kValueBufferSize - 1);
}

int32_t TOvelIniFile::ReadBinaryStream(std::string_view section, std::string_view ident, int32_t maxBytes,
                                       std::string& stream) {
    if (maxBytes <= 0) return 0;
    std::string digits;
    {
        std::lock_guard lock(ProfileMutex());
        const TProfileText text = TProfileText::Load(FileName());
        if (const std::string* value = text.FindValue(section, ident)) {
            digits = value->substr(0, 2 * static_cast<size_t>(maxBytes));
        }
    }
    const std::string bytes = HexToBytes(digits);
    stream += bytes;
    return static_cast<int32_t>(bytes.size());
}

void TOvelIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
    const std::string sectionLine = SingleLine(section);
    const std::string name = SingleLine(ident);
    const std::string entryLine = name + "=" + SingleLine(value);
    std::lock_guard lock(ProfileMutex());
    TProfileText text = TProfileText::Load(FileName(), true);
    bool inSection = true;
    const TProfileText::TLine line = TProfileText::Classify(entryLine, inSection);
    size_t header = 0, end = 0;
    if (!text.FindSection(sectionLine, header, end)) {
        text.Lines.push_back(TProfileText::Classify("[" + sectionLine + "]", inSection));
        text.Lines.push_back(line);
    } else if (const size_t at = text.FindEntry(header, end, name); at != end) {
        text.Lines[at] = line;
    } else {
        // After the section's last entry, before blank lines or comments that follow it.
        size_t after = header + 1;
        for (size_t i = header + 1; i < end; ++i) {
            if (text.Lines[i].Kind == TProfileText::TKind::Entry) after = i + 1;
        }
        text.Lines.insert(text.Lines.begin() + static_cast<std::ptrdiff_t>(after), line);
    }
    try {
        WriteFileAtomically(FileName(), text.Serialize(), false);
    } catch (const std::system_error&) {
        throw EIniFileException("Unable to write to " + FileName());
    }
}

void TOvelIniFile::ReadSection(std::string_view section, std::vector<std::string>& names) {
    std::vector<std::string> all;
    {
        std::lock_guard lock(ProfileMutex());
        const TProfileText text = TProfileText::Load(FileName());
        size_t header = 0, end = 0;
        if (text.FindSection(section, header, end)) {
            for (size_t i = header + 1; i < end; ++i) {
                if (text.Lines[i].Kind == TProfileText::TKind::Entry) all.push_back(text.Lines[i].Name);
            }
        }
    }
    FillWithinBuffer(all, kSectionBufferSize, names);
}

void TOvelIniFile::ReadSections(std::vector<std::string>& names) {
    std::vector<std::string> all;
    {
        std::lock_guard lock(ProfileMutex());
        const TProfileText text = TProfileText::Load(FileName());
        for (const auto& line : text.Lines) {
            if (line.Kind == TProfileText::TKind::Header) all.push_back(line.Name);
        }
    }
    FillWithinBuffer(all, kSectionsBufferSize, names);
}

void TOvelIniFile::ReadSectionValues(std::string_view section, std::vector<std::string>& lines) {
    std::vector<std::string> names;
    ReadSection(section, names);
    lines.clear();
    for (const auto& name : names) lines.push_back(name + "=" + ReadString(section, name, ""));
}

void TOvelIniFile::EraseSection(std::string_view section) {
    std::lock_guard lock(ProfileMutex());
    TProfileText text = TProfileText::Load(FileName(), true);
    size_t header = 0, end = 0;
    if (!text.FindSection(section, header, end)) return;
    text.Lines.erase(text.Lines.begin() + static_cast<std::ptrdiff_t>(header),
                     text.Lines.begin() + static_cast<std::ptrdiff_t>(end));
    try {
        WriteFileAtomically(FileName(), text.Serialize(), false);
    } catch (const std::system_error&) {
        throw EIniFileException("Unable to write to " + FileName());
    }
}

void TOvelIniFile::DeleteKey(std::string_view section, std::string_view ident) {
    std::lock_guard lock(ProfileMutex());
    try {
        TProfileText text = TProfileText::Load(FileName(), true);
        size_t header = 0, end = 0;
        if (!text.FindSection(section, header, end)) return;
        const size_t at = text.FindEntry(header, end, ident);
        if (at == end) return;
        text.Lines.erase(text.Lines.begin() + static_cast<std::ptrdiff_t>(at));
        WriteFileAtomically(FileName(), text.Serialize(), false);
    } catch (const std::exception&) {
        LogCaught("foundation: removing an ini key");
        // A key that cannot be removed stays; deleting never fails.
    }
}

}  // namespace tessarine
