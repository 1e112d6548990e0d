#include "archive/lha_archive.h"

#include "foundation/ascii_text.h"
#include "foundation/worker_pool.h"
#include "archive/lha_error.h"
#include "archive/lha_writer.h"
#include "foundation/log_sink.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace tessarine {

uint32_t TLhaEdits::FileIndex(const std::filesystem::path& file) {
    if (Files_.empty() || Files_.back() != file) Files_.push_back(file);
    return static_cast<uint32_t>(Files_.size() - 1);
}

void TLhaEdits::Add(TKind kind, std::string name, uint32_t source, TLhaMethod method) {
    TEdit& edit = Edits_.emplace_back();
    edit.Kind = kind;
    edit.Name = std::move(name);
    edit.Source = source;
    edit.Method = method;
}

void TLhaEdits::AddFile(const std::filesystem::path& file, std::string memberName, TLhaMethod method) {
    if (memberName.empty()) memberName = file.filename().string();
    Add(TKind::File, std::move(memberName), FileIndex(file), method);
}

void TLhaEdits::AddData(std::string name, std::string data, TLhaMethod method) {
    Datas_.push_back(std::move(data));
    Add(TKind::Data, std::move(name), static_cast<uint32_t>(Datas_.size() - 1), method);
}

void TLhaEdits::AddFileRange(const std::filesystem::path& file, uint64_t offset, uint64_t size,
                             std::string memberName, uint32_t dosTime, TLhaMethod method) {
    Add(TKind::FileRange, std::move(memberName), FileIndex(file), method);
    TEdit& edit = Edits_.back();
    edit.Offset = offset;
    edit.Size = size;
    edit.DosTime = dosTime;
}

void TLhaEdits::AddPackedRange(const std::filesystem::path& file, uint64_t offset, const TLhaMember& member) {
    Add(TKind::PackedRange, member.Name, FileIndex(file), member.Method);
    TEdit& edit = Edits_.back();
    edit.Offset = offset;
    edit.Size = member.CompressedSize;
    edit.DosTime = member.DosTime;
    edit.OriginalSize = member.OriginalSize;
    edit.Crc = member.Crc;
}

void TLhaEdits::Remove(std::string name) { Add(TKind::Remove, std::move(name), 0, TLhaMethod::Lh5); }

size_t TLhaEdits::AddedCount() const {
    size_t count = 0;
    for (const TEdit& edit : Edits_) count += edit.Kind != TKind::Remove ? 1 : 0;
    return count;
}

TLhaArchive::TLhaArchive(std::filesystem::path path, TLhaLimits limits, lh5::TLh5Options options)
    : Path_(std::move(path)),
      Limits_(limits),
      Options_(options),
      Workers_(std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4)) {
    Reload();
}

void TLhaArchive::Reload(size_t expectedMembers) {
    MarkStale(expectedMembers);
    Reader();  // now, so that a damaged file throws here
}

void TLhaArchive::MarkStale(size_t expectedMembers) {
    Reader_.reset();
    ReaderStale_ = true;
    ExpectedMembers_ = expectedMembers;
}

const TLhaReader* TLhaArchive::Reader() const {
    if (ReaderStale_) {
        // Stays stale when the file cannot be read, so that every use reports it.
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(Path_, error))) {
            Reader_ = std::make_unique<TLhaReader>(Path_, Limits_, ExpectedMembers_);
        }
        ReaderStale_ = false;
    }
    return Reader_.get();
}

const std::vector<TLhaMember>& TLhaArchive::Members() const {
    static const std::vector<TLhaMember> kNone;
    const TLhaReader* reader = Reader();
    return reader != nullptr ? reader->Members() : kNone;
}

const TLhaMember* TLhaArchive::Find(std::string_view name) const {
    const TLhaReader* reader = Reader();
    return reader != nullptr ? reader->Find(name) : nullptr;
}

std::optional<std::string> TLhaArchive::ReadMember(std::string_view name) const {
    const TLhaMember* member = Find(name);
    if (member == nullptr) return std::nullopt;
    return Reader()->ReadToMemory(*member);
}

std::optional<TLhaMappedMember> TLhaArchive::MapMember(std::string_view name,
                                                      const std::filesystem::path& folder) const {
    const TLhaMember* member = Find(name);
    if (member == nullptr) return std::nullopt;
    return std::optional<TLhaMappedMember>(std::in_place, *Reader(), *member, folder);
}

std::optional<std::filesystem::path> TLhaArchive::ExtractMember(std::string_view name,
                                                                 const std::filesystem::path& folder,
                                                                 std::string_view fileName) const {
    const TLhaMember* member = Find(name);
    if (member == nullptr) return std::nullopt;
    return Reader()->ExtractToFolder(*member, folder, fileName);
}

bool TLhaArchive::ExtractMember(std::string_view name, TLhaSink& sink) const {
    const TLhaMember* member = Find(name);
    if (member == nullptr) return false;
    Reader()->Extract(*member, sink);
    return true;
}

void TLhaArchive::AddFile(const std::filesystem::path& file, std::string memberName) {
    TLhaEdits edits;
    edits.AddFile(file, std::move(memberName));
    Apply(std::move(edits));
}

void TLhaArchive::PutData(std::string name, std::string data) {
    TLhaEdits edits;
    edits.AddData(std::move(name), std::move(data));
    Apply(std::move(edits));
}

void TLhaArchive::Remove(std::string_view name) {
    if (!Contains(name)) return;
    TLhaEdits edits;
    edits.Remove(std::string(name));
    Apply(std::move(edits));
}

namespace lha {

// Compresses the members an Apply adds on worker threads, ahead of the
// thread that writes the archive, which takes them in order. Compression is
// most of the cost of a save and the members are independent, so a save
// uses every core. Members too large to hold in memory are left to the
// writer, which streams them as before; the archive comes out byte for byte
// as a single thread would write it.
//
// A project has thousands of small members, so the per-member overhead
// counts: each file is opened once for all the ranges taken from it, the
// workers run up to a window of members (and of bytes) ahead, and a thread
// is woken only when what it waits for is there.
class TMemberPreparer {
public:
    TMemberPreparer(const TLhaEdits& all, std::vector<const TLhaEdits::TEdit*> edits,
                    const lh5::TLh5Options& options, size_t workers)
        : All_(all), Edits_(std::move(edits)), Options_(options), Window_(64 * workers), Slots_(Window_) {
        for (const TLhaEdits::TEdit* edit : Edits_) {
            if (!edit->IsRange()) continue;
            const std::filesystem::path& file = All_.FileOf(*edit);
            if (Files_.count(file) != 0) continue;
            try {
                Files_.emplace(file, std::make_unique<TLhaFileSource>(file));
            } catch (...) {
                LogCaught("archive: opening a member file");
                Files_.emplace(file, nullptr);  // each member of it then fails to open on its own
            }
        }
        for (size_t i = 0; i < workers; ++i) {
            Threads_.emplace_back([this] {
                NameThisThread("lha compress");
                Work();
            });
        }
    }
    ~TMemberPreparer() {
        {
            std::lock_guard lock(Mutex_);
            Stopping_ = true;
        }
        Room_.notify_all();
        for (std::thread& thread : Threads_) thread.join();
    }
    TMemberPreparer(const TMemberPreparer&) = delete;
    TMemberPreparer& operator=(const TMemberPreparer&) = delete;

    // A member compressed beforehand, read from its range of `source`.
    static TLhaPreparedMember ReadPacked(const TLhaEdits::TEdit& edit, const TLhaSource& source) {
        TLhaPreparedMember prepared;
        prepared.Member.Name = edit.Name;
        prepared.Member.Method = edit.Method;
        prepared.Member.CompressedSize = static_cast<uint32_t>(edit.Size);
        prepared.Member.OriginalSize = edit.OriginalSize;
        prepared.Member.DosTime = edit.DosTime;
        prepared.Member.Crc = edit.Crc;
        prepared.Data.resize(edit.Size);
        const TLhaSourceRange range(source, edit.Offset, edit.Size);
        if (range.ReadAt(0, prepared.Data.data(), prepared.Data.size()) != prepared.Data.size()) {
            throw ELhaError("the prepared member is cut short", edit.Name);
        }
        return prepared;
    }

    // Member `k` of the edits, prepared; nullopt when the writer is to add
    // it itself. Waits for it; rethrows what preparing it threw.
    std::optional<TLhaPreparedMember> Take(size_t k) {
        std::unique_lock lock(Mutex_);
        TSlot& slot = Slots_[k % Window_];
        if (!slot.Done) {
            WriterWaitsFor_ = k;
            Finished_.wait(lock, [&] { return slot.Done; });
            WriterWaitsFor_ = kNobody;
        }
        Taken_ = k + 1;
        std::optional<TLhaPreparedMember> prepared = std::move(slot.Ready);
        const std::exception_ptr error = std::move(slot.Error);
        slot = TSlot();
        if (prepared) PendingBytes_ -= prepared->Data.size();
        if (WorkersWaiting_ > 0) Room_.notify_one();
        if (error) std::rethrow_exception(error);
        return prepared;
    }

private:
    static constexpr uint64_t kLargestInMemory = 4u << 20;
    // Prepared data held for the writer at most (one large member may go over).
    static constexpr uint64_t kMaxPendingBytes = 16u << 20;
    static constexpr size_t kNobody = static_cast<size_t>(-1);

    bool Preparable(const TLhaEdits::TEdit& edit) const {
        if (edit.Kind == TLhaEdits::TKind::Data) return All_.DataOf(edit).size() <= kLargestInMemory;
        if (edit.IsRange()) return edit.Size <= kLargestInMemory;
        struct stat info {};
        return ::stat(All_.FileOf(edit).c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
               static_cast<uint64_t>(info.st_size) <= kLargestInMemory;
    }

    TLhaPreparedMember Prepare(const TLhaEdits::TEdit& edit) const {
        switch (edit.Kind) {
            case TLhaEdits::TKind::File:
                return TLhaWriter::PrepareFile(All_.FileOf(edit), edit.Name, edit.Method, Options_);
            case TLhaEdits::TKind::FileRange: {
                const TLhaFileSource* file = Files_.at(All_.FileOf(edit)).get();
                if (file == nullptr) {
                    // It could not be opened: opening it again reports why.
                    return TLhaWriter::PrepareSource(edit.Name,
                                                     TLhaFileSource(All_.FileOf(edit), edit.Offset, edit.Size),
                                                     edit.Method, edit.DosTime, Options_);
                }
                return TLhaWriter::PrepareSource(edit.Name, TLhaSourceRange(*file, edit.Offset, edit.Size),
                                                 edit.Method, edit.DosTime, Options_);
            }
            case TLhaEdits::TKind::PackedRange: {
                const TLhaFileSource* file = Files_.at(All_.FileOf(edit)).get();
                return file != nullptr ? ReadPacked(edit, *file) : ReadPacked(edit, TLhaFileSource(All_.FileOf(edit)));
            }
            default:
                return TLhaWriter::PrepareData(edit.Name, All_.DataOf(edit), edit.Method, Options_);
        }
    }

    bool HasRoomLocked() const {
        return Next_ < Taken_ + Window_ && (PendingBytes_ < kMaxPendingBytes || Next_ == Taken_);
    }

    void Work() {
        for (;;) {
            size_t k;
            {
                std::unique_lock lock(Mutex_);
                ++WorkersWaiting_;
                Room_.wait(lock, [&] { return Stopping_ || Next_ >= Edits_.size() || HasRoomLocked(); });
                --WorkersWaiting_;
                if (Stopping_ || Next_ >= Edits_.size()) return;
                k = Next_++;
                // Another worker may start too, if there is room for it.
                if (WorkersWaiting_ > 0 && Next_ < Edits_.size() && HasRoomLocked()) Room_.notify_one();
            }
            std::optional<TLhaPreparedMember> prepared;
            std::exception_ptr error;
            try {
                const TLhaEdits::TEdit& edit = *Edits_[k];
                if (Preparable(edit)) prepared = Prepare(edit);
            } catch (...) {
                error = std::current_exception();
            }
            bool wakeWriter;
            {
                std::lock_guard lock(Mutex_);
                if (prepared) PendingBytes_ += prepared->Data.size();
                TSlot& slot = Slots_[k % Window_];
                slot.Ready = std::move(prepared);
                slot.Error = error;
                slot.Done = true;
                wakeWriter = WriterWaitsFor_ == k;
            }
            if (wakeWriter) Finished_.notify_one();
        }
    }

    const TLhaEdits& All_;
    const std::vector<const TLhaEdits::TEdit*> Edits_;
    const lh5::TLh5Options Options_;
    std::map<std::filesystem::path, std::unique_ptr<TLhaFileSource>> Files_;  // opened once, read by every worker
    std::mutex Mutex_;
    std::condition_variable Finished_;  // the member the writer waits for is prepared
    std::condition_variable Room_;      // a worker may take the next member
    // The members of the window, member k in slot k % Window_: a worker takes
    // member k only once member k - Window_ has been taken.
    struct TSlot {
        std::optional<TLhaPreparedMember> Ready;
        std::exception_ptr Error;
        bool Done = false;
    };
    const size_t Window_;
    std::vector<TSlot> Slots_;
    size_t Next_ = 0;
    size_t Taken_ = 0;
    uint64_t PendingBytes_ = 0;
    size_t WorkersWaiting_ = 0;
    size_t WriterWaitsFor_ = kNobody;
    bool Stopping_ = false;
    std::vector<std::thread> Threads_;
};

}  // namespace lha

std::vector<bool> TLhaArchive::DroppedEntries(const TLhaEdits& edits) const {
    // Entries: the old members, then the edits, in order. Grouped by a hash
    // of the name (8 bytes an entry: a save has one edit per stored body),
    // then walked from the latest: the latest edit of a name decides, and
    // drops every earlier entry of that name.
    const std::vector<TLhaMember>& members = Members();
    const std::vector<TLhaEdits::TEdit>& all = edits.Edits_;
    const size_t oldCount = members.size();
    const size_t count = oldCount + all.size();
    const auto nameOf = [&](uint32_t at) -> std::string_view {
        return at < oldCount ? std::string_view(members[at].Name) : std::string_view(all[at - oldCount].Name);
    };
    std::vector<std::pair<uint32_t, uint32_t>> byHash(count);
    for (uint32_t at = 0; at < count; ++at) byHash[at] = {static_cast<uint32_t>(TNoCaseHash{}(nameOf(at))), at};
    std::sort(byHash.begin(), byHash.end());

    std::vector<bool> dropped(count, false);
    std::vector<std::string_view> decided;  // names of one hash whose latest edit has been seen
    for (size_t end = count; end > 0;) {
        size_t first = end - 1;
        while (first > 0 && byHash[first - 1].first == byHash[end - 1].first) --first;
        decided.clear();
        for (size_t i = end; i-- > first;) {
            const uint32_t at = byHash[i].second;
            const std::string_view name = nameOf(at);
            const bool later = std::any_of(decided.begin(), decided.end(),
                                           [&](std::string_view seen) { return SameTextNoCase(seen, name); });
            if (later) {
                dropped[at] = true;
            } else if (at >= oldCount) {
                decided.push_back(name);
                dropped[at] = all[at - oldCount].Kind == TLhaEdits::TKind::Remove;
            }
        }
        end = first;
    }
    return dropped;
}

void TLhaArchive::Apply(TLhaEdits edits, const std::function<void(size_t, size_t)>& progress) {
    // The new member list: old members still in place, then added ones; each
    // edit drops the earlier entries of its name (without regard to case).
    const std::vector<bool> dropped = DroppedEntries(edits);
    const std::vector<TLhaMember>& members = Members();
    const size_t oldCount = members.size();
    size_t total = 0;
    std::vector<const TLhaEdits::TEdit*> added;
    for (size_t k = 0; k < edits.Edits_.size(); ++k) {
        const TLhaEdits::TEdit& edit = edits.Edits_[k];
        if (edit.Kind == TLhaEdits::TKind::Remove) continue;
        ++total;
        if (!dropped[oldCount + k]) added.push_back(&edit);
    }
    std::optional<lha::TMemberPreparer> preparer;
    if (Workers_ > 1 && added.size() > 1) preparer.emplace(edits, added, Options_, Workers_);

    size_t written = 0;
    {
        TLhaWriter writer(Path_, Options_);
        writer.KeepMembers(false);  // the new headers are read when next needed
        size_t done = 0;
        for (size_t at = 0; at < dropped.size(); ++at) {
            if (dropped[at]) continue;
            ++written;
            if (at < oldCount) {
                writer.CopyMember(*Reader_, members[at]);
                continue;
            }
            const TLhaEdits::TEdit& edit = edits.Edits_[at - oldCount];
            std::optional<TLhaPreparedMember> prepared;
            if (preparer) prepared = preparer->Take(done);
            if (prepared) {
                writer.AddPrepared(*prepared);
            } else if (edit.Kind == TLhaEdits::TKind::File) {
                writer.AddFile(edits.FileOf(edit), edit.Name, edit.Method);
            } else if (edit.Kind == TLhaEdits::TKind::FileRange) {
                writer.AddFromSource(edit.Name, TLhaFileSource(edits.FileOf(edit), edit.Offset, edit.Size),
                                     edit.Method, edit.DosTime);
            } else if (edit.Kind == TLhaEdits::TKind::PackedRange) {
                writer.AddPrepared(lha::TMemberPreparer::ReadPacked(edit, TLhaFileSource(edits.FileOf(edit))));
            } else {
                writer.AddData(edit.Name, edits.DataOf(edit), edit.Method);
            }
            ++done;
            if (progress) progress(done, total);
        }
        writer.Commit();
    }
    // The new headers are read when next needed: a program that saves and
    // closes never holds them together with everything else.
    MarkStale(written);
}

}  // namespace tessarine
