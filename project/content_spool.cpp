/*
 * Keeps bodies by name in one scratch file, with an index in memory that says where each lies. Put
 * writes at End_ and indexes the range; replacing or erasing a body changes the index alone, and
 * the old bytes stay in the file until Clear. NextToPack hands out bodies to compress, StorePacked
 * appends the compressed form if the body is still the same one, and AddMembersTo turns the index
 * into archive edits that prefer that form. Serial_ and Generation_ tell a current body from a
 * stale one.
 */
#include "project/content_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>

#include "project/lha_header.h"

namespace tessarine {
namespace {

// errno must still hold the failure when this is called.
[[noreturn]] void ThrowSystemError(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

TContentSpool::TContentSpool(std::filesystem::path file) : Path_(std::move(file)) {
    // O_TRUNC drops what an existing file of that name held, so offsets can start at 0; O_NOFOLLOW
    // makes the open fail when the last part of the path is a symbolic link.
    Fd_ = ::open(Path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (Fd_ < 0) ThrowSystemError("cannot create " + Path_.string());
}

TContentSpool::~TContentSpool() {
    ::close(Fd_);
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove(Path_, ignored);
}

bool TContentSpool::Contains(std::string_view name) const { return Entries_.count(lha::FoldName(name)) != 0; }

// Leaves End_ alone: the caller moves it once all bytes are written, so a throw leaves the index
// and the end as they were.
void TContentSpool::Append(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::pwrite(Fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(End_ + done));
        if (wrote < 0 && errno == EINTR) continue;
        // Whatever part was written lies beyond the end, where the next body
        // overwrites it.
        if (wrote < 0) ThrowSystemError("cannot write " + Path_.string());
        done += static_cast<size_t>(wrote);
    }
}

void TContentSpool::Put(const std::string& name, std::string_view bytes) {
    Append(bytes);
    // The offset is End_ before it moves: in an empty spool, bodies of 5 and 9 bytes get offsets 0
    // and 5, and End_ becomes 14.
    TEntry entry{name, End_, bytes.size(), lha::DosTimeFromUnix(std::time(nullptr)), std::nullopt};
    End_ += bytes.size();
    std::string folded = lha::FoldName(name);
    auto& slot = Entries_[folded];
    // The replaced body may have had a packed form, which the new one lacks until StorePacked runs
    // for it.
    if (slot.second.Packed) --PackedCount_;
    slot = std::make_pair(++Serial_, std::move(entry));
    ToPack_.emplace_back(std::move(folded), Serial_);
}

std::optional<std::string> TContentSpool::Read(std::string_view name) const {
    const auto found = Entries_.find(lha::FoldName(name));
    if (found == Entries_.end()) return std::nullopt;
    const TEntry& entry = found->second.second;
    return ReadRange(entry.Offset, entry.Size);
}

std::string TContentSpool::ReadRange(uint64_t offset, uint64_t size) const {
    std::string bytes(size, '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(Fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ThrowSystemError("cannot read " + Path_.string());
        if (got == 0) {
            // pread sets no errno at the end of the file, so one is supplied for ThrowSystemError.
            errno = EIO;
            ThrowSystemError(Path_.string() + " is shorter than the content stored in it");
        }
        done += static_cast<size_t>(got);
    }
    return bytes;
}

bool TContentSpool::Erase(std::string_view name) {
    const auto found = Entries_.find(lha::FoldName(name));
    if (found == Entries_.end()) return false;
    if (found->second.second.Packed) --PackedCount_;
    Entries_.erase(found);
    return true;
}

std::vector<TContentSpool::TEntry> TContentSpool::Entries() const {
    std::vector<TEntry> entries;
    entries.reserve(Entries_.size());
    ForEachEntry([&](const TEntry& entry) { entries.push_back(entry); });
    return entries;
}

// Visits in order of serial, so a replaced body comes at its latest Put. The pointers lead into
// Entries_, which `visit` must therefore not change.
void TContentSpool::ForEachEntry(const std::function<void(const TEntry&)>& visit) const {
    std::vector<const std::pair<uint64_t, TEntry>*> ordered;
    ordered.reserve(Entries_.size());
    for (const auto& [folded, entry] : Entries_) ordered.push_back(&entry);
    std::sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* entry : ordered) visit(entry->second);
}

void TContentSpool::AddMembersTo(TLhaEdits& edits) const {
    ForEachEntry([&](const TEntry& entry) {
        if (!entry.Packed) {
            edits.AddFileRange(Path_, entry.Offset, entry.Size, entry.Name, entry.DosTime);
            return;
        }
        TLhaMember member;
        member.Name = entry.Name;
        member.Method = entry.Packed->Method;
        member.CompressedSize = entry.Packed->Size;
        member.OriginalSize = entry.Packed->OriginalSize;
        member.Crc = entry.Packed->Crc;
        member.DosTime = entry.DosTime;
        edits.AddPackedRange(Path_, entry.Packed->Offset, member);
    });
}

void TContentSpool::Clear() {
    Entries_.clear();
    ToPack_.clear();
    PackedCount_ = 0;
    ++Generation_;
    End_ = 0;
    // Should the file refuse to shrink, the old bytes stay until the next
    // bodies cover them; nothing refers to them any more.
    (void)::ftruncate(Fd_, 0);
}

std::optional<TContentSpool::TPackWork> TContentSpool::NextToPack(uint64_t maxSize) {
    while (!ToPack_.empty()) {
        const auto [folded, serial] = std::move(ToPack_.front());
        ToPack_.pop_front();
        const auto found = Entries_.find(folded);
        if (found == Entries_.end() || found->second.first != serial) continue;  // erased or stored again since
        const TEntry& entry = found->second.second;
        // A body skipped here has left the queue for good; only another Put queues its name again.
        if (entry.Packed || entry.Size > maxSize) continue;
        return TPackWork{entry, serial, Generation_};
    }
    return std::nullopt;
}

bool TContentSpool::StorePacked(const TPackWork& work, const TLhaPreparedMember& member) {
    // After Clear the file is filled from offset 0 again, so work handed out before it may have
    // been read from bytes that now belong to another body.
    if (work.Generation != Generation_) return false;
    const auto found = Entries_.find(lha::FoldName(work.Entry.Name));
    if (found == Entries_.end() || found->second.first != work.Serial || found->second.second.Packed) return false;
    Append(member.Data);
    // Offset and Size still point at the raw body, so Read needs no decompression.
    found->second.second.Packed = TPacked{End_, member.Member.CompressedSize, member.Member.OriginalSize,
                                          member.Member.Crc, member.Member.Method};
    End_ += member.Data.size();
    ++PackedCount_;
    return true;
}

}  // namespace tessarine
