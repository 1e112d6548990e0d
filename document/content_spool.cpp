/*
 * Keeps bodies in one growing file with an index by name in memory. Put writes at End_ and Record
 * then points the index there, so a failed write touches nothing that is referred to. Compressed
 * members go to the same tail: NextToPack hands out a body, the caller compresses it, and
 * StorePacked takes the result only if serial and generation still match. AddMembersTo turns the
 * index into archive edits over ranges of the file; Clear starts again at offset zero.
 */
#include "document/content_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>

#include "archive/lha_header.h"

namespace tessarine {
namespace {

[[noreturn]] void ThrowSystemError(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

TContentSpool::TContentSpool(std::filesystem::path file) : Path_(std::move(file)) {
    // O_TRUNC drops what an earlier file of this name held, and O_NOFOLLOW makes the open fail if
    // the last path component is a symbolic link.
    Fd_ = ::open(Path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (Fd_ < 0) ThrowSystemError("cannot create " + Path_.string());
}

TContentSpool::~TContentSpool() {
    ::close(Fd_);
    std::error_code ignored;
    std::filesystem::remove(Path_, ignored);
}

bool TContentSpool::Contains(std::string_view name) const { return Entries_.find(name) != Entries_.end(); }

TContentSpool::TEntry TContentSpool::EntryOf(const TSlots::value_type& slot) {
    const auto& [name, where] = slot;
    TEntry entry{name, where.Offset, where.Size, where.DosTime, std::nullopt};
    if (where.IsPacked) entry.Packed = where.Packed;
    return entry;
}

// Writes at End_ without moving it; the caller advances End_ once all the bytes are in. pwrite may
// write less than asked, hence the loop.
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
    Record(name, bytes.size());
}

void TContentSpool::Put(const std::string& name, const TBodyBuffer& body) {
    if (!body.InFile()) {
        Put(name, body.MemoryBytes());
        return;
    }
    try {
        body.WriteTo(Fd_, End_);
    } catch (const std::system_error& error) {
        // As for Append: a partial copy lies beyond the end.
        throw std::system_error(error.code(), "cannot write " + Path_.string());
    }
    Record(name, body.Size());
}

void TContentSpool::Record(const std::string& name, uint64_t size) {
    TSlot slot;
    slot.Serial = ++Serial_;
    // With bodies of 5 and 9 bytes stored before, a 12-byte body gets offset 14 and End_ becomes
    // 26.
    slot.Offset = End_;
    slot.Size = size;
    slot.DosTime = lha::DosTimeFromUnix(std::time(nullptr));
    End_ += size;
    const auto [found, added] = Entries_.try_emplace(name, slot);
    if (!added) {
        // The old slot's compressed member is dropped with it, so it must leave the count before
        // the overwrite.
        if (found->second.IsPacked) --PackedCount_;
        found->second = slot;
        if (found->first != name) {
            // Stored again under another case: the member takes the new name.
            auto node = Entries_.extract(found);
            // A key cannot be changed inside the map, only in an extracted node, which keeps its
            // slot.
            node.key() = name;
            Entries_.insert(std::move(node));
        }
    }
    // An older pair for this name may still be queued; its serial no longer matches, so NextToPack
    // skips it.
    ToPack_.emplace_back(name, Serial_);
}

std::optional<std::string> TContentSpool::Read(std::string_view name) const {
    const auto found = Entries_.find(name);
    if (found == Entries_.end()) return std::nullopt;
    return ReadRange(found->second.Offset, found->second.Size);
}

// Uses only Fd_ and Path_, which stay fixed after construction, and pread does not move the file
// position, so concurrent calls do not disturb each other.
std::string TContentSpool::ReadRange(uint64_t offset, uint64_t size) const {
    std::string bytes(size, '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(Fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ThrowSystemError("cannot read " + Path_.string());
        if (got == 0) {
            // pread sets no errno at the end of the file, and ThrowSystemError reads it.
            errno = EIO;
            ThrowSystemError(Path_.string() + " is shorter than the content stored in it");
        }
        done += static_cast<size_t>(got);
    }
    return bytes;
}

bool TContentSpool::Erase(std::string_view name) {
    const auto found = Entries_.find(name);
    if (found == Entries_.end()) return false;
    if (found->second.IsPacked) --PackedCount_;
    Entries_.erase(found);
    return true;
}

std::vector<TContentSpool::TEntry> TContentSpool::Entries() const {
    std::vector<TEntry> entries;
    entries.reserve(Entries_.size());
    ForEachEntry([&](const TEntry& entry) { entries.push_back(entry); });
    return entries;
}

void TContentSpool::ForEachEntry(const std::function<void(const TEntry&)>& visit) const {
    std::vector<const TSlots::value_type*> ordered;
    ordered.reserve(Entries_.size());
    for (const auto& slot : Entries_) ordered.push_back(&slot);
    // The hash map's own order means nothing; serials grow with each store. The pointers lead into
    // the map, so visit must not change the spool.
    std::sort(ordered.begin(), ordered.end(),
              [](const auto* a, const auto* b) { return a->second.Serial < b->second.Serial; });
    for (const auto* slot : ordered) visit(EntryOf(*slot));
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
    // Makes StorePacked refuse work picked earlier, whose offsets may now cover other bytes.
    // Serial_ keeps counting.
    ++Generation_;
    End_ = 0;
    // Should the file refuse to shrink, the old bytes stay until the next
    // bodies cover them; nothing refers to them any more.
    (void)::ftruncate(Fd_, 0);
}

// Each pair looked at leaves the queue, so a body passed over as too large is not offered again
// until it is stored again, even for a larger maxSize.
std::optional<TContentSpool::TPackWork> TContentSpool::NextToPack(uint64_t maxSize) {
    while (!ToPack_.empty()) {
        const auto [name, serial] = std::move(ToPack_.front());
        ToPack_.pop_front();
        const auto found = Entries_.find(name);
        if (found == Entries_.end() || found->second.Serial != serial) continue;  // erased or stored again since
        if (found->second.IsPacked || found->second.Size > maxSize) continue;
        return TPackWork{EntryOf(*found), serial, Generation_};
    }
    return std::nullopt;
}

bool TContentSpool::StorePacked(const TPackWork& work, const TLhaPreparedMember& member) {
    if (work.Generation != Generation_) return false;
    const auto found = Entries_.find(work.Entry.Name);
    if (found == Entries_.end() || found->second.Serial != work.Serial || found->second.IsPacked) return false;
    // Written before the slot changes: if this throws, the body stays uncompressed. With End_ at
    // 3000 and 900 bytes of data, the member gets offset 3000 and End_ moves to 3900.
    Append(member.Data);
    found->second.Packed = TPacked{End_, member.Member.CompressedSize, member.Member.OriginalSize,
                                   member.Member.Crc, member.Member.Method};
    found->second.IsPacked = true;
    End_ += member.Data.size();
    ++PackedCount_;
    return true;
}

}  // namespace tessarine
