// The bodies stored since the last save: appended one after another to one
// file of the working folder, and found again by their member name (without
// regard to case). A save adds each body as a member of the working archive
// straight from its range of the file and then empties the file.
//
// One file instead of one file per body: creating, closing, renaming and at
// the save deleting a file per downloaded resource cost the file system more
// than the crawl itself; appending costs one write. A body stored again
// under the same name is appended anew and the older bytes are simply no
// longer referred to; they go with the next save.
//
// Ownership: owned by the document's job queue; owns its file, which it
// creates empty and deletes when it goes.
//
// Threads: one thread at a time (the document's job lock serialises it),
// except ReadRange.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/ascii_text.h"
#include "foundation/body_buffer.h"
#include "archive/lha_archive.h"
#include "archive/lha_writer.h"

namespace tessarine {

class TContentSpool {
public:
    // A body compressed ahead of the save (document/content_packer.h): its
    // member data, stored in the file after the bodies, and the member's
    // header fields besides name and time stamp.
    struct TPacked {
        uint64_t Offset = 0;
        uint32_t Size = 0;          // of the member data
        uint32_t OriginalSize = 0;  // of the body
        uint16_t Crc = 0;
        TLhaMethod Method = TLhaMethod::Lh5;
    };

    // Where a body is in the file, and when it was stored (MS-DOS date and
    // time, for the member's time stamp).
    struct TEntry {
        std::string Name;
        uint64_t Offset = 0;
        uint64_t Size = 0;
        uint32_t DosTime = 0;
        std::optional<TPacked> Packed;
    };

    // A body to compress, as NextToPack hands it out.
    struct TPackWork {
        TEntry Entry;
        uint64_t Serial = 0;
        uint64_t Generation = 0;
    };

    // Creates (or empties) the file. Throws std::system_error when it cannot.
    explicit TContentSpool(std::filesystem::path file);
    ~TContentSpool();
    TContentSpool(const TContentSpool&) = delete;
    TContentSpool& operator=(const TContentSpool&) = delete;

    const std::filesystem::path& Path() const { return Path_; }
    bool Contains(std::string_view name) const;
    size_t Count() const { return Entries_.size(); }

    // Stores `bytes` under `name`, replacing what was stored under it. Throws
    // std::system_error when the file cannot be written; the spool is then
    // as it was.
    void Put(const std::string& name, std::string_view bytes);
    // The same for a body that may be held in a file: copied file to file,
    // never read into memory whole.
    void Put(const std::string& name, const TBodyBuffer& body);
    // The bytes stored under `name`; nullopt when there are none. Throws
    // std::system_error when the file cannot be read.
    std::optional<std::string> Read(std::string_view name) const;
    // Forgets `name`; false when nothing was stored under it.
    bool Erase(std::string_view name);
    // Every body stored, in the order in which they were stored.
    std::vector<TEntry> Entries() const;
    // The same, handed to `visit` one by one without a copy.
    void ForEachEntry(const std::function<void(const TEntry&)>& visit) const;
    // Adds every body to `edits` as a member, in the order stored: a body
    // compressed ahead as it is, any other to be compressed from its range
    // of the file. The edits read the file: apply them before it changes.
    void AddMembersTo(TLhaEdits& edits) const;
    // Forgets everything and empties the file.
    void Clear();

    // The oldest body not yet compressed and at most `maxSize` bytes long;
    // nullopt when there is none.
    std::optional<TPackWork> NextToPack(uint64_t maxSize);
    // Keeps the member made of `work`'s body, unless that body has been
    // replaced, erased or cleared since (false then). Throws
    // std::system_error when the file cannot be written.
    bool StorePacked(const TPackWork& work, const TLhaPreparedMember& member);
    // Bodies compressed ahead so far.
    size_t PackedCount() const { return PackedCount_; }
    // `size` bytes of the file from `offset`; may be called without the
    // owner's lock (the bytes are then checked by StorePacked). Throws
    // std::system_error when the file cannot be read.
    std::string ReadRange(uint64_t offset, uint64_t size) const;

private:
    void Append(std::string_view bytes);
    // Names the `size` bytes just appended at the end `name`'s body.
    void Record(const std::string& name, uint64_t size);

    std::filesystem::path Path_;
    int Fd_ = -1;
    uint64_t End_ = 0;
    uint64_t Serial_ = 0;
    uint64_t Generation_ = 0;  // counts the times the file was emptied
    size_t PackedCount_ = 0;
    // Where a body is; the name is the map's key. Kept small: a crawl holds
    // one per downloaded file until the save.
    struct TSlot {
        uint64_t Serial = 0;  // of its storing, for the order
        uint64_t Offset = 0;
        uint64_t Size = 0;
        uint32_t DosTime = 0;
        bool IsPacked = false;
        TPacked Packed;
    };
    using TSlots = std::unordered_map<std::string, TSlot, TNoCaseHash, TNoCaseEqual>;
    static TEntry EntryOf(const TSlots::value_type& slot);

    // Name as last stored -> where its body is.
    TSlots Entries_;
    // Names in the order stored, for NextToPack (stale ones skipped).
    std::deque<std::pair<std::string, uint64_t>> ToPack_;
};

}  // namespace tessarine
