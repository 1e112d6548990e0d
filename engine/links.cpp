/*
 * Keeps links in insertion order and finds them by URL, through the index when there is one and by
 * a scan otherwise. Under the write lock, each change keeps four things in step: the deque, a
 * link's owner pointer, its stored position and the index. Stored positions are offset by Base_,
 * so removal at the front leaves the remaining links untouched. Handlers run only after this
 * bookkeeping is complete.
 */
#include "engine/links.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <unordered_set>

#include "foundation/ascii_text.h"
#include "foundation/url_functions.h"
#include "foundation/log_sink.h"

namespace tessarine {
namespace {

[[noreturn]] void ThrowBadPosition(int position) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(position) + ")");
}

}  // namespace

TOvelBaseLinks::TOvelBaseLinks(bool indexed) : Indexed_(indexed) {}

// Takes no lock, so no other thread may still be using the list.
TOvelBaseLinks::~TOvelBaseLinks() {
    // The links go with the list; nobody is told, as the handlers' owners
    // may be gone already.
    for (auto& link : Links_) link->Owner_ = nullptr;
}

void* TOvelBaseLinks::QueryInterface(const TGUID& iid) {
    // The cast must come before the conversion to void*: with several base classes, the interface
    // part can lie at another address than `this`.
    if (iid == IOvelBaseLinks::IID) return static_cast<IOvelBaseLinks*>(this);
    return TObjectInterfaced::QueryInterface(iid);
}

// The position is stored before indexing so that an index hit can be turned into a place. With
// Base_ 2 and two links present, the new link gets place 2 and Position_ 4, and PositionOf returns
// 4 - 2 = 2.
int TOvelBaseLinks::AppendLocked(std::unique_ptr<TOvelLink> link) {
    const size_t position = Links_.size();
    TOvelLink& added = *link;
    Links_.push_back(std::move(link));
    added.Owner_ = this;
    added.Position_ = static_cast<uint32_t>(position) + Base_;
    if (Indexed_) {
        try {
            Index_.Insert(added);
        } catch (...) {
            // The list owns the link by now, so pop_back frees it and the list is as it was before
            // the call.
            added.Owner_ = nullptr;
            Links_.pop_back();
            throw;
        }
    }
    return static_cast<int>(position);
}

void TOvelBaseLinks::RaiseLinkAdded(TOvelLink& link) {
    if (!OnLinkAdded) return;
    try {
        OnLinkAdded(*this, link);
    } catch (...) {
        LogCaught("engine: link added handler");
        // A failing handler must not undo or stop the addition.
    }
}

int TOvelBaseLinks::Add(std::unique_ptr<TOvelLink> link) {
    if (!link) throw std::invalid_argument("No link to add");
    // `link` is null after the move; the reference stays good because the link object itself does
    // not move.
    TOvelLink& added = *link;
    int position;
    {
        TWriteGuard guard(Lock_);
        // The position is fixed before the handler runs; a handler that deletes an earlier link
        // makes the returned number out of date.
        position = AppendLocked(std::move(link));
    }
    RaiseLinkAdded(added);
    return position;
}

TOvelLink* TOvelBaseLinks::NewLink() {
    auto link = std::make_unique<TOvelLink>();
    TOvelLink* added = link.get();
    Add(std::move(link));
    return added;
}

// Moving the pointer out leaves a null slot until the erase, which other threads cannot see under
// the write lock. After removal at the front, each place drops by one while Base_ rises by one, so
// stored positions still hold: a link at place 1 with Base_ 0 is then at place 0 with Base_ 1.
std::unique_ptr<TOvelLink> TOvelBaseLinks::DetachLocked(size_t position) {
    std::unique_ptr<TOvelLink> link = std::move(Links_[position]);
    if (Indexed_) Index_.Remove(*link);
    Links_.erase(Links_.begin() + static_cast<ptrdiff_t>(position));
    if (position == 0) {
        ++Base_;
        // Keeping Base_ below 2^31 leaves room for an int-sized place to be added without
        // overflowing 32 bits.
        if (Base_ >= (1u << 31)) RenumberFrom(0);
    } else {
        RenumberFrom(position);
    }
    link->Owner_ = nullptr;
    return link;
}

// Base_ may be reset only when every link is stored again; otherwise the links before `from` still
// depend on it. With Base_ 3 and stored positions 3, 4, 5, 6, deleting place 1 stores 4 and 5 for
// the last two and leaves the first at 3.
void TOvelBaseLinks::RenumberFrom(size_t from) {
    if (from == 0) Base_ = 0;
    for (size_t i = from; i < Links_.size(); ++i) Links_[i]->Position_ = static_cast<uint32_t>(i) + Base_;
}

// Expects a link already detached from list and index, so a handler that calls Count sees the
// reduced number.
void TOvelBaseLinks::HandOver(std::unique_ptr<TOvelLink> link) {
    if (!OnLinkRemoved) return;  // the link is freed on return
    try {
        OnLinkRemoved(*this, std::move(link));
    } catch (...) {
        LogCaught("engine: link removed handler");
        // The link is out of the list whatever the handler did.
    }
}

void TOvelBaseLinks::Delete(int position) {
    TWriteGuard guard(Lock_);
    if (position < 0 || static_cast<size_t>(position) >= Links_.size()) ThrowBadPosition(position);
    HandOver(DetachLocked(static_cast<size_t>(position)));
}

void TOvelBaseLinks::DeleteFirst(int count) {
    TWriteGuard guard(Lock_);
    // A negative count is raised to 0 before the cast, which would otherwise make it huge. With
    // three links, 5 takes three and -1 takes none.
    const size_t taken = std::min(Links_.size(), static_cast<size_t>(std::max(count, 0)));
    std::vector<std::unique_ptr<TOvelLink>> links(std::make_move_iterator(Links_.begin()),
                                                  std::make_move_iterator(Links_.begin() + static_cast<ptrdiff_t>(taken)));
    Links_.erase(Links_.begin(), Links_.begin() + static_cast<ptrdiff_t>(taken));
    Base_ += static_cast<uint32_t>(taken);
    if (Base_ >= (1u << 31)) RenumberFrom(0);
    for (auto& link : links) {
        if (Indexed_) Index_.Remove(*link);
        link->Owner_ = nullptr;
    }
    // A second loop, so that all taken links are out of the index and without an owner before the
    // first handler runs.
    for (auto& link : links) HandOver(std::move(link));
}

void TOvelBaseLinks::Clear() {
    TWriteGuard guard(Lock_);
    // All links leave at once (deleting the first one by one would move the
    // rest every time); the handler still sees them first to last.
    std::deque<std::unique_ptr<TOvelLink>> links = std::move(Links_);
    // A moved-from deque has no guaranteed content, so it is emptied explicitly.
    Links_.clear();
    Base_ = 0;
    Index_.Clear();
    for (auto& link : links) link->Owner_ = nullptr;
    // The list is already empty and consistent here, so links a handler adds stay in it.
    for (auto& link : links) HandOver(std::move(link));
}

int TOvelBaseLinks::Count() const {
    TReadGuard guard(Lock_);
    return static_cast<int>(Links_.size());
}

// The read lock ends on return. While other threads may delete links, the caller must hold
// BeginRead for as long as it uses the pointer.
TOvelLink* TOvelBaseLinks::Get(int position) const {
    TReadGuard guard(Lock_);
    if (position < 0 || static_cast<size_t>(position) >= Links_.size()) ThrowBadPosition(position);
    return Links_[static_cast<size_t>(position)].get();
}

// Returns the first match in list order, in time linear in the list's length; the caller holds the
// lock.
template <class Matches>
int TOvelBaseLinks::ScanLocked(Matches matches) const {
    for (size_t i = 0; i < Links_.size(); ++i) {
        if (matches(Links_[i]->URL())) return static_cast<int>(i);
    }
    return -1;
}

// An index hit is a link, whose place PositionOf gets by subtraction without a search. Unlike
// FindLink, this passes an empty `url` on to the comparison.
int TOvelBaseLinks::IndexOfURL(std::string_view url) const {
    TReadGuard guard(Lock_);
    if (Indexed_) {
        const TOvelLink* link = Index_.Search(url);
        return link ? PositionOf(*link) : -1;
    }
    return ScanLocked([&](std::string_view u) { return SameURL(u, url); });
}

int TOvelBaseLinks::FindLink(int mode, std::string_view url) const {
    const std::string_view wanted = mode == 1 ? LinkKeyWithoutQuery(url) : url;
    // Tests the text after the cut, so in mode 1 a URL that the cut leaves empty is refused too.
    if (wanted.empty()) return -1;  // what an empty URL names is never known
    TReadGuard guard(Lock_);
    if (Indexed_) {
        const TOvelLink* link = Index_.Search(mode, url);
        return link ? PositionOf(*link) : -1;
    }
    return ScanLocked([&](std::string_view u) {
        return !u.empty() && SameURL(mode == 1 ? LinkKeyWithoutQuery(u) : u, wanted);
    });
}

void TOvelBaseLinks::AddCopies(const TOvelBaseLinks& other) {
    // The copies are made under the other list's read lock alone and added
    // under this list's write lock alone: holding both at once would deadlock
    // two threads copying between the same lists in opposite directions.
    std::vector<std::unique_ptr<TOvelLink>> copies;
    {
        TReadGuard guard(other.Lock_);
        copies.reserve(other.Links_.size());
        // Copying everything before appending also lets a list be added to itself: two links
        // become four, and the loop never meets its own additions.
        for (const auto& link : other.Links_) copies.push_back(std::make_unique<TOvelLink>(*link));
    }
    std::vector<TOvelLink*> added;
    added.reserve(copies.size());
    {
        TWriteGuard guard(Lock_);
        for (auto& copy : copies) {
            added.push_back(copy.get());
            AppendLocked(std::move(copy));
        }
    }
    // The handlers start once all copies are in, so the first call already sees the last copy in
    // the list.
    for (TOvelLink* link : added) RaiseLinkAdded(*link);
}

void TOvelBaseLinks::LoadFromStrings(const std::vector<std::string>& lines, std::string_view page,
                                     int32_t level) {
    Clear();
    for (const std::string& line : lines) {
        if (page.empty() && (line.empty() || line == "http://" || line == "ftp://" || line == "https://")) {
            continue;
        }
        auto link = std::make_unique<TOvelLink>(std::string(page.empty() ? line : page));
        // Level and raw link are set before Add, so the link is indexed just once, under its final
        // URL.
        link->SetLevel(level);
        link->SetRawLink(line);
        Add(std::move(link));
    }
}

std::vector<std::string> TOvelBaseLinks::TextList(TOvelTextListKind kind) const {
    TReadGuard guard(Lock_);
    std::vector<std::string> texts;
    // Holds views, so the getters must return references to strings kept in the links; the read
    // lock keeps writers away meanwhile. Texts are compared byte by byte, so URLs differing only
    // in the case of the server are both listed.
    std::unordered_set<std::string_view> seen;
    for (const auto& link : Links_) {
        const std::string& text = kind == tlkLocalLink    ? link->LocalLink()
                                  : kind == tlkServerPath ? link->ServerPath()
                                                          : link->URL();
        if (!text.empty() && seen.insert(text).second) texts.push_back(text);
    }
    return texts;
}

// Must run before the URL changes, while the link still matches the entry it was filed under. Its
// position in the list is not affected.
void TOvelBaseLinks::BeforeIdentityChange(TOvelLink& link) {
    if (Indexed_) Index_.Remove(link);
}

// Without this second half the link would stay in the list but be missed by IndexOfURL and
// FindLink.
void TOvelBaseLinks::AfterIdentityChange(TOvelLink& link) {
    if (Indexed_) Index_.Insert(link);
}

TOvelLevelLinks::TOvelLevelLinks(bool indexed) : TOvelBaseLinks(indexed) {}

void* TOvelLevelLinks::QueryInterface(const TGUID& iid) {
    if (iid == IOvelLevelLinks::IID) return static_cast<IOvelLevelLinks*>(this);
    return TOvelBaseLinks::QueryInterface(iid);
}

int32_t TOvelLevelLinks::Level() const {
    TReadGuard guard(Lock());
    return Level_;
}

void TOvelLevelLinks::SetLevel(int32_t level) {
    TWriteGuard guard(Lock());
    Level_ = level;
    // Count and Get take the read lock inside the write lock, which works because the lock is
    // re-entrant. Holding it also keeps `n` right for the whole loop.
    for (int i = 0, n = Count(); i < n; ++i) Get(i)->SetLevel(level);
}

int TOvelLevelLinks::AddWithLevel(std::unique_ptr<TOvelLink> link) {
    if (!link) throw std::invalid_argument("No link to add");
    TOvelLink& added = *link;
    int position;
    {
        // Level_ is read under the same lock as the append, so a SetLevel from another thread
        // cannot slip in between and leave this link with the old level.
        TWriteGuard guard(Lock());
        added.SetLevel(Level_);  // not in a list yet: takes no lock
        position = AppendLocked(std::move(link));
    }
    RaiseLinkAdded(added);
    return position;
}

}  // namespace tessarine
