// Applying the results of a project update (TDocumentUpdater) to the
// project: a modified file goes from the downloaded list back into the
// queue, so that it is downloaded again; a moved or deleted file leaves the
// project with its index entry and content; a file that could not be
// checked stays as it is. Then the project's download is resumed.
//
// Threads: the main thread, while the engine is ready (the update's dialog
// keeps the project from downloading while it is open).
#pragma once

#include <cstdint>
#include <string_view>

#include "checker/check_links.h"

namespace tessarine {

class TOvelDownload;

// How the update's dialog was closed.
enum TUpdateModalResult : uint8_t {
    umrOK,      // every link was checked
    umrIgnore,  // "Skip files checking": the results so far count
    umrCancel,  // "Cancel Download": nothing changes
};

// What the caller shows afterwards.
enum class TUpdateOutcome {
    Nothing,    // nothing changed, nothing to say
    Resumed,    // the results were applied and the download resumed
    NoChanges,  // every file is as downloaded: show kNoUpdatesMessage
};

inline constexpr std::string_view kNoUpdatesMessage =
    "Tessarine has found no files that were modified since last download or update operation.\r\n"
    "Your copy of the website is up to date.";
inline constexpr std::string_view kNoUpdatesCaption = "Update ready";

// Applies every result in order through the engine's list operations and
// deletes each once applied. Returns the number of links moved to the queue
// or removed.
int ApplyCheckedLinks(TOvelDownload& engine, TCheckedLinks& results);

// The whole step after the dialog: Cancel changes nothing; OK or Ignore with
// results applies them and resumes the download; OK without results asks
// for the message, Ignore without results does nothing.
TUpdateOutcome ApplyUpdate(TOvelDownload& engine, TCheckedLinks& results, TUpdateModalResult result);

}  // namespace tessarine
