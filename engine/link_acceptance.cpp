/*
 * Decides what becomes of the links a crawl finds: known ones are dropped, the rest are judged
 * against the project's rules and copied into the queue, the mail list or the ignored list.
 * FilterNewLinks drives this for the NewLinks list: IsNewLinkLocked looks for duplicates,
 * JudgeAndFile calls Judge, and EnqueueLocked files what passes. A rule that refuses a link writes
 * its reason into the link, so judging works on a copy that belongs to no list. Where both locks
 * are needed, MoveLock is taken before RulesLock_, and the functions that rely on the caller's
 * locks take neither.
 */
#include "engine/link_acceptance.h"

#include <algorithm>
#include <memory>

#include "foundation/ascii_text.h"
#include "foundation/url_functions.h"
#include "foundation/log_sink.h"

namespace tessarine {
namespace {

bool ContainsNoCase(std::string_view text, std::string_view part) {
    // An empty part occurs in any text, so a checked keyword with an empty value matches
    // everything, whether it includes or excludes.
    if (part.empty()) return true;
    if (part.size() > text.size()) return false;
    for (size_t i = 0; i + part.size() <= text.size(); ++i) {
        if (SameTextNoCase(text.substr(i, part.size()), part)) return true;
    }
    return false;
}

bool AnyCheckedOccurs(const TCheckStrings& keywords, std::string_view text) {
    for (int i = 0; i < keywords.Count(); ++i) {
        const TCheckString& keyword = keywords.Get(i);
        if (keyword.Checked() && ContainsNoCase(text, keyword.Value())) return true;
    }
    return false;
}

// The check mark is ignored here: an extension the user has unchecked still counts as listed, so
// AddUnknownExtension does not add it a second time.
bool HasExtension(const TCheckStrings& extensions, std::string_view extension) {
    for (int i = 0; i < extensions.Count(); ++i) {
        if (SameTextNoCase(extensions.Get(i).Value(), extension)) return true;
    }
    return false;
}

// The host of a link for the server keywords: ServerOf without the scheme.
std::string_view HostPart(std::string_view server) {
    const size_t slashes = server.find("//");
    return slashes == std::string_view::npos ? server : server.substr(slashes + 2);
}

}  // namespace

TLinkAcceptance::TLinkAcceptance(TProjectSettings& settings, TOvelDownloadLists& lists, TSharedMutex& rulesLock)
    : Settings_(settings), Lists_(lists), RulesLock_(rulesLock) {}

// The index is also the position in Judge's answers array, so the order matters to callers that
// take the first or the last matching category. Any index outside 0 to 3 gives the video filter.
const TOvelFileFilters& TLinkAcceptance::Category(int index) const {
    switch (index) {
        case 0: return Settings_.FilterArchiveFiles();
        case 1: return Settings_.FilterAudioFiles();
        case 2: return Settings_.FilterImagesFiles();
        case 3: return Settings_.FilterTextFiles();
        default: return Settings_.FilterVideoFiles();
    }
}

// The rules are only read here, so a shared lock is enough. Taking the two locks in the opposite
// order to Enqueue, EnqueueNew and FilterNewLinks could deadlock.
bool TLinkAcceptance::IsNewLink(const TOvelLink& link, bool includeWorking) const {
    TLockGuard move(Lists_.MoveLock);
    TSharedLockGuard rules(RulesLock_);
    return IsNewLinkLocked(link, includeWorking);
}

// The caller holds MoveLock and RulesLock_, which keeps the settings steady across the lookups.
// URL() may throw for a link whose address cannot be computed, and the exception passes through to
// the caller.
bool TLinkAcceptance::IsNewLinkLocked(const TOvelLink& link, bool includeWorking) const {
    const int mode = Settings_.TagsRecognition().RecognitionMode() == erBasic ? 1 : 0;
    const std::string& url = link.URL();
    auto known = [&](const TOvelBaseLinks& list) { return list.FindLink(mode, url) >= 0; };
    if (known(Lists_.Emails) || known(Lists_.Ready) || known(Lists_.Queue)) return false;
    // The ignored list counts only while it is being built; otherwise a link found there is
    // treated as new and judged again.
    if (Settings_.System().BuildIgnored() && known(Lists_.Ignored)) return false;
    if (known(Lists_.Failed) || known(Lists_.Reserved)) return false;
    if (includeWorking && known(Lists_.Working)) return false;
    return true;
}

// ------------------------------------------------------------------ rules

TOvelLinkValidation TLinkAcceptance::KeywordRule(const TOvelRules& rules, std::string_view text) {
    // A disabled rule set accepts everything. An enabled one needs a checked included keyword in
    // the text, and an excluded one overrides it: with "docs" included and "old" excluded,
    // "/docs/old/" is refused.
    if (!rules.Enabled()) return elvOk;
    if (!AnyCheckedOccurs(rules.IncludedKeywords(), text)) return elvNo;
    if (AnyCheckedOccurs(rules.ExcludedKeywords(), text)) return elvNo;
    return elvOk;
}

// Calls the rule once per start URL and stops at the first that accepts; elvMust is reported as
// elvOk. The arguments are passed on as lvalues, not forwarded, because the same ones serve every
// round. Each refusing round overwrites the reason, so a refused link shows the one from the last
// start URL. With no start URL the answer is elvNo.
template <class... Params, class... Args>
TOvelLinkValidation TLinkAcceptance::ForAnyStartURL(
    TOvelLinkValidation (TLinkAcceptance::*rule)(std::string_view, Params...) const, Args&&... args) const {
    for (const std::string& start : Settings_.General().BaseURL()) {
        const TOvelLinkValidation answer = (this->*rule)(start, args...);
        if (answer == elvOk || answer == elvMust) return elvOk;
    }
    return elvNo;
}

TOvelLinkValidation TLinkAcceptance::DirectoryRuleFor(std::string_view start, TOvelLink& link) const {
    const std::string& url = link.URL();
    switch (Settings_.DirectoryRules().DirectoryRules()) {
        case edrOnlyStartingDirectory: {
            // The starting directory is a place on the start URL's server: the
            // same path on another server is not below it, nor is the same
            // path in another case ("/Docs/" is not "/docs/" to most servers).
            const std::string startDirectory = DirectoryOf(start);
            const bool sameServer = ServerOf(url) == ServerOf(start);
            // An empty starting directory admits the whole server. Otherwise the link's directory
            // must begin with it: from "/docs/", "/docs/api/" passes and "/img/" does not.
            if (sameServer && (startDirectory.empty() || DirectoryOf(url).starts_with(startDirectory))) {
                return elvOk;
            }
            link.SetReason(std::string(kReasonDirectory));
            return elvNo;
        }
        case edrAll:
            return elvOk;
        // The keywords look only at the link's own directory, so this answer is the same for each
        // start URL.
        case edrKeywords:
        default:
            if (KeywordRule(Settings_.DirectoryRules(), DirectoryOf(url)) == elvOk) return elvOk;
            link.SetReason(std::string(kReasonDirectoryKeywords));
            return elvNo;
    }
}

TOvelLinkValidation TLinkAcceptance::DirectoryRule(TOvelLink& link) const {
    return ForAnyStartURL(&TLinkAcceptance::DirectoryRuleFor, link);
}

// The start URL is unused; the parameter is there so that ForAnyStartURL can call this like the
// other rules. Only the file name of the URL is matched against the keywords.
TOvelLinkValidation TLinkAcceptance::FileRuleFor(std::string_view, TOvelLink& link) const {
    if (Settings_.FileRules().FileRules() == efrAll) return elvOk;
    if (KeywordRule(Settings_.FileRules(), FileNameOf(link.URL())) == elvOk) return elvOk;
    link.SetReason(std::string(kReasonFileKeywords));
    return elvNo;
}

TOvelLinkValidation TLinkAcceptance::FileRule(TOvelLink& link) const {
    return ForAnyStartURL(&TLinkAcceptance::FileRuleFor, link);
}

TOvelLinkValidation TLinkAcceptance::ServerRuleFor(std::string_view start, TOvelLink& link) const {
    const TOvelServerRules& rules = Settings_.ServerRules();
    const std::string& url = link.URL();
    const TSchemeKind scheme = SchemeKind(url);
    // Three tests follow, protocol, domain and keywords, and each later one runs only while the
    // answer is still elvOk, so it can narrow the result but not widen it.
    TOvelLinkValidation answer = elvNo;
    switch (rules.ServerRules()) {
        case esrAll:
            answer = elvOk;
            break;
        case esrStartingProtocol:
            answer = scheme == SchemeKind(start) ? elvOk : elvNo;
            break;
        // The starting protocol passes whatever its own switch says; the switches add further
        // ones. From an http start, an https link needs HTTPS() on.
        case esrStartingProtocolAnd: {
            const bool enabled = (scheme == TSchemeKind::Http && rules.HTTP()) ||
                                 (scheme == TSchemeKind::Https && rules.HTTPS()) ||
                                 (scheme == TSchemeKind::Ftp && rules.FTP());
            answer = scheme == SchemeKind(start) || enabled ? elvOk : elvNo;
            break;
        }
    }
    const std::string server = ServerOf(url);
    // Without this option a foreign server is not refused at this step; with it, a server other
    // than the start's must be related to it.
    if (answer == elvOk && rules.FollowApropiateDomains()) {
        const std::string startServer = ServerOf(start);
        if (server != startServer) answer = RelatedDomains(startServer, server) ? elvOk : elvNo;
    }
    // A host refused by the server keywords gets the same reason: without it
    // the ignored link would show no reason, or a stale one.
    if (answer == elvOk && KeywordRule(rules, HostPart(server)) != elvOk) answer = elvNo;
    if (answer == elvNo) link.SetReason(std::string(kReasonServer));
    return answer;
}

TOvelLinkValidation TLinkAcceptance::ServerRule(TOvelLink& link) const {
    return ForAnyStartURL(&TLinkAcceptance::ServerRuleFor, link);
}

// Tells whether a category wants the link's extension. A URL without an extension is refused
// before the list is read, so even a "*" entry does not select it. Unchecked entries, "*"
// included, are skipped only when the usage is ffeSelected; otherwise each entry counts.
bool TLinkAcceptance::Selects(const TOvelFileFilters& filter, const TOvelLink& link) {
    if (!filter.Download()) return false;
    const std::string extension = ExtensionOf(link.URL());
    if (extension.empty()) return false;
    const TCheckStrings& extensions = filter.FileExtensions();
    const bool checkedOnly = filter.FileExtensionsUsage() == ffeSelected;
    for (int i = 0; i < extensions.Count(); ++i) {
        const TCheckString& entry = extensions.Get(i);
        if (checkedOnly && !entry.Checked()) continue;
        if (entry.Value() == "*" || SameTextNoCase(entry.Value(), extension)) return true;
    }
    return false;
}

TOvelLinkValidation TLinkAcceptance::LocationFor(std::string_view start, const TOvelFileFilters& filter,
                                                 TOvelLink& link) const {
    const std::string& url = link.URL();
    switch (filter.FileLocation()) {
        case fflStartingServer:
            if (ServerOf(url) == ServerOf(start)) return elvOk;
            link.SetReason(std::string(kReasonBaseServer));
            return elvNo;
        case fflStartingDirectory: {
            const std::string startDirectory = DirectoryOf(start);
            // A path, so with its case, as the directory rule compares it.
            if (ServerOf(url) == ServerOf(start) &&
                (startDirectory.empty() || DirectoryOf(url).find(startDirectory) != std::string::npos)) {
                return elvOk;
            }
            link.SetReason(std::string(kReasonDirectory));
            return elvNo;
        }
        case fflAySite:
        default:
            return ServerRule(link);
    }
}

// ServerRule already goes through the start URLs, so this case is answered directly instead of
// running that loop once more for each start URL.
TOvelLinkValidation TLinkAcceptance::CategoryLocation(const TOvelFileFilters& filter, TOvelLink& link) const {
    if (filter.FileLocation() == fflAySite) return ServerRule(link);
    return ForAnyStartURL(&TLinkAcceptance::LocationFor, filter, link);
}

TOvelLinkValidation TLinkAcceptance::SizeOk(const TOvelFileFilters& filter, TOvelLink& link) {
    return SizeOk(filter, link.Size(), link);
}

TOvelLinkValidation TLinkAcceptance::SizeOk(const TOvelFileFilters& filter, int64_t size, TOvelLink& link) {
    if (filter.FileSizeUsage() != ffsSelected) return elvOk;
    const TOvelFileSize& low = filter.FileMinSize();
    const TOvelFileSize& high = filter.FileMaxSize();
    // The limits are in units of 1024 bytes and inclusive: a minimum of 10 accepts exactly 10240
    // bytes. The cast comes before the multiplication because a limit of 3000000 gives 3072000000,
    // more than 32 signed bits hold.
    const bool aboveMin = !low.Enabled() || size >= static_cast<int64_t>(low.Size()) * 1024;
    const bool belowMax = !high.Enabled() || size <= static_cast<int64_t>(high.Size()) * 1024;
    if (aboveMin && belowMax) return elvOk;
    link.SetReason(std::string(kReasonSize));
    return elvNo;
}

bool TLinkAcceptance::TagAndLevel(const TOvelLinkValidation (&answers)[kCategoryCount], TOvelLink& link) const {
    bool anyOk = false;
    for (TOvelLinkValidation answer : answers) anyOk = anyOk || answer == elvOk;
    bool passes = false;
    // When no category said elvOk, the tag is not looked at and the reason already written by the
    // category rules stays.
    if (anyOk) {
        const TOvelPublishedTagsKind tag = link.TagKind();
        // The range test comes first so that a tag above 31 is refused without being looked up in
        // the set.
        passes = static_cast<int>(tag) <= 31 && Settings_.TagsRecognition().TagsSensibility().Contains(tag);
        if (!passes) link.SetReason(std::string(kReasonTag));
    }
    // Checked even for a link already refused, so the level reason replaces an earlier one. A link
    // exactly at the limit passes: with a limit of 3, level 3 goes on and level 4 does not.
    if (link.Level() > Settings_.General().LevelLimit()) {
        link.SetReason(std::string(kReasonLevel));
        passes = false;
    }
    return passes;
}

// Writes to the settings, so the caller must hold RulesLock_ exclusively; a shared lock would let
// readers walk the list while it grows.
void TLinkAcceptance::AddUnknownExtension(const TOvelLink& link) {
    const std::string extension = ExtensionOf(link.URL());
    // An extension holding the check list's separator byte would split into
    // two entries when the settings are read back.
    if (extension.empty() || extension.find('\xA4') != std::string::npos) return;
    for (int i = 0; i < kCategoryCount; ++i) {
        if (HasExtension(Category(i).FileExtensions(), extension)) return;
    }
    Settings_.FilterTextFiles().FileExtensions().Add(extension);
}

bool TLinkAcceptance::Judge(TOvelLink& link) {
    // The first entry starts as elvOk for URLs without a file name, such as a directory address:
    // they skip the loop below and still reach the tag and level tests. With a file name, the loop
    // overwrites each entry.
    TOvelLinkValidation answers[kCategoryCount] = {elvOk, elvNotThisType, elvNotThisType, elvNotThisType,
                                                   elvNotThisType};
    int chosen = -1;
    if (!FileNameOf(link.URL()).empty()) {
        // Runs before the categories are asked, so a text filter that downloads and does not
        // restrict itself to checked entries selects the new extension at once.
        AddUnknownExtension(link);
        bool anyAnswer = false;
        for (int i = 0; i < kCategoryCount; ++i) {
            const TOvelFileFilters& category = Category(i);
            answers[i] = Selects(category, link) ? CategoryLocation(category, link) : elvNotThisType;
            // When several categories accept, the last one stays chosen, and its location setting
            // decides between the server rule and the directory rule below.
            if (answers[i] == elvOk) chosen = i;
            anyAnswer = anyAnswer || answers[i] != elvNotThisType;
        }
        if (!anyAnswer) link.SetReason(std::string(kReasonFileType));
    }
    if (!TagAndLevel(answers, link)) return false;
    if (chosen >= 0 && Category(chosen).FileLocation() == fflAySite) {
        return ServerRule(link) == elvOk && FileRule(link) == elvOk;
    }
    return link.LinkKind() != lkEmpty && DirectoryRule(link) == elvOk && FileRule(link) == elvOk;
}

// ------------------------------------------------------------- filing

void TLinkAcceptance::AddTo(TOvelBaseLinks& list, const TOvelLink& link) {
    // The list receives its own copy, so the caller keeps the link it passed, and a reason set on
    // that link beforehand travels with the copy.
    try {
        list.Add(std::make_unique<TOvelLink>(link));
    } catch (...) {
        LogCaught("engine: a list refused a link");
        // A list that refuses a link loses only that link.
    }
}

// The caller holds MoveLock and RulesLock_. A URL already ready, working, failed or queued is
// dropped silently.
void TLinkAcceptance::EnqueueLocked(const TOvelLink& link) {
    const std::string& url = link.URL();
    if (Lists_.Ready.IndexOfURL(url) >= 0 || Lists_.Working.IndexOfURL(url) >= 0 ||
        Lists_.Failed.IndexOfURL(url) >= 0 || Lists_.Queue.IndexOfURL(url) >= 0) {
        return;
    }
    // Enqueue and EnqueueNew come here without going through Judge, so the file type is tested
    // again. A URL without a file name goes straight to the queue.
    if (!FileNameOf(url).empty()) {
        bool selected = false;
        for (int i = 0; i < kCategoryCount && !selected; ++i) selected = Selects(Category(i), link);
        if (!selected) {
            // The link is const, so the reason goes on a copy; that copy is in no list, so setting
            // it takes no list lock.
            auto ignored = std::make_unique<TOvelLink>(link);
            ignored->SetReason(std::string(kReasonFileType));
            if (Settings_.System().BuildIgnored()) AddTo(Lists_.Ignored, *ignored);
            return;
        }
    }
    AddTo(Lists_.Queue, link);
}

void TLinkAcceptance::Enqueue(const TOvelLink& link) {
    TLockGuard move(Lists_.MoveLock);
    TSharedLockGuard rules(RulesLock_);
    EnqueueLocked(link);
}

// Checking and filing happen under one hold of MoveLock, so two callers offering the same URL
// cannot both find it new. True means the link was new, not that it was queued: EnqueueLocked may
// still file it as ignored.
bool TLinkAcceptance::EnqueueNew(const TOvelLink& link) {
    TLockGuard move(Lists_.MoveLock);
    TSharedLockGuard rules(RulesLock_);
    if (!IsNewLinkLocked(link, true)) return false;
    EnqueueLocked(link);
    return true;
}

// Expects both locks held, RulesLock_ exclusively because Judge may add an extension. The link
// should be outside any list, since the rules set its reason and a setter write-locks the owner.
void TLinkAcceptance::JudgeAndFile(TOvelLink& link) {
    // Mail addresses skip the rules and the download queue; they are kept once per address, and
    // only when the mail list is wanted.
    if (link.LinkKind() == lkMail) {
        if (Settings_.System().BuildEmails() && Lists_.Emails.IndexOfURL(link.URL()) < 0) {
            AddTo(Lists_.Emails, link);
        }
        return;
    }
    // A link without a URL, such as a script, is filed nowhere, not even as ignored.
    if (link.URL().empty()) return;
    if (Judge(link)) {
        EnqueueLocked(link);
    } else if (Settings_.System().BuildIgnored()) {
        AddTo(Lists_.Ignored, link);
    }
}

int TLinkAcceptance::FilterNewLinks(const std::function<bool()>& keepGoing) {
    // Links are judged from the front in batches and each batch leaves the
    // list in one step: removing them one at a time moves the whole list per
    // link, which is quadratic on a large site. Only this thread removes new
    // links; others only append, so the judged links stay at the front.
    constexpr int kBatch = 512;
    int judged = 0;
    while (keepGoing() && Lists_.NewLinks.Count() > 0) {
        // 1200 waiting links are taken as 512, 512 and 176.
        const int batch = std::min(kBatch, Lists_.NewLinks.Count());
        int done = 0;
        while (done < batch && keepGoing()) {
            try {
                // Most links a crawl finds are known already: they are
                // dropped without copying them first.
                const TOvelLink& found = *Lists_.NewLinks.Get(done);
                // Both locks are taken anew for each link, so other threads get their turn during
                // a long batch. The rules lock is exclusive because judging may add an extension
                // to the settings.
                TLockGuard move(Lists_.MoveLock);
                TLockGuard rules(RulesLock_);
                if (IsNewLinkLocked(found, true)) {
                    // The copy has no owner, so its setters do not lock NewLinks. It also takes
                    // over the URL that the lookup above has just cached, unless its class
                    // changes.
                    TOvelLink copy(found);
                    JudgeAndFile(copy);
                }
            } catch (...) {
                LogCaught("engine: judging a link");
                // One link that cannot be judged must not stop the others
                // (nor one that vanished because the list was cleared).
            }
            // Counted after a failure too, so a link that throws leaves the list with its batch
            // instead of being tried again without end.
            ++done;
        }
        // Removes only the links handled so far: if keepGoing stops a batch at 100, the others
        // stay for a later call. The returned total includes known and failed links.
        Lists_.NewLinks.DeleteFirst(done);
        judged += done;
    }
    return judged;
}

// The first category that selects the link decides, and if none does, check is left as it came. A
// refusal sets the link's reason, which write-locks its list, so the caller must not hold that
// list for reading.
void TLinkAcceptance::CheckSize(TOvelSizeCheck& check, TOvelLink& link) const {
    TSharedLockGuard rules(RulesLock_);
    for (int i = 0; i < kCategoryCount; ++i) {
        const TOvelFileFilters& category = Category(i);
        if (!Selects(category, link)) continue;
        if (check.Announced) {
            check.Accept = SizeOk(category, check.Size, link) == elvOk;
            return;
        }
        // No length announced: the lower bound cannot be judged before the
        // end, the upper one is enforced by the transfer as the body grows.
        const TOvelFileSize& high = category.FileMaxSize();
        // A maximum of 500 gives the transfer a MaxSize of 512000, and a Size already above that
        // is refused now. Otherwise Accept keeps the value the caller gave it.
        if (category.FileSizeUsage() == ffsSelected && high.Enabled()) {
            const int64_t limit = static_cast<int64_t>(high.Size()) * 1024;
            check.MaxSize = limit;
            if (check.Size > limit) {
                check.Accept = false;
                link.SetReason(std::string(kReasonSize));
            }
        }
        return;
    }
}

}  // namespace tessarine
