/*
 * Finds the ZIP archive appended to another file and reads entries from it through libzip. The
 * constructor checks the trailer at the end of the file, opens the byte range it names and reads
 * the index, so an object exists only if all of that worked. In a protected e-book the encrypted
 * entries become readable after Unlock. The public readers take Mutex_ and then use ReadLocked and
 * LoadTypes, which expect it to be held; the constructor needs no lock because no other thread can
 * know the object yet.
 */
#include "export/ebook_archive.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "export/ebook_signature.h"
#include "foundation/log_sink.h"

namespace tessarine {
namespace {

constexpr char kMark[16] = {'T', 'e', 's', 's', 'a', 'r', 'i', 'n', 'e', 'E', 'b', 'o', 'o', 'k', '\x01', '\0'};
// An entry larger than this is not served (it cannot be an exported page
// held in memory).
constexpr zip_uint64_t kMaxEntry = 1ull << 32;

// Starts at the highest byte, since the lowest is stored first: bytes 00 01 followed by six zeros
// give 256. The unsigned cast keeps a byte such as FF from being sign-extended over the rest.
uint64_t GetU64(const char* bytes) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// The key=value lines of a small text file.
std::map<std::string, std::string, std::less<>> ReadValues(std::string_view text) {
    std::map<std::string, std::string, std::less<>> values;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t equals = line.find('=');
        if (equals != std::string_view::npos) values.emplace(line.substr(0, equals), line.substr(equals + 1));
        start = end + 1;
    }
    return values;
}

}  // namespace

std::string EbookTrailer(uint64_t archiveOffset, uint64_t archiveLength) {
    std::string trailer;
    // Lowest byte first, the order GetU64 reads back.
    for (uint64_t value : {archiveOffset, archiveLength}) {
        for (int i = 0; i < 8; ++i) trailer += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    trailer.append(kMark, sizeof kMark);
    return trailer;
}

TEbookArchive::TEbookArchive(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw EEbookError("cannot read \"" + file + "\"");
    in.seekg(0, std::ios::end);
    const auto size = static_cast<uint64_t>(in.tellg());
    char trailer[kEbookTrailerSize];
    // The size test must come first: the subtraction is unsigned and would wrap for a file shorter
    // than the trailer.
    if (size < kEbookTrailerSize || !in.seekg(static_cast<std::streamoff>(size - kEbookTrailerSize)) ||
        !in.read(trailer, sizeof trailer) || std::memcmp(trailer + 16, kMark, sizeof kMark) != 0) {
        throw EEbookError("\"" + file + "\" holds no e-book");
    }
    const uint64_t offset = GetU64(trailer);
    const uint64_t length = GetU64(trailer + 8);
    // Compared by subtraction because offset + length could overflow. For a file of 1000 bytes,
    // 968 precede the trailer, so an offset of 900 allows a length of at most 68.
    if (offset > size - kEbookTrailerSize || length > size - kEbookTrailerSize - offset) {
        throw EEbookError("the e-book in \"" + file + "\" is damaged");
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_file_create(file.c_str(), offset, static_cast<zip_int64_t>(length), &error);
    if (source != nullptr) {
        Archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
        // libzip takes over the source only when opening succeeds; otherwise it is still ours to
        // free.
        if (Archive_ == nullptr) zip_source_free(source);
    }
    if (Archive_ == nullptr) {
        // The text belongs to the error object, so it is copied before zip_error_fini.
        const std::string message = "the e-book in \"" + file + "\" is damaged: " + zip_error_strerror(&error);
        zip_error_fini(&error);
        throw EEbookError(message);
    }
    zip_error_fini(&error);
    const std::optional<std::string> index = ReadLocked(kEbookIndexEntry);
    if (!index) {
        // The destructor does not run when a constructor throws, so the archive is closed here.
        zip_discard(Archive_);
        throw EEbookError("the e-book in \"" + file + "\" has no index");
    }
    const auto values = ReadValues(*index);
    if (auto found = values.find("Title"); found != values.end()) Title_ = found->second;
    if (auto found = values.find("Signature"); found != values.end()) Signature_ = found->second;
    if (auto found = values.find("StartPage"); found != values.end()) {
        try {
            // Text that is no number, or one too large for int, throws and leaves 1999, the value
            // for no start page.
            StartPage_ = std::stoi(found->second);
        } catch (const std::exception&) {
            LogCaught("export: e-book start page");
            StartPage_ = kEbookResourceBase - 1;
        }
    }
}

TEbookArchive::~TEbookArchive() {
    if (Archive_ != nullptr) zip_discard(Archive_);
}

bool TEbookArchive::Unlock(const std::string& password) {
    if (!Protected()) return true;
    if (!CheckEbookSignature(password, Signature_)) return false;
    std::lock_guard lock(Mutex_);
    return zip_set_default_password(Archive_, password.c_str()) == 0;
}

std::optional<std::string> TEbookArchive::Read(std::string_view name) {
    std::lock_guard lock(Mutex_);
    return ReadLocked(name);
}

std::optional<std::string> TEbookArchive::ReadLocked(std::string_view name) {
    const std::string entry(name);
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The size is used only if libzip marks it as valid, because the buffer below is allocated
    // from it.
    if (zip_stat(Archive_, entry.c_str(), 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0 ||
        stat.size > kMaxEntry) {
        return std::nullopt;
    }
    zip_file_t* file = zip_fopen(Archive_, entry.c_str(), 0);
    if (file == nullptr) return std::nullopt;
    std::string bytes(static_cast<size_t>(stat.size), '\0');
    const zip_int64_t read = zip_fread(file, bytes.data(), stat.size);
    // A short read counts as a failure, so a caller gets the whole entry or nothing.
    const bool complete = read >= 0 && static_cast<zip_uint64_t>(read) == stat.size;
    zip_fclose(file);
    if (!complete) return std::nullopt;
    return bytes;
}

void TEbookArchive::LoadTypes() {
    if (TypesLoaded_) return;
    const std::optional<std::string> types = ReadLocked(kEbookTypesEntry);
    if (!types) return;  // locked yet: try again after Unlock
    Types_ = ReadValues(*types);
    TypesLoaded_ = true;
}

std::string TEbookArchive::ContentType(std::string_view name) {
    std::lock_guard lock(Mutex_);
    LoadTypes();
    if (const auto found = Types_.find(name); found != Types_.end() && !found->second.empty()) return found->second;
    // The length is tested because names compare as text, where "9945" also lies between "994" and
    // "998".
    if (name.size() == 3 && name >= "994" && name <= "998") return "image/gif";
    if (name == "1001") return "text/html";
    return "application/octet-stream";
}

std::vector<std::string> TEbookArchive::FileEntries() {
    std::lock_guard lock(Mutex_);
    LoadTypes();
    // The map is in text order, which puts "10000" before "2000", so the names are sorted by
    // number. A name that does not start with a number is logged and left out.
    std::vector<std::pair<long, std::string>> numbered;
    for (const auto& [name, type] : Types_) {
        try {
            numbered.emplace_back(std::stol(name), name);
        } catch (const std::exception&) {
            LogCaught("export: e-book page number");
        }
    }
    std::sort(numbered.begin(), numbered.end());
    std::vector<std::string> names;
    for (auto& [number, name] : numbered) names.push_back(std::move(name));
    return names;
}

}  // namespace tessarine
