// The preparation of one export file: an HTML page in the stored form loses
// its link header and has its placeholders replaced by links to the other
// exported files; anything else is exported byte for byte.
//
// Plain functions: any thread, on objects that thread owns.
#pragma once

#include <functional>
#include <string>

#include "export/deploy_files.h"
#include "settings/settings_types.h"

namespace tessarine {

// The project's link translation, copied when a run starts.
struct TDeployTranslation {
    bool Enabled = true;
    TLinkTranslation Followed = EltOffline;
    TLinkTranslation UnFollowed = eltOnline;
};

// Whether a link text is an absolute address: "http://", "https://" or
// "ftp://" in any case, or a host beginning "FTP." in any case; surrounding
// double quotes do not count.
bool IsAbsoluteLinkText(std::string_view text);

// Fills file.Output from file.Content. A link to an exported file becomes,
// in resource mode, the number 2000 + that file's index, otherwise (with
// followed links translated to the offline copy) the relative href to its
// local name. A link to a file not exported keeps its online address, as do
// all links when the translation is off. A failure while translating is
// handed to `translationError` and ends the translation; the placeholders
// are still replaced (links not yet translated keep their addresses).
void PrepareContent(TOvelDepFile& file, const TOvelDepFiles& files, const TDeployTranslation& translation,
                    const std::function<void(const std::string& message)>& translationError = {});

}  // namespace tessarine
