// TOvelLink: one URL the program knows of, whatever its state (queued,
// fetching, downloaded, failed, ignored, a mail address), with the page it
// was found on and what the crawl learnt about it.
//
// Ownership: a link belongs to at most one list (TOvelBaseLinks), which owns
// it through a std::unique_ptr; outside a list the holder of the unique_ptr
// owns it. `UserData` is the user interface's (a tree node) and is neither
// freed nor interpreted here.
//
// Threads: a link in a list is read by threads that hold the list's read
// lock (the list operations take it themselves) and changed only under its
// write lock: every setter takes the owner's write lock itself, so a setter
// may be called from any thread that does not hold the list for reading. The
// derived values (URL, LocalLink, ServerPath) are computed on first request
// and cached; concurrent readers may ask for them at the same time. A link
// outside any list is used by one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/interfaced.h"
#include "foundation/link_kinds.h"

namespace tessarine {

class IOvelBaseLinks;
class TOvelBaseLinks;

// The link's fields for plug-ins: one getter and one setter per field. The
// derived values have getters only; they throw std::runtime_error("Invalid
// link or link deleted") when they cannot be computed.
class IOvelLink : public IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{C0751B90-D274-5703-89DF-AD15169CAD98}");

    virtual const std::string& AuxText1() const = 0;
    virtual void SetAuxText1(std::string value) = 0;
    virtual const std::string& ContentType() const = 0;
    virtual void SetContentType(std::string value) = 0;
    virtual const std::string& Page() const = 0;
    virtual void SetPage(std::string value) = 0;
    virtual const std::string& ErrorText() const = 0;
    virtual void SetErrorText(std::string value) = 0;
    virtual double LastModified() const = 0;
    virtual void SetLastModified(double value) = 0;
    virtual int32_t Level() const = 0;
    virtual void SetLevel(int32_t value) = 0;
    virtual TOvelLinkKind LinkKind() const = 0;
    virtual void SetLinkKind(TOvelLinkKind value) = 0;
    virtual const std::string& URL() const = 0;
    virtual const std::string& LocalLink() const = 0;
    virtual const std::string& ServerPath() const = 0;
    virtual const std::string& RawLink() const = 0;
    virtual void SetRawLink(std::string_view value) = 0;
    virtual uint8_t AuxByte() const = 0;
    virtual void SetAuxByte(uint8_t value) = 0;
    virtual const std::string& AuxText2() const = 0;
    virtual void SetAuxText2(std::string value) = 0;
    virtual const std::string& Reason() const = 0;
    virtual void SetReason(std::string value) = 0;
    virtual int32_t Size() const = 0;
    virtual void SetSize(int32_t value) = 0;
    virtual TOvelPublishedTagsKind TagKind() const = 0;
    virtual void SetTagKind(TOvelPublishedTagsKind value) = 0;
    virtual IOvelBaseLinks* Owner() const = 0;
    virtual void* UserData() const = 0;
    virtual void SetUserData(void* value) = 0;

protected:
    ~IOvelLink() = default;
};

class TOvelLink final : public TObjectInterfaced, public IOvelLink {
public:
    explicit TOvelLink(std::string page = {});
    // Links found on one page share its address (null: none).
    explicit TOvelLink(std::shared_ptr<const std::string> page);
    // A copy has the source's fields except the caches and the list it is
    // in; the source's list is read-locked while the fields are taken.
    TOvelLink(const TOvelLink& source);
    TOvelLink& operator=(const TOvelLink&) = delete;
    ~TOvelLink() override;

    void* QueryInterface(const TGUID& iid) override;

    const std::string& AuxText1() const override;
    void SetAuxText1(std::string value) override;
    const std::string& ContentType() const override { return ContentType_; }
    void SetContentType(std::string value) override;
    const std::string& Page() const override;
    // Also reclassifies the raw link, whose class depends on the page's server.
    void SetPage(std::string value) override;
    const std::string& ErrorText() const override;
    void SetErrorText(std::string value) override;
    double LastModified() const override { return LastModified_; }
    void SetLastModified(double value) override;
    int32_t Level() const override { return Level_; }
    void SetLevel(int32_t value) override;
    TOvelLinkKind LinkKind() const override { return LinkKind_; }
    void SetLinkKind(TOvelLinkKind value) override;

    // The absolute URL the raw link names on its page (the link's identity in
    // lists and in the project); empty for scripts and empty links.
    const std::string& URL() const override;
    // The link as a path relative to its page.
    const std::string& LocalLink() const override;
    // The path part of the link, from the first "/" after the server.
    const std::string& ServerPath() const override;

    const std::string& RawLink() const override { return RawLink_; }
    // Stores the link text after its clean-up: one leading "./", then one
    // pair of surrounding double quotes, then of single quotes, go.
    void SetRawLink(std::string_view value) override;
    uint8_t AuxByte() const override { return AuxByte_; }
    void SetAuxByte(uint8_t value) override;
    const std::string& AuxText2() const override;
    void SetAuxText2(std::string value) override;
    const std::string& Reason() const override;
    void SetReason(std::string value) override;
    int32_t Size() const override { return Size_; }
    void SetSize(int32_t value) override;
    TOvelPublishedTagsKind TagKind() const override { return TagKind_; }
    void SetTagKind(TOvelPublishedTagsKind value) override;
    IOvelBaseLinks* Owner() const override;
    TOvelBaseLinks* OwnerList() const { return Owner_; }
    void* UserData() const override { return UserData_; }
    void SetUserData(void* value) override;

private:
    friend class TOvelBaseLinks;
    friend class TLinksIndex;

    // The rarely set texts live apart, so that the many links that never
    // carry them do not pay for four empty strings.
    struct TSpareTexts {
        std::string AuxText1, AuxText2, ErrorText, Reason;
    };
    struct TDerivedTexts {
        std::string LocalLink, ServerPath;
    };
    enum TCacheBit : uint8_t { cbURL = 1, cbLocalLink = 2, cbServerPath = 4 };

    // Runs `change` under the owner's write lock.
    template <class Change>
    void Locked(Change change);
    // Runs `change`, which alters what URL() answers, with the link taken out
    // of its list's index and put back afterwards, and the caches cleared.
    template <class Change>
    void ChangeIdentity(Change change);
    void SetSpare(std::string TSpareTexts::*field, std::string value);
    const std::string& Spare(std::string TSpareTexts::*field) const;
    void ClearCaches();
    void Reclassify();
    template <class Compute>
    const std::string& Cached(TCacheBit bit, Compute compute) const;
    std::string& CacheSlot(TCacheBit bit) const;
    std::string ComputeURL() const;

    // Shared with the other links of the page and with the copies of the
    // link: a site's links are many more than its pages. Null when empty.
    std::shared_ptr<const std::string> Page_;
    std::string RawLink_;
    std::string ContentType_;
    mutable std::string URL_;
    std::unique_ptr<TSpareTexts> Spare_;
    mutable std::unique_ptr<TDerivedTexts> Derived_;
    double LastModified_ = 0;
    TOvelBaseLinks* Owner_ = nullptr;
    void* UserData_ = nullptr;
    int32_t Level_ = 0;
    int32_t Size_ = 0;
    // The link's place in the two hash chains of its list's index (one per
    // lookup mode), kept by TLinksIndex.
    struct TIndexHooks {
        TOvelLink* Next[2]{};
        TOvelLink* Prev[2]{};
        uint32_t Hash[2]{};
    };
    TIndexHooks IndexHooks_;
    uint32_t Position_ = 0;  // position in the owner's list, kept by the owner
    TOvelLinkKind LinkKind_ = lkRelative;
    TOvelPublishedTagsKind TagKind_ = eptAnchor;
    uint8_t AuxByte_ = 0;
    mutable std::atomic<uint8_t> CacheReady_{0};  // TCacheBit set per filled cache
};

// The clean-up applied to every raw link before it is stored.
std::string CleanRawLink(std::string_view raw);

}  // namespace tessarine
