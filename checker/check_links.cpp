/*
 * Keeps the two lists of a link check: links still to be checked and links with a result. Each
 * list owns its entries, and each entry owns a copy of its link. A shared mutex guards the list
 * itself, not the entries, so a pointer from Get is good only until that entry is deleted. List
 * events are raised after the lock is released, so a handler may call back into the list, and
 * exceptions from them are logged and dropped. Events of a single entry let exceptions through to
 * the caller.
 */
#include "checker/check_links.h"
#include "foundation/log_sink.h"

#include <mutex>
#include <stdexcept>
#include <string>

namespace tessarine {
namespace {

template <class Event, class Entry>
void RaiseDropping(const Event& event, Entry& entry) {
    if (!event) return;
    try {
        event(entry);
    } catch (...) {
        LogCaught("checker: result handler");
        // A failing handler (a row that cannot be shown) does not stop the update.
    }
}

// With three entries, 0 to 2 pass, while -1 and 3 throw. Callers hold the lock, so the count
// cannot change before the position is used.
void CheckPosition(int position, size_t count) {
    if (position < 0 || static_cast<size_t>(position) >= count) {
        throw std::out_of_range("List index out of bounds (" + std::to_string(position) + ")");
    }
}

// Takes the entry at `position` out of `links` under the write lock.
template <class Entry>
std::unique_ptr<Entry> Detach(std::shared_mutex& lock, std::vector<std::unique_ptr<Entry>>& links, int position) {
    std::unique_lock write(lock);
    CheckPosition(position, links.size());
    // Moved out before the erase, so the entry outlives its place in the list and can still be
    // handed to the delete event.
    std::unique_ptr<Entry> entry = std::move(links[static_cast<size_t>(position)]);
    links.erase(links.begin() + position);
    return entry;
}

}  // namespace

const char* CheckActionText(TCheckAction action) {
    switch (action) {
        case caModified: return "modified";
        case caMovedOrDeleted: return "moved or deleted";
        case caCheckError: return "error checking file";
    }
    return "error checking file";
}

// ---------------------------------------------------------------- TUnCheckedLink

TUnCheckedLink::TUnCheckedLink(const TOvelLink& link, TCheckState state)
    : Link_(std::make_unique<TOvelLink>(link)), State_(state) {}

void TUnCheckedLink::SetLink(const TOvelLink& link) {
    // The copy is finished before the old link is freed, so passing the entry's own link works.
    // Pointers to the old link are invalid afterwards.
    Link_ = std::make_unique<TOvelLink>(link);
    if (OnLinkChange) OnLinkChange(*this);
}

void TUnCheckedLink::SetState(TCheckState state) {
    // The exchange returns the previous state in one atomic step. Setting the same state again
    // raises no event, and of two threads setting the same new state only one raises it.
    if (State_.exchange(state, std::memory_order_acq_rel) == state) return;
    if (OnStateChange) OnStateChange(*this);
}

// ---------------------------------------------------------------- TUnCheckedLinks

TUnCheckedLink& TUnCheckedLinks::Add(const TOvelLink& link, TCheckState state) {
    auto entry = std::make_unique<TUnCheckedLink>(link, state);
    // The entry lives on the heap, so this reference stays valid after the move and when the
    // vector grows.
    TUnCheckedLink& added = *entry;
    added.Owner_ = this;
    {
        std::unique_lock write(Lock_);
        Links_.push_back(std::move(entry));
    }
    RaiseDropping(OnUnCheckedAdd, added);
    return added;
}

void TUnCheckedLinks::AddLinks(const TOvelBaseLinks& links) {
    // The source list stays locked for reading over the whole copy, so count and positions keep
    // matching. EndRead must be called on both ways out. Entries added before a failure remain.
    links.BeginRead();
    try {
        const int count = links.Count();
        for (int i = 0; i < count; ++i) Add(*links.Get(i), csPending);
    } catch (...) {
        links.EndRead();
        throw;
    }
    links.EndRead();
}

void TUnCheckedLinks::Delete(int position) {
    std::unique_ptr<TUnCheckedLink> entry = Detach(Lock_, Links_, position);
    // The entry has already left the list, so IndexOf gives -1 for it here. It is destroyed when
    // Delete returns.
    RaiseDropping(OnUnCheckedDelete, *entry);
}

void TUnCheckedLinks::Clear() {
    while (Count() > 0) Delete(0);
}

int TUnCheckedLinks::Count() const {
    std::shared_lock read(Lock_);
    return static_cast<int>(Links_.size());
}

TUnCheckedLink* TUnCheckedLinks::Get(int position) const {
    std::shared_lock read(Lock_);
    CheckPosition(position, Links_.size());
    return Links_[static_cast<size_t>(position)].get();
}

int TUnCheckedLinks::IndexOf(const TUnCheckedLink* link) const {
    std::shared_lock read(Lock_);
    for (size_t i = 0; i < Links_.size(); ++i) {
        if (Links_[i].get() == link) return static_cast<int>(i);
    }
    return -1;
}

// Does not change the state: the same entry comes back until its state is set or it is deleted.
TUnCheckedLink* TUnCheckedLinks::FirstPending() const {
    std::shared_lock read(Lock_);
    for (const auto& entry : Links_) {
        if (entry->State() == csPending) return entry.get();
    }
    return nullptr;
}

// ---------------------------------------------------------------- TCheckedLink

TCheckedLink::TCheckedLink(const TOvelLink& link) : Link_(std::make_unique<TOvelLink>(link)) {}

void TCheckedLink::SetLink(const TOvelLink& link) {
    Link_ = std::make_unique<TOvelLink>(link);
    if (OnLinkChange) OnLinkChange(*this);
}

void TCheckedLink::SetAction(TCheckAction action) {
    // Unlike SetState, raises the event even when the action stays the same.
    Action_ = action;
    if (OnActionChange) OnActionChange(*this);
}

// ---------------------------------------------------------------- TCheckedLinks

TCheckedLink& TCheckedLinks::Add(const TOvelLink& link) {
    auto entry = std::make_unique<TCheckedLink>(link);
    TCheckedLink& added = *entry;
    added.Owner_ = this;
    {
        std::unique_lock write(Lock_);
        Links_.push_back(std::move(entry));
    }
    RaiseDropping(OnCheckedAdd, added);
    return added;
}

TCheckedLink* TCheckedLinks::Get(int position) const {
    std::shared_lock read(Lock_);
    CheckPosition(position, Links_.size());
    return Links_[static_cast<size_t>(position)].get();
}

int TCheckedLinks::Count() const {
    std::shared_lock read(Lock_);
    return static_cast<int>(Links_.size());
}

void TCheckedLinks::Delete(int position) {
    std::unique_ptr<TCheckedLink> entry = Detach(Lock_, Links_, position);
    RaiseDropping(OnCheckedDelete, *entry);
}

void TCheckedLinks::Clear() {
    while (Count() > 0) Delete(0);
}

}  // namespace tessarine
