// The link lists: TOvelBaseLinks, an owning list of links in insertion order
// with an optional index by URL, and TOvelLevelLinks, the list a page
// analysis fills, whose links all carry one crawl level.
//
// Ownership: a list owns its links (std::unique_ptr). Deleting a link frees
// it, unless OnLinkRemoved is set: the handler then receives the link's
// unique_ptr and owns it. Moving a link to another list means copying it.
// Destroying a list frees its links without raising OnLinkRemoved.
//
// Threads: every operation takes the list's many-readers/one-writer lock
// (reads shared, changes exclusive). The lock is re-entrant: a thread that
// writes may read and write again, and a reader may read again (so a caller
// that iterates under BeginRead may call Count and Get). A reader must not
// start writing the same list (TReadWriteLock throws). OnLinkAdded runs after
// the write lock is released, so its handler may use the list; OnLinkRemoved
// runs under the write lock, and its handler may use the list from the same
// thread. Set the events before the list is shared between threads.
// Positions are 0-based places in insertion order; they shift when an
// earlier link is deleted.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/link.h"
#include "engine/links_index.h"
#include "engine/read_write_lock.h"
#include "foundation/interfaced.h"

namespace tessarine {

// What TextList collects.
enum TOvelTextListKind : int { tlkLocalLink = 0, tlkServerPath = 1, tlkURL = 2 };

class IOvelBaseLinks : public IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{96341171-0AE4-5A7E-AC13-E8681C0DA643}");

    virtual int Count() const = 0;
    virtual IOvelLink* Get(int position) const = 0;
    virtual IOvelLink* NewLink() = 0;
    virtual void Delete(int position) = 0;
    virtual void Clear() = 0;
    virtual int IndexOfURL(std::string_view url) const = 0;
    virtual int FindLink(int mode, std::string_view url) const = 0;
    virtual std::vector<std::string> TextList(TOvelTextListKind kind) const = 0;
    virtual void BeginRead() const = 0;
    virtual void EndRead() const = 0;
    virtual void BeginWrite() = 0;
    virtual void EndWrite() = 0;

protected:
    ~IOvelBaseLinks() = default;
};

class TOvelBaseLinks : public TObjectInterfaced, public IOvelBaseLinks {
public:
    using TLinkAddedEvent = std::function<void(TOvelBaseLinks& list, TOvelLink& link)>;
    using TLinkRemovedEvent = std::function<void(TOvelBaseLinks& list, std::unique_ptr<TOvelLink> link)>;

    // `indexed` keeps a TLinksIndex for the lookups; fixed for the list's life.
    explicit TOvelBaseLinks(bool indexed);
    ~TOvelBaseLinks() override;
    TOvelBaseLinks(const TOvelBaseLinks&) = delete;
    TOvelBaseLinks& operator=(const TOvelBaseLinks&) = delete;

    void* QueryInterface(const TGUID& iid) override;

    bool Indexed() const { return Indexed_; }

    // Appends `link`, indexes it, then raises OnLinkAdded (exceptions from the
    // handler are dropped). Returns the position it was appended at.
    int Add(std::unique_ptr<TOvelLink> link);
    // Adds an empty link and returns it.
    TOvelLink* NewLink() override;
    // Takes the link at `position` out of the list and hands it to
    // OnLinkRemoved (exceptions from the handler are dropped), or frees it.
    // Throws std::out_of_range for a position outside 0 .. Count()-1.
    void Delete(int position) override;
    // Deletes every link, first to last, as Delete does.
    void Clear() override;
    // Deletes the first `count` links (fewer when the list is shorter) as
    // Delete(0) repeated would, but moving the rest only once: a queue that
    // is worked off from its front stays linear in its length.
    void DeleteFirst(int count);

    int Count() const override;
    // Throws std::out_of_range for a position outside 0 .. Count()-1.
    TOvelLink* Get(int position) const override;

    // Position of a link whose URL is the same as `url` (SameURL: the server
    // without regard to case, path and query with it); -1.
    int IndexOfURL(std::string_view url) const override;
    // Position of a link whose URL equals `url` (mode 0) or equals it once
    // query and fragment are cut from both (mode 1), compared as SameURL does.
    // Links with an empty URL never match. -1 when none.
    int FindLink(int mode, std::string_view url) const override;

    // Appends a copy of every link of `other` (which may be this list).
    void AddCopies(const TOvelBaseLinks& other);
    // Clears the list, then adds one link per line: its Page is `page`, or
    // the line itself when `page` is empty, its Level `level`, its RawLink the
    // line. Without a page, empty lines and the bare "http://", "https://" and
    // "ftp://" are skipped.
    void LoadFromStrings(const std::vector<std::string>& lines, std::string_view page, int32_t level);
    // The distinct non-empty LocalLink, ServerPath or URL values in list order.
    std::vector<std::string> TextList(TOvelTextListKind kind) const override;

    void BeginRead() const override { Lock_.BeginRead(); }
    void EndRead() const override { Lock_.EndRead(); }
    void BeginWrite() override { Lock_.BeginWrite(); }
    void EndWrite() override { Lock_.EndWrite(); }
    TReadWriteLock& Lock() const { return Lock_; }

    TLinkAddedEvent OnLinkAdded;
    TLinkRemovedEvent OnLinkRemoved;

protected:
    // Appends under the write lock (held by the caller) and indexes; returns
    // the position.
    int AppendLocked(std::unique_ptr<TOvelLink> link);
    void RaiseLinkAdded(TOvelLink& link);

private:
    friend class TOvelLink;

    // Index upkeep around a change of a link's URL; caller holds the write lock.
    void BeforeIdentityChange(TOvelLink& link);
    void AfterIdentityChange(TOvelLink& link);
    // Takes the link at `position` out of list and index.
    std::unique_ptr<TOvelLink> DetachLocked(size_t position);
    void HandOver(std::unique_ptr<TOvelLink> link);
    template <class Matches>
    int ScanLocked(Matches matches) const;
    // The list position of a link of this list.
    int PositionOf(const TOvelLink& link) const { return static_cast<int>(link.Position_ - Base_); }
    // Stores the positions from `from` on again (after a change in the middle).
    void RenumberFrom(size_t from);

    const bool Indexed_;
    mutable TReadWriteLock Lock_;
    // A deque: a queue is worked off from its front, and taking a link from
    // the front of a vector moved all the others.
    std::deque<std::unique_ptr<TOvelLink>> Links_;
    // A link's stored position is its place in Links_ plus Base_: taking
    // links from the front (a queue worked off in order) raises Base_
    // instead of storing every remaining link's position again.
    uint32_t Base_ = 0;
    TLinksIndex Index_;
};

class IOvelLevelLinks : public IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{E01125CC-5801-5D53-92CC-BD3CDEC9FD8F}");

    virtual int32_t Level() const = 0;
    virtual void SetLevel(int32_t level) = 0;

protected:
    ~IOvelLevelLinks() = default;
};

class TOvelLevelLinks final : public TOvelBaseLinks, public IOvelLevelLinks {
public:
    explicit TOvelLevelLinks(bool indexed);

    void* QueryInterface(const TGUID& iid) override;

    int32_t Level() const override;
    // Sets the level of every link in the list and of links added later
    // through AddWithLevel.
    void SetLevel(int32_t level) override;
    // Add, with the link's Level set to the list's level first.
    int AddWithLevel(std::unique_ptr<TOvelLink> link);

private:
    int32_t Level_ = 0;  // guarded by the list's lock
};

}  // namespace tessarine
