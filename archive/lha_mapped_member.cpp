/*
 * Expands an archive member into a nameless scratch file and maps that file for reading. The
 * constructor opens the file, lets the reader extract into it through a descriptor sink, and maps
 * it only once extraction has succeeded. The descriptor closes on every way out, while the mapping
 * lasts until the destructor.
 */
#include "archive/lha_mapped_member.h"

#include "archive/lha_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace tessarine {
namespace {

// Closes the descriptor when the expansion is over, mapped or not.
struct TScratchFile {
    int Fd = -1;
    ~TScratchFile() {
        if (Fd >= 0) ::close(Fd);
    }
};

class TDescriptorSink final : public TLhaSink {
public:
    TDescriptorSink(int fd, const std::string& member) : Fd_(fd), Member_(member) {}
    void Write(const void* data, size_t size) override {
        const char* bytes = static_cast<const char*>(data);
        // write may accept only part of the data or be interrupted by a signal, so it repeats
        // until nothing is left.
        while (size > 0) {
            const ssize_t written = ::write(Fd_, bytes, size);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) Fail();
            bytes += written;
            size -= static_cast<size_t>(written);
        }
    }

private:
    [[noreturn]] void Fail() const {
        // The error already carries the member's name, so TLhaReader::Extract passes it on
        // unchanged.
        throw ELhaError(std::string("cannot write the expanded member: ") + std::strerror(errno), Member_);
    }
    int Fd_;
    const std::string& Member_;
};

// An unnamed file in `folder`: O_TMPFILE where the file system has it,
// otherwise a named one removed at once.
int OpenScratch(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // mkostemp puts the chosen name into this string, and unlink then needs that name.
    std::string pattern = (folder / ".expanded-XXXXXX").string();
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(pattern.c_str());
    return fd;
}

}  // namespace

TLhaMappedMember::TLhaMappedMember(const TLhaReader& reader, const TLhaMember& member,
                                   const std::filesystem::path& folder) {
    // mmap refuses a length of zero, so an empty member is only tested and Data_ stays null, which
    // gives an empty view.
    if (member.OriginalSize == 0) {
        reader.Test(member);
        return;
    }
    TScratchFile file{OpenScratch(folder)};
    if (file.Fd < 0) {
        throw ELhaError("cannot create a scratch file in \"" + folder.string() + "\": " + std::strerror(errno),
                        member.Name);
    }
    TDescriptorSink sink(file.Fd, member.Name);
    // Throws on damaged data or a CRC mismatch, before anything is mapped.
    reader.Extract(member, sink);
    void* data = ::mmap(nullptr, member.OriginalSize, PROT_READ, MAP_PRIVATE, file.Fd, 0);
    if (data == MAP_FAILED) {
        throw ELhaError(std::string("cannot map the expanded member: ") + std::strerror(errno), member.Name);
    }
    Data_ = data;
    Size_ = member.OriginalSize;
}

TLhaMappedMember::~TLhaMappedMember() {
    if (Data_ != nullptr) ::munmap(Data_, Size_);
}

// The source is left null, so its destructor does not unmap the pages a second time.
TLhaMappedMember::TLhaMappedMember(TLhaMappedMember&& other) noexcept
    : Data_(std::exchange(other.Data_, nullptr)), Size_(std::exchange(other.Size_, 0)) {}

}  // namespace tessarine
