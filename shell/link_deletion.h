// The deletion of links from a project, run by the Delete commands of the
// link lists and the site trees: after the "Delete" confirmation (when the
// options ask it), each URL goes into the engine's deleted-links list (so
// the crawl never fetches it again) and leaves the downloaded, queued,
// ignored, failed and e-mail lists, with its stored content, and the start
// URLs (TOvelDownload::DeleteLinks); a URL in none of those lists leaves the
// site trees directly.
//
// GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/download.h"
#include "options/options.h"

namespace tessarine {

class TOvelTreeUpdater;

// The confirmation "Are you sure you want to delete <n> links and their pages from
// project?" (when the options' deleting-files confirmation is on; its check
// box switches it off). True to go on.
bool ConfirmLinkDeletion(size_t count, TOvelOptions* options);

// Deletes `urls` from the project as above; returns how many were in a list.
int DeleteProjectLinks(TOvelDownload& engine, const std::vector<std::string>& urls,
                       const std::vector<TOvelTreeUpdater*>& trees);

}  // namespace tessarine
