// The judgement every new link passes before it can be fetched: is it new,
// a mail address, of a file category the project downloads, within the
// location, directory, file-name and server rules, of a recognised tag kind
// and within the level limit. Accepted links go to the engine's Queue,
// rejected ones to Ignored with a reason text (when the project builds
// that list). The size bounds are asked separately when a transfer begins.
//
// Ownership: TLinkAcceptance belongs to one engine and refers to its
// settings, its lists and the rules lock that guards the settings, which
// all outlive it.
//
// Threads: FilterNewLinks runs on the engine's filter thread (one at a
// time); Enqueue on any thread; CheckSize on connection threads. Each
// judgement holds the lists' MoveLock and the rules lock exclusively (it
// may add an unknown extension to the text category); Enqueue holds both,
// the rules lock shared; CheckSize holds the rules lock shared. The engine
// changes the rules and the start URLs under the rules lock held
// exclusively. IsNewLink and the rule evaluations below expect the caller
// to hold the locks they name.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/connection_info.h"
#include "engine/download_lists.h"
#include "engine/link.h"
#include "foundation/thread_annotations.h"
#include "settings/project_settings.h"

namespace tessarine {

enum TOvelLinkValidation : uint8_t { elvNotThisType = 0, elvOk = 1, elvNo = 2, elvMust = 3 };

// The reason texts written into a rejected link's Reason.
inline constexpr std::string_view kReasonFileType = "This file type is not listed into one of the filters area";
inline constexpr std::string_view kReasonTag = "Tag out of Tags Sensibility list";
inline constexpr std::string_view kReasonLevel = "Level exceeds the level limit";
inline constexpr std::string_view kReasonDirectory = "Not on starting directory or below";
inline constexpr std::string_view kReasonDirectoryKeywords = "Ignored using Directory Keywords";
inline constexpr std::string_view kReasonFileKeywords = "Ignored using Filename keywords";
inline constexpr std::string_view kReasonServer = "\"Url Filters - Servers Filters - Keywords\"";
inline constexpr std::string_view kReasonBaseServer = "Downloading only from the base server";
inline constexpr std::string_view kReasonSize = "The File Size is out of bounds";
inline constexpr std::string_view kReasonSkipped = "Skipped by user";

class TLinkAcceptance {
public:
    static constexpr int kCategoryCount = 5;

    TLinkAcceptance(TProjectSettings& settings, TOvelDownloadLists& lists, TSharedMutex& rulesLock);
    TLinkAcceptance(const TLinkAcceptance&) = delete;
    TLinkAcceptance& operator=(const TLinkAcceptance&) = delete;

    // Whether the link's URL is in none of Emails, Ready, Queue, Ignored
    // (only when the project builds it), Failed, Reserved and, with
    // `includeWorking`, Working; compared as the recognition mode says
    // (erBasic ignores query and fragment). Takes MoveLock and the rules
    // lock (shared).
    bool IsNewLink(const TOvelLink& link, bool includeWorking) const EXCLUDES(Lists_.MoveLock, RulesLock_);

    // Judges the links of NewLinks, first to last, while `keepGoing` says so
    // (the engine is downloading); each link leaves NewLinks after its turn,
    // whatever happens. Returns the number of links judged.
    int FilterNewLinks(const std::function<bool()>& keepGoing) EXCLUDES(Lists_.MoveLock, RulesLock_);

    // The last test before the queue, also for links the user adds: nothing
    // happens when the URL is in Ready, Working, Failed or Queue; a file no
    // category selects goes to Ignored (when built); anything else is
    // appended to Queue as a copy.
    void Enqueue(const TOvelLink& link) EXCLUDES(Lists_.MoveLock, RulesLock_);
    // Enqueue for a link no list knows yet (IsNewLink, Working included),
    // asked and done in one step; false, doing nothing, for a known link.
    bool EnqueueNew(const TOvelLink& link) EXCLUDES(Lists_.MoveLock, RulesLock_);

    // The size question of a transfer (engine/connection_info.h): the first
    // category (archives, audio, images, text, video) that selects the link
    // answers with its size bounds; none selecting accepts. An announced
    // length is judged at once; for a body without one the answer gives the
    // category's upper bound, against which the transfer asks again with the
    // bytes received. A refusal writes the reason into the link.
    void CheckSize(TOvelSizeCheck& check, TOvelLink& link) const EXCLUDES(RulesLock_);

    // Rule evaluations; the caller holds the rules lock. Rules evaluated per
    // start URL answer elvOk when one start URL gives elvOk, else elvNo
    // (also with no start URLs). A failing rule writes its reason.
    static TOvelLinkValidation KeywordRule(const TOvelRules& rules, std::string_view text);
    TOvelLinkValidation DirectoryRule(TOvelLink& link) const REQUIRES_SHARED(RulesLock_);
    TOvelLinkValidation FileRule(TOvelLink& link) const REQUIRES_SHARED(RulesLock_);
    TOvelLinkValidation ServerRule(TOvelLink& link) const REQUIRES_SHARED(RulesLock_);
    static bool Selects(const TOvelFileFilters& filter, const TOvelLink& link);
    TOvelLinkValidation CategoryLocation(const TOvelFileFilters& filter, TOvelLink& link) const
        REQUIRES_SHARED(RulesLock_);
    static TOvelLinkValidation SizeOk(const TOvelFileFilters& filter, TOvelLink& link);
    static TOvelLinkValidation SizeOk(const TOvelFileFilters& filter, int64_t size, TOvelLink& link);
    // Passes when some answer is elvOk and the tag kind is followed, and
    // the level is within the limit (whose reason replaces any other).
    bool TagAndLevel(const TOvelLinkValidation (&answers)[kCategoryCount], TOvelLink& link) const
        REQUIRES_SHARED(RulesLock_);
    // Steps 5 and 6 of the judgement of a new, non-mail link with a URL:
    // true when it is accepted; a rejection leaves its reason in the link.
    // May add an unknown extension to the text category.
    bool Judge(TOvelLink& link) REQUIRES(RulesLock_);

    // The five categories in the order they are tried.
    const TOvelFileFilters& Category(int index) const REQUIRES_SHARED(RulesLock_);

private:
    // The answer of a rule evaluated for each start URL (the rule's first
    // parameter) with the other arguments.
    template <class... Params, class... Args>
    TOvelLinkValidation ForAnyStartURL(TOvelLinkValidation (TLinkAcceptance::*rule)(std::string_view, Params...) const,
                                       Args&&... args) const REQUIRES_SHARED(RulesLock_);
    TOvelLinkValidation DirectoryRuleFor(std::string_view start, TOvelLink& link) const REQUIRES_SHARED(RulesLock_);
    TOvelLinkValidation FileRuleFor(std::string_view start, TOvelLink& link) const REQUIRES_SHARED(RulesLock_);
    TOvelLinkValidation ServerRuleFor(std::string_view start, TOvelLink& link) const REQUIRES_SHARED(RulesLock_);
    TOvelLinkValidation LocationFor(std::string_view start, const TOvelFileFilters& filter, TOvelLink& link) const
        REQUIRES_SHARED(RulesLock_);
    void AddUnknownExtension(const TOvelLink& link) REQUIRES(RulesLock_);
    bool IsNewLinkLocked(const TOvelLink& link, bool includeWorking) const
        REQUIRES(Lists_.MoveLock) REQUIRES_SHARED(RulesLock_);
    // Judges a link no list knows yet and files it; the caller has checked
    // IsNewLink.
    void JudgeAndFile(TOvelLink& link) REQUIRES(Lists_.MoveLock, RulesLock_);
    void EnqueueLocked(const TOvelLink& link) REQUIRES(Lists_.MoveLock) REQUIRES_SHARED(RulesLock_);
    void AddTo(TOvelBaseLinks& list, const TOvelLink& link);

    TProjectSettings& Settings_ GUARDED_BY(RulesLock_);
    TOvelDownloadLists& Lists_;
    TSharedMutex& RulesLock_;
};

}  // namespace tessarine
