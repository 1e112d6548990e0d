/*
 * Collects changes to an archive and carries them out by writing the whole archive anew. The edit
 * list only records what to do; Apply works out which old members survive, copies those, adds the
 * new ones through a writer, commits, and reads the headers again. AddFile, PutData and Remove on
 * the archive are edit lists of one entry passed to Apply. Reads go through Reader_, which is null
 * while there is no file, so they report a missing member then.
 */
#include "project/lha_archive.h"

#include "project/lha_error.h"
#include "project/lha_writer.h"

#include <unordered_map>

namespace tessarine {

void TLhaEdits::AddFile(const std::filesystem::path& file, std::string memberName, TLhaMethod method) {
    if (memberName.empty()) memberName = file.filename().string();
    Edits_.push_back({TKind::File, std::move(memberName), file, {}, method});
}

void TLhaEdits::AddData(std::string name, std::string data, TLhaMethod method) {
    Edits_.push_back({TKind::Data, std::move(name), {}, std::move(data), method});
}

void TLhaEdits::Remove(std::string name) { Edits_.push_back({TKind::Remove, std::move(name), {}, {}, {}}); }

size_t TLhaEdits::AddedCount() const {
    size_t count = 0;
    // Add, remove, add counts as 2.
    for (const TEdit& edit : Edits_) count += edit.Kind != TKind::Remove ? 1 : 0;
    return count;
}

TLhaArchive::TLhaArchive(std::filesystem::path path, TLhaLimits limits, lh5::TLh5Options options)
    : Path_(std::move(path)), Limits_(limits), Options_(options) {
    Reload();
}

void TLhaArchive::Reload() {
    Reader_.reset();
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link is passed to the reader instead
    // of counting as an absent archive.
    if (!std::filesystem::exists(std::filesystem::symlink_status(Path_, error))) return;
    Reader_ = std::make_unique<TLhaReader>(Path_, Limits_);
}

const std::vector<TLhaMember>& TLhaArchive::Members() const {
    // The caller gets a reference, so the empty list has to outlive the call.
    static const std::vector<TLhaMember> kNone;
    return Reader_ ? Reader_->Members() : kNone;
}

const TLhaMember* TLhaArchive::Find(std::string_view name) const { return Reader_ ? Reader_->Find(name) : nullptr; }

std::optional<std::string> TLhaArchive::ReadMember(std::string_view name) const {
    const TLhaMember* member = Find(name);
    if (member == nullptr) return std::nullopt;
    // Find gave a member, so Reader_ cannot be null here; the extracting methods below rely on the
    // same.
    return Reader_->ReadToMemory(*member);
}

std::optional<std::filesystem::path> TLhaArchive::ExtractMember(std::string_view name,
                                                                 const std::filesystem::path& folder,
                                                                 std::string_view fileName) const {
    const TLhaMember* member = Find(name);
    if (member == nullptr) return std::nullopt;
    return Reader_->ExtractToFolder(*member, folder, fileName);
}

bool TLhaArchive::ExtractMember(std::string_view name, TLhaSink& sink) const {
    const TLhaMember* member = Find(name);
    if (member == nullptr) return false;
    Reader_->Extract(*member, sink);
    return true;
}

void TLhaArchive::AddFile(const std::filesystem::path& file, std::string memberName) {
    TLhaEdits edits;
    edits.AddFile(file, std::move(memberName));
    Apply(edits);
}

void TLhaArchive::PutData(std::string name, std::string data) {
    TLhaEdits edits;
    edits.AddData(std::move(name), std::move(data));
    Apply(edits);
}

void TLhaArchive::Remove(std::string_view name) {
    // Without this check, removing an absent name would still cost a complete rewrite.
    if (!Contains(name)) return;
    TLhaEdits edits;
    edits.Remove(std::string(name));
    Apply(edits);
}

void TLhaArchive::Apply(const TLhaEdits& edits, const std::function<void(size_t, size_t)>& progress) {
    // The new member list: old members still in place, then added ones; each
    // edit drops the live entries of its name first.
    struct TSlot {
        const TLhaMember* Old = nullptr;
        const TLhaEdits::TEdit* Edit = nullptr;
        bool Dropped = false;
    };
    std::vector<TSlot> slots;
    // Maps each folded name to the slots that still count. With old members a and b in slots 0 and
    // 1, the edits add A, remove b, add c drop slot 0 and open slot 2, drop slot 1, then open slot
    // 3; the new archive holds A and c.
    std::unordered_map<std::string, std::vector<size_t>> live;
    for (const TLhaMember& member : Members()) {
        live[lha::FoldName(member.Name)].push_back(slots.size());
        slots.push_back({&member, nullptr, false});
    }
    size_t total = 0;
    for (const TLhaEdits::TEdit& edit : edits.Edits_) {
        std::vector<size_t>& same = live[lha::FoldName(edit.Name)];
        // Dropped slots are marked and not erased, because `live` refers to slots by position.
        for (const size_t slot : same) slots[slot].Dropped = true;
        same.clear();
        if (edit.Kind == TLhaEdits::TKind::Remove) continue;
        same.push_back(slots.size());
        slots.push_back({nullptr, &edit, false});
        ++total;
    }

    TLhaWriter writer(Path_, Options_);
    size_t done = 0;
    for (const TSlot& slot : slots) {
        if (slot.Dropped) continue;
        if (slot.Old != nullptr) {
            writer.CopyMember(*Reader_, *slot.Old);
            continue;
        }
        const TLhaEdits::TEdit& edit = *slot.Edit;
        if (edit.Kind == TLhaEdits::TKind::File) {
            writer.AddFile(edit.File, edit.Name, edit.Method);
        } else {
            writer.AddData(edit.Name, edit.Data, edit.Method);
        }
        if (progress) progress(++done, total);
    }
    writer.Commit();
    // Must come last: the slots point at members of the old Reader_, which CopyMember also reads
    // from. If anything above throws, this is not reached and the old reader stays in use.
    Reload();
}

}  // namespace tessarine
