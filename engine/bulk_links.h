// "BulkLinks.dat": the links a project found but had not judged yet when it
// was saved, so that a reopened project goes on where it stopped.
//
// Text, one line per link ended by CR LF: Level (decimal), TagKind
// (decimal), Page and RawLink, joined by PlaceholderMark (0xA4 0xA4).
//
// Plain functions; the caller serialises access to the list it passes
// (the list's own lock makes each single operation safe from any thread).
#pragma once

#include <string>
#include <string_view>

#include "engine/links.h"

namespace tessarine {

inline constexpr std::string_view kBulkLinksEntry = "BulkLinks.dat";

// The file's bytes for every link of `links`, in list order; empty for an
// empty list.
std::string SaveBulkLinks(const TOvelBaseLinks& links);

// Clears `links` and adds one link per line of `bytes`. A line with fewer
// than four fields or a level that is not a number is skipped; a RawLink
// that itself holds the mark keeps it (the raw link is the last field).
// Returns the number of links added.
int LoadBulkLinks(std::string_view bytes, TOvelBaseLinks& links);

}  // namespace tessarine
