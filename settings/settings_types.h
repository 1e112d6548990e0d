// The enumerations and small sets of the project settings, and the result
// code of their plug-in interfaces. Every enumeration is stored as the
// decimal text of its ordinal, so the order of the members is part of the
// project file format: never reorder or insert.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "foundation/link_kinds.h"

namespace tessarine {

// What the plug-in get/set operations answer instead of letting an error
// escape across the plug-in boundary.
enum TSettingsResult : int32_t {
    srOk = 0,
    srFailed = 1,
};

// Which files an update of a downloaded project fetches again.
enum TFileModificationCheck : uint8_t { fmcOnlyModified, fmcAll, fmcNotExisting };

enum TOvelDirRules : uint8_t { edrOnlyStartingDirectory, edrAll, edrKeywords };
enum TOvelFilesRules : uint8_t { efrAll, efrKeywords };
enum TOvelServersRules : uint8_t { esrAll, esrStartingProtocol, esrStartingProtocolAnd };

enum TFileFiltersLocation : uint8_t { fflStartingServer, fflStartingDirectory, fflAySite };
enum TFileFiltersExtension : uint8_t { ffeAll, ffeSelected };
enum TFileFiltersSize : uint8_t { ffsAll, ffsSelected };

// How links of a stored page are rewritten when it is shown or exported.
enum TLinkTranslation : uint8_t { eltNone, eltOnline, EltOffline };

// What a login lookup does when no stored login matches the server.
enum TOvelAuthAction : uint8_t { eaUseDefault, eaPrompt };

enum TOvelRecognitionType : uint8_t { ertHTML, ertJava, ertCSS };
enum TOvelRecognitionMode : uint8_t { erAggresive, erBasic };

// Scheduling priority of the project's worker threads (0 idle .. 6 highest).
enum TThreadPriority : uint8_t { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// A set over the first N members of an enumeration; member k is bit k, the
// same bit layout the link judgement tests tag kinds against.
template <class E, int N>
class TEnumSet {
    static_assert(N > 0 && N <= 32, "TEnumSet holds at most 32 members");

public:
    static constexpr int kSize = N;

    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> members) {
        for (E member : members) Include(member);
    }

    // Bits beyond the N members are dropped.
    static constexpr TEnumSet FromBits(uint32_t bits) {
        TEnumSet set;
        set.Bits_ = bits & kAllBits;
        return set;
    }
    constexpr uint32_t Bits() const { return Bits_; }

    constexpr bool Contains(E member) const {
        return InRange(member) && ((Bits_ >> static_cast<unsigned>(member)) & 1u) != 0;
    }
    // Members outside the set's range are ignored.
    constexpr void Include(E member) {
        if (InRange(member)) Bits_ |= 1u << static_cast<unsigned>(member);
    }
    constexpr void Exclude(E member) {
        if (InRange(member)) Bits_ &= ~(1u << static_cast<unsigned>(member));
    }
    constexpr bool Empty() const { return Bits_ == 0; }

    friend constexpr bool operator==(const TEnumSet&, const TEnumSet&) = default;

private:
    static constexpr uint32_t kAllBits = N == 32 ? ~0u : (1u << N) - 1u;
    static constexpr bool InRange(E member) {
        return static_cast<int>(member) >= 0 && static_cast<int>(member) < N;
    }

    uint32_t Bits_ = 0;
};

// Tag kinds whose links the crawl follows (all 25 kinds can be held; only
// the first 24, up to eptTH, are ever stored).
using TOvelTagSensibility = TEnumSet<TOvelPublishedTagsKind, eptUnknown + 1>;
using TOvelRecognition = TEnumSet<TOvelRecognitionType, ertCSS + 1>;

}  // namespace tessarine
