// The text exports of a project: its link lists, or its collected e-mail
// addresses, written to a text file.
//
// A link-list file holds, for each chosen list in the order Ready, Queue,
// Failed, Ignored, a header line ("[Links Ready]", "[Queue Links]",
// "[Failed Links]", "[Ignored Links]") followed by the list's URLs, one a
// line. An e-mail file holds one address a line. Lines end in "\n".
//
// Threads: WriteLinkLists may run on any thread (each list is copied under
// its own read lock; the links may move meanwhile); the rest on any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/download.h"

namespace tessarine {

enum TLinkExportList : uint8_t { lelReady, lelQueue, lelFailed, lelIgnored };
inline constexpr std::array<TLinkExportList, 4> kLinkExportLists = {lelReady, lelQueue, lelFailed, lelIgnored};

// Which lists to write, indexed by TLinkExportList.
using TLinkExportChoice = std::array<bool, 4>;

// "[Links Ready]", "[Queue Links]", "[Failed Links]" or "[Ignored Links]".
std::string_view LinkListHeader(TLinkExportList kind);
// "ready", "queue", "failed", "ignored": the names the command line takes.
std::string_view LinkListName(TLinkExportList kind);
// Parses "ready,queue,..." (any case); throws std::invalid_argument naming
// the first unknown word.
TLinkExportChoice ParseLinkExportChoice(std::string_view text);

struct TTextExportResult {
    size_t Lines = 0;    // URL or address lines written
    bool Cancelled = false;
    std::string Error;   // why the file could not be written; empty when it was
};

// Called after each line with the URL lines written and their total.
using TLinkListProgress = std::function<void(size_t written, size_t total)>;

// Writes the chosen lists of `engine` to `file` (replaced). `cancel`, when
// given, is read before each line; a cancelled file keeps what was written.
TTextExportResult WriteLinkLists(const TOvelDownload& engine, const TLinkExportChoice& lists, const std::string& file,
                                 const TLinkListProgress& progress = {},
                                 const std::atomic<bool>* cancel = nullptr);

// One collected e-mail link of a project.
struct TEmailRow {
    std::string Address;
    int32_t Level = 0;
    std::string Page;
};
std::vector<TEmailRow> CollectEmails(const TOvelDownload& engine);

// Writes `addresses` to `file` (replaced), one a line.
TTextExportResult WriteEmails(const std::vector<std::string>& addresses, const std::string& file);

}  // namespace tessarine
