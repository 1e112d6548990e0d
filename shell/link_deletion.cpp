/*
 * Asks before links are deleted and then removes them from the engine and, where needed, from the
 * site trees. The two steps are separate calls, so the caller has to ask first.
 */
#include "shell/link_deletion.h"

#include "shell/message_dialog.h"
#include "shell/tree_updater.h"
#include "foundation/log_sink.h"

namespace tessarine {

bool ConfirmLinkDeletion(size_t count, TOvelOptions* options) {
    if (count == 0) return false;
    if (options != nullptr && !options->Confirmation().DeletingFiles()) return true;
    bool showAgain = true;
    const std::string what = count == 1 ? "this link and its page" : std::to_string(count) + " links and their pages";
    const int answer = ShowConfirmBox("Are you sure you want to delete " + what + " from the project?",
                                      mtConfirmation, {mbYes, mbNo}, showAgain, "Delete");
    // Stored whatever the answer, so the choice about asking again also counts after "No".
    if (options != nullptr) options->Confirmation().SetDeletingFiles(showAgain);
    return answer == mrYes;
}

int DeleteProjectLinks(TOvelDownload& engine, const std::vector<std::string>& urls,
                       const std::vector<TOvelTreeUpdater*>& trees) {
    int found = 0;
    try {
        const std::vector<std::string> unlisted = engine.DeleteLinks(urls);
        // The engine returns the URLs it had in no list: 5 given and 2 returned make 3 found.
        found = static_cast<int>(urls.size() - unlisted.size());
        for (const std::string& url : unlisted) {
            for (TOvelTreeUpdater* tree : trees) {
                if (tree != nullptr) tree->DeleteUrl(url);
            }
        }
    } catch (...) {
        LogCaught("desktop: deleting links");
        // What was deleted stays deleted.
    }
    // Still 0 when the engine threw, but the full count when a tree did.
    return found;
}

}  // namespace tessarine
