#include "engine/link.h"

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "engine/links.h"
#include "foundation/ascii_text.h"
#include "foundation/url_functions.h"

namespace tessarine {
namespace {

const std::string& EmptyText() {
    static const std::string empty;
    return empty;
}

// Readers of one list may ask for a link's derived values at the same time;
// the first computes and the others wait. A small set of mutexes shared by
// all links keeps that from costing a mutex per link.
std::mutex& CacheMutexFor(const void* link) {
    static std::array<std::mutex, 64> mutexes;
    return mutexes[std::hash<const void*>{}(link) % mutexes.size()];
}

std::string_view StripPair(std::string_view text, char quote) {
    if (!text.empty() && text.front() == quote) text.remove_prefix(1);
    if (!text.empty() && text.back() == quote) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string CleanRawLink(std::string_view raw) {
    if (raw.substr(0, 2) == "./") raw.remove_prefix(2);
    // A control byte cannot go into a request as it is: encoded here, the
    // URL the link stores is the one that is requested.
    return EncodeControlBytes(StripPair(StripPair(raw, '"'), '\''));
}

namespace {

std::shared_ptr<const std::string> SharedText(std::string text) {
    if (text.empty()) return nullptr;
    return std::make_shared<const std::string>(std::move(text));
}

}  // namespace

TOvelLink::TOvelLink(std::string page) : Page_(SharedText(std::move(page))) {}

TOvelLink::TOvelLink(std::shared_ptr<const std::string> page) : Page_(std::move(page)) {
    if (Page_ && Page_->empty()) Page_ = nullptr;
}

const std::string& TOvelLink::Page() const {
    static const std::string kNone;
    return Page_ ? *Page_ : kNone;
}

TOvelLink::TOvelLink(const TOvelLink& source) : TObjectInterfaced(), IOvelLink() {
    std::optional<TReadGuard> guard;
    if (source.Owner_ != nullptr) guard.emplace(source.Owner_->Lock());
    Page_ = source.Page_;
    // The stored text is already clean; cleaning it again could strip a
    // second "./" or quote pair and so change the copy's URL.
    RawLink_ = source.RawLink_;
    ContentType_ = source.ContentType_;
    if (source.Spare_) Spare_ = std::make_unique<TSpareTexts>(*source.Spare_);
    LastModified_ = source.LastModified_;
    UserData_ = source.UserData_;
    Level_ = source.Level_;
    Size_ = source.Size_;
    LinkKind_ = source.LinkKind_;
    TagKind_ = source.TagKind_;
    AuxByte_ = source.AuxByte_;
    Reclassify();
    // The URL is a function of page, raw link and class alone: with the same
    // class the source's is the copy's, and links are copied from list to
    // list all the way from the page they were found on to the downloaded ones.
    if (LinkKind_ == source.LinkKind_ && (source.CacheReady_.load(std::memory_order_acquire) & cbURL)) {
        URL_ = source.URL_;
        CacheReady_.store(cbURL, std::memory_order_relaxed);
    }
}

TOvelLink::~TOvelLink() = default;

void* TOvelLink::QueryInterface(const TGUID& iid) {
    if (iid == IOvelLink::IID) return static_cast<IOvelLink*>(this);
    return TObjectInterfaced::QueryInterface(iid);
}

template <class Change>
void TOvelLink::Locked(Change change) {
    if (Owner_ == nullptr) return change();
    TWriteGuard guard(Owner_->Lock());
    change();
}

template <class Change>
void TOvelLink::ChangeIdentity(Change change) {
    if (Owner_ == nullptr) {
        change();
        ClearCaches();
        return;
    }
    TOvelBaseLinks& owner = *Owner_;
    TWriteGuard guard(owner.Lock());
    owner.BeforeIdentityChange(*this);
    change();
    ClearCaches();
    owner.AfterIdentityChange(*this);
}

void TOvelLink::ClearCaches() {
    CacheReady_.store(0, std::memory_order_relaxed);
    URL_.clear();
    Derived_.reset();
}

// The class follows the raw link and the page it is on; with either missing
// the previous class stays.
void TOvelLink::Reclassify() {
    if (Page_ && !RawLink_.empty()) LinkKind_ = ClassifyLink(RawLink_, *Page_);
}

void TOvelLink::SetSpare(std::string TSpareTexts::*field, std::string value) {
    Locked([&] {
        if (!Spare_) {
            if (value.empty()) return;
            Spare_ = std::make_unique<TSpareTexts>();
        }
        (*Spare_).*field = std::move(value);
    });
}

const std::string& TOvelLink::Spare(std::string TSpareTexts::*field) const {
    return Spare_ ? (*Spare_).*field : EmptyText();
}

const std::string& TOvelLink::AuxText1() const { return Spare(&TSpareTexts::AuxText1); }
void TOvelLink::SetAuxText1(std::string value) { SetSpare(&TSpareTexts::AuxText1, std::move(value)); }
const std::string& TOvelLink::AuxText2() const { return Spare(&TSpareTexts::AuxText2); }
void TOvelLink::SetAuxText2(std::string value) { SetSpare(&TSpareTexts::AuxText2, std::move(value)); }
const std::string& TOvelLink::ErrorText() const { return Spare(&TSpareTexts::ErrorText); }
void TOvelLink::SetErrorText(std::string value) { SetSpare(&TSpareTexts::ErrorText, std::move(value)); }
const std::string& TOvelLink::Reason() const { return Spare(&TSpareTexts::Reason); }
void TOvelLink::SetReason(std::string value) { SetSpare(&TSpareTexts::Reason, std::move(value)); }

void TOvelLink::SetContentType(std::string value) {
    Locked([&] { ContentType_ = std::move(value); });
}

void TOvelLink::SetPage(std::string value) {
    ChangeIdentity([&] {
        Page_ = SharedText(std::move(value));
        Reclassify();
    });
}

void TOvelLink::SetRawLink(std::string_view value) {
    std::string clean = CleanRawLink(value);
    ChangeIdentity([&] {
        RawLink_ = std::move(clean);
        Reclassify();
        // An absolute link found on a page is its own URL: its dot segments
        // go before any rule or request sees it.
        if (Page_ && (LinkKind_ == lkAbsolute || LinkKind_ == lkFTP)) RawLink_ = RemoveDotSegments(RawLink_);
    });
}

void TOvelLink::SetLinkKind(TOvelLinkKind value) {
    ChangeIdentity([&] { LinkKind_ = value; });
}

void TOvelLink::SetLastModified(double value) {
    Locked([&] { LastModified_ = value; });
}
void TOvelLink::SetLevel(int32_t value) {
    Locked([&] { Level_ = value; });
}
void TOvelLink::SetAuxByte(uint8_t value) {
    Locked([&] { AuxByte_ = value; });
}
void TOvelLink::SetSize(int32_t value) {
    Locked([&] { Size_ = value; });
}
void TOvelLink::SetTagKind(TOvelPublishedTagsKind value) {
    Locked([&] { TagKind_ = value; });
}
void TOvelLink::SetUserData(void* value) {
    Locked([&] { UserData_ = value; });
}

IOvelBaseLinks* TOvelLink::Owner() const { return Owner_; }

// Where the value of `bit` is kept. Called under the cache mutex, or once
// the value is there: only then may it create that place.
std::string& TOvelLink::CacheSlot(TCacheBit bit) const {
    if (bit == cbURL) return URL_;
    if (!Derived_) Derived_ = std::make_unique<TDerivedTexts>();
    return bit == cbLocalLink ? Derived_->LocalLink : Derived_->ServerPath;
}

template <class Compute>
const std::string& TOvelLink::Cached(TCacheBit bit, Compute compute) const {
    if (CacheReady_.load(std::memory_order_acquire) & bit) return CacheSlot(bit);
    std::lock_guard lock(CacheMutexFor(this));
    std::string& slot = CacheSlot(bit);
    if (!(CacheReady_.load(std::memory_order_relaxed) & bit)) {
        try {
            slot = compute();
        } catch (...) {
            slot.clear();
            throw std::runtime_error("Invalid link or link deleted");
        }
        CacheReady_.fetch_or(bit, std::memory_order_release);
    }
    return slot;
}

std::string TOvelLink::ComputeURL() const {
    switch (LinkKind_) {
        case lkRelative:
            if (RawLink_.empty()) return {};
            return NormalizeURL(ResolveLink(StripQueryAndFragment(Page()), RawLink_, ServerOf(Page())));
        case lkRootRelative:
            if (RawLink_.empty()) return {};
            return NormalizeURL(ResolveLink(Page(), RawLink_, ServerOf(Page())));
        case lkMail: {
            std::string_view address = RawLink_;
            if (SameTextNoCase(address.substr(0, 7), "MAILTO:")) address.remove_prefix(7);
            return std::string(address.substr(0, address.find('?')));
        }
        default:
            return {};
    }
}

const std::string& TOvelLink::URL() const {
    switch (LinkKind_) {
        // These are their own text: nothing to compute or keep twice.
        case lkAbsolute:
        case lkFTP:
            return RawLink_;
        case lkAnchor:
            return Page();
        case lkRelative:
        case lkRootRelative:
        case lkMail:
            return Cached(cbURL, [this] { return ComputeURL(); });
        default:
            return EmptyText();
    }
}

const std::string& TOvelLink::LocalLink() const {
    switch (LinkKind_) {
        case lkRelative:
            return RawLink_;
        case lkRootRelative:
        case lkAbsolute:
            return Cached(cbLocalLink, [this] {
                return RelativeLinkBetween(StripQueryAndFragment(Page()), RawLink_, "index.htm");
            });
        default:
            return EmptyText();
    }
}

const std::string& TOvelLink::ServerPath() const {
    switch (LinkKind_) {
        case lkRootRelative:
            return RawLink_;
        case lkRelative:
        case lkAbsolute:
        case lkAnchor:
            return Cached(cbServerPath, [this] {
                const size_t slashes = RawLink_.find("//");
                if (slashes == std::string::npos) return std::string();
                const size_t path = RawLink_.find('/', slashes + 2);
                return path == std::string::npos ? std::string() : RawLink_.substr(path);
            });
        default:
            return EmptyText();
    }
}

}  // namespace tessarine
