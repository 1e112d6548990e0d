/*
 * Loads the text of an ini file into memory once and answers lookups from it. Loading keeps the
 * trimmed lines, without blanks and comments, in file order, next to an index of the section
 * headers among them. A read finds its header in that index and scans forward from there to the
 * next header. Integer and boolean reads go through the string read and so share its matching
 * rules.
 */
#include "foundation/ascii_text.h"
#include "foundation/atomic_file.h"
#include "foundation/ini_files.h"
#include "foundation/ini_section_table.h"
#include "foundation/ini_values.h"

namespace tessarine {

TOvelQuickIni::TOvelQuickIni(const std::string& fileName) {
    std::string bytes;
    // If the file cannot be read, both lists stay empty and a string lookup returns its default.
    if (ReadWholeFile(fileName, bytes)) LoadFromStream(bytes);
}

void TOvelQuickIni::LoadFromStream(std::string_view bytes) {
    Lines_.clear();
    Headers_.clear();
    bytes = bytes.substr(0, bytes.find('\0'));
    ForEachLine(bytes, [&](std::string_view raw) {
        const std::string_view line = TrimBlanks(raw);
        // ReadString calls front() and back() on stored lines unchecked, which relies on empty
        // lines being dropped here.
        if (line.empty() || line.front() == ';') return;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // Recorded before the line itself is stored, so the number is the header's own index
            // in Lines_.
            Headers_.push_back({std::string(line), Lines_.size()});
        }
        Lines_.emplace_back(line);
    });
}

std::string TOvelQuickIni::ReadString(std::string_view section, std::string_view ident,
                                      std::string_view defaultValue) const {
    std::string header;  // built by appending: GCC 12 warns falsely on "[" + text
    header.reserve(section.size() + 2);
    header += '[';
    header.append(section);
    header += ']';
    const THeader* found = nullptr;
    for (const auto& candidate : Headers_) {
        if (SameTextNoCase(candidate.Text, header)) {
            found = &candidate;
            // The first matching header wins; a later section of the same name is not searched.
            break;
        }
    }
    if (found == nullptr) return std::string(defaultValue);
    for (size_t i = found->Line + 1; i < Lines_.size(); ++i) {
        const std::string_view line = Lines_[i];
        if (line.front() == '[' && line.back() == ']') break;  // the next header
        const size_t equals = line.find('=');
        const std::string_view name = equals == std::string_view::npos ? std::string_view()
                                                                        : TrimBlanks(line.substr(0, equals));
        if (!SameTextNoCase(name, ident)) continue;
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : TrimBlanks(line.substr(equals + 1));
        // An empty value counts as missing and gives the default, without trying a later duplicate
        // of the key.
        return std::string(value.empty() ? defaultValue : value);
    }
    return std::string(defaultValue);
}

int32_t TOvelQuickIni::ReadInteger(std::string_view section, std::string_view ident, int32_t defaultValue) const {
    int32_t value = 0;
    return ParseIniInteger(ReadString(section, ident, ""), value) ? value : defaultValue;
}

bool TOvelQuickIni::ReadBool(std::string_view section, std::string_view ident, bool defaultValue) const {
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

}  // namespace tessarine
