// The two lists of a project update: the links waiting for or undergoing
// their check against the server (TUnCheckedLinks) and the results that ask
// for a change of the project (TCheckedLinks).
//
// Ownership: each list owns its entries; an entry owns a copy of the link it
// stands for, so that the project's lists may change while a check runs
// without leaving an entry pointing at a freed link. `Row` belongs to the
// user interface (the dialog's row) and is neither freed nor interpreted.
//
// Threads: every list operation takes the list's many-readers/one-writer
// lock (reads shared, changes exclusive). The list's events run without the
// lock held: after an entry was added, and after an entry left the list but
// before it is freed; exceptions from them are dropped. An entry's
// link is replaced only on the main thread while no check runs on it; its
// state may be set by the check thread that owns it (SetState is
// thread-safe; the state notification runs on the thread that set it).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "engine/link.h"
#include "engine/links.h"

namespace tessarine {

// The state of a link's check.
enum TCheckState : uint8_t {
    csPending = 0,
    csChecking = 1,
    csUnchanged = 2,
    csError = 3,
    csNotFound = 4,
    csChanged = 5,
};

// What a result asks of the project.
enum TCheckAction : uint8_t {
    caModified = 0,       // download it again
    caMovedOrDeleted = 1,  // remove it from the project
    caCheckError = 2,      // leave it alone
};

// The caption text of an action: "modified", "moved or deleted", "error checking file".
const char* CheckActionText(TCheckAction action);

class TUnCheckedLinks;

class TUnCheckedLink {
public:
    using TNotify = std::function<void(TUnCheckedLink& sender)>;

    TUnCheckedLink(const TOvelLink& link, TCheckState state);
    TUnCheckedLink(const TUnCheckedLink&) = delete;
    TUnCheckedLink& operator=(const TUnCheckedLink&) = delete;

    const TOvelLink& Link() const { return *Link_; }
    // Replaces the link with a copy of `link`; raises OnLinkChange.
    void SetLink(const TOvelLink& link);
    TCheckState State() const { return State_.load(std::memory_order_acquire); }
    // Raises OnStateChange when the state differs.
    void SetState(TCheckState state);

    TUnCheckedLinks* Owner() const { return Owner_; }
    void* Row() const { return Row_; }
    void SetRow(void* row) { Row_ = row; }

    TNotify OnLinkChange;
    TNotify OnStateChange;

private:
    friend class TUnCheckedLinks;

    std::unique_ptr<TOvelLink> Link_;
    std::atomic<TCheckState> State_;
    TUnCheckedLinks* Owner_ = nullptr;
    void* Row_ = nullptr;
};

class TUnCheckedLinks {
public:
    using TEvent = std::function<void(TUnCheckedLink& link)>;

    TUnCheckedLinks() = default;
    TUnCheckedLinks(const TUnCheckedLinks&) = delete;
    TUnCheckedLinks& operator=(const TUnCheckedLinks&) = delete;

    // Adds an entry for a copy of `link`; raises OnUnCheckedAdd.
    TUnCheckedLink& Add(const TOvelLink& link, TCheckState state);
    // One pending entry per link of `links`, in their order.
    void AddLinks(const TOvelBaseLinks& links);
    // Raises OnUnCheckedDelete, then frees the entry. Throws
    // std::out_of_range for a position outside the list.
    void Delete(int position);
    // Deletes every entry, first to last.
    void Clear();
    int Count() const;
    TUnCheckedLink* Get(int position) const;
    // Position of the entry; -1 when it is not in the list.
    int IndexOf(const TUnCheckedLink* link) const;
    // The first entry in list order whose state is csPending; null when none.
    TUnCheckedLink* FirstPending() const;

    TEvent OnUnCheckedAdd;
    TEvent OnUnCheckedDelete;

private:
    mutable std::shared_mutex Lock_;
    std::vector<std::unique_ptr<TUnCheckedLink>> Links_;
};

class TCheckedLinks;

class TCheckedLink {
public:
    using TNotify = std::function<void(TCheckedLink& sender)>;

    explicit TCheckedLink(const TOvelLink& link);
    TCheckedLink(const TCheckedLink&) = delete;
    TCheckedLink& operator=(const TCheckedLink&) = delete;

    const TOvelLink& Link() const { return *Link_; }
    // Replaces the link with a copy of `link`; raises OnLinkChange.
    void SetLink(const TOvelLink& link);
    TCheckAction Action() const { return Action_; }
    // Raises OnActionChange.
    void SetAction(TCheckAction action);

    TCheckedLinks* Owner() const { return Owner_; }
    void* Row() const { return Row_; }
    void SetRow(void* row) { Row_ = row; }

    TNotify OnLinkChange;
    TNotify OnActionChange;

private:
    friend class TCheckedLinks;

    std::unique_ptr<TOvelLink> Link_;
    TCheckAction Action_ = caModified;
    TCheckedLinks* Owner_ = nullptr;
    void* Row_ = nullptr;
};

class TCheckedLinks {
public:
    using TEvent = std::function<void(TCheckedLink& link)>;

    TCheckedLinks() = default;
    TCheckedLinks(const TCheckedLinks&) = delete;
    TCheckedLinks& operator=(const TCheckedLinks&) = delete;

    // Adds a result for a copy of `link` (action caModified until set);
    // raises OnCheckedAdd.
    TCheckedLink& Add(const TOvelLink& link);
    TCheckedLink* Get(int position) const;
    int Count() const;
    // Raises OnCheckedDelete, then frees the result. Throws
    // std::out_of_range for a position outside the list.
    void Delete(int position);
    void Clear();

    TEvent OnCheckedAdd;
    TEvent OnCheckedDelete;

private:
    mutable std::shared_mutex Lock_;
    std::vector<std::unique_ptr<TCheckedLink>> Links_;
};

}  // namespace tessarine
