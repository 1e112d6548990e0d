/*
 * Builds a ZIP archive in two phases. Add copies an entry's bytes to the end of the spool file and
 * gives libzip only a source that describes that range; Close makes libzip read the ranges,
 * compress them and write the archive. The spool must therefore stay in place and unchanged until
 * Close or Discard is done. Archive_ is null once the archive is closed or discarded, and Add and
 * Close then refuse to work.
 */
#include "export/zip_writer.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>

namespace tessarine {
namespace {

std::string ZipError(zip_t* archive) { return archive != nullptr ? zip_strerror(archive) : "no archive"; }

// The end-of-central-directory record of an archive without entries.
constexpr char kEmptyZip[22] = {'P', 'K', 5, 6};

}  // namespace

TZipWriter::TZipWriter(const std::string& path, const std::string& spoolPath) : Path_(path), SpoolPath_(spoolPath) {
    int error = 0;
    Archive_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (Archive_ == nullptr) {
        zip_error_t details;
        zip_error_init_with_code(&details, error);
        // The text belongs to the error object, so it is copied into the message before
        // zip_error_fini.
        const std::string message = "cannot create \"" + path + "\": " + zip_error_strerror(&details);
        zip_error_fini(&details);
        throw std::runtime_error(message);
    }
    Spool_ = std::fopen(spoolPath.c_str(), "w+be");
    if (Spool_ == nullptr) {
        const std::string message = "cannot create \"" + spoolPath + "\": " + std::strerror(errno);
        // A constructor that throws gets no destructor call, so the archive is released by hand.
        // The message is built first, while errno still holds the reason.
        zip_discard(Archive_);
        Archive_ = nullptr;
        throw std::runtime_error(message);
    }
}

TZipWriter::~TZipWriter() {
    // The archive goes before the spool its sources refer to. After a successful Close this does
    // nothing.
    Discard();
    if (Spool_ != nullptr) std::fclose(Spool_);
    std::error_code ignored;
    std::filesystem::remove(SpoolPath_, ignored);
}

bool TZipWriter::Add(const std::string& name, std::string_view bytes) {
    if (Archive_ == nullptr) {
        LastError_ = "the archive is closed";
        return false;
    }
    // libzip checks the range against the file's size at once, so the bytes go to the file now.
    if (!bytes.empty() && (std::fwrite(bytes.data(), 1, bytes.size(), Spool_) != bytes.size() || std::fflush(Spool_) != 0)) {
        LastError_ = std::string("cannot write the spool file: ") + std::strerror(errno);
        return false;
    }
    // A length of 0 would mean "to the end of the spool" to libzip.
    zip_source_t* source = bytes.empty() ? zip_source_buffer(Archive_, nullptr, 0, 0)
                                         : zip_source_file(Archive_, SpoolPath_.c_str(), SpoolSize_,
                                                           static_cast<zip_int64_t>(bytes.size()));
    // Counted even if no source was made, since the bytes are already in the file. Entries of 10,
    // 0 and 5 bytes use the ranges 0 to 10, none, and 10 to 15.
    SpoolSize_ += bytes.size();
    if (source == nullptr) {
        LastError_ = ZipError(Archive_);
        return false;
    }
    const zip_int64_t index = zip_file_add(Archive_, name.c_str(), source, ZIP_FL_ENC_GUESS);
    if (index < 0) {
        LastError_ = ZipError(Archive_);
        // libzip owns the source only after a successful zip_file_add; on failure it is still ours
        // to free.
        zip_source_free(source);
        return false;
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    zip_file_set_mtime(Archive_, entry, std::time(nullptr), 0);
    if (!Password_.empty() && zip_file_set_encryption(Archive_, entry, ZIP_EM_AES_256, Password_.c_str()) != 0) {
        LastError_ = ZipError(Archive_);
        // Without this, the entry would stay in the archive unencrypted.
        zip_delete(Archive_, entry);
        return false;
    }
    ++Count_;
    return true;
}

bool TZipWriter::Close(const std::function<void(int percent)>& progress) {
    if (Archive_ == nullptr) {
        LastError_ = "the archive is closed";
        return false;
    }
    if (std::fflush(Spool_) != 0) {
        LastError_ = std::string("cannot write the spool file: ") + std::strerror(errno);
        return false;
    }
    // libzip keeps a pointer to this function until the archive is gone, so it lives in a member,
    // not in a local variable.
    Progress_ = progress;
    if (Progress_) {
        zip_register_progress_callback_with_state(
            Archive_, 0.01,
            [](zip_t*, double done, void* state) {
                (*static_cast<std::function<void(int)>*>(state))(static_cast<int>(done * 100 + 0.5));
            },
            nullptr, &Progress_);
    }
    // A failed zip_close leaves the archive open, so Archive_ is kept for another Close or for
    // Discard.
    if (zip_close(Archive_) != 0) {
        LastError_ = ZipError(Archive_);
        return false;
    }
    Archive_ = nullptr;
    if (Count_ == 0) {
        // libzip writes no file for an archive without entries.
        std::FILE* empty = std::fopen(Path_.c_str(), "wbe");
        bool written = empty != nullptr && std::fwrite(kEmptyZip, 1, sizeof kEmptyZip, empty) == sizeof kEmptyZip;
        // Buffered bytes may reach the disk only in fclose, so its result counts as part of the
        // write.
        if (empty != nullptr && std::fclose(empty) != 0) written = false;
        if (!written) {
            LastError_ = std::string("cannot write \"") + Path_ + "\": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

void TZipWriter::Discard() {
    if (Archive_ != nullptr) zip_discard(Archive_);
    Archive_ = nullptr;
}

}  // namespace tessarine
