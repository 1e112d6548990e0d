#include "shell/link_deletion.h"

#include <mutex>
#include <shared_mutex>

#include "foundation/url_functions.h"
#include "shell/busy_window.h"
#include "shell/message_dialog.h"
#include "shell/tree_updater.h"

namespace tessarine {

bool ConfirmLinkDeletion(size_t count, TOvelOptions* options) {
    if (count == 0) return false;
    if (options != nullptr && !options->Confirmation().DeletingFiles()) return true;
    bool showAgain = true;
    const int answer = ShowConfirmBox("Are you sure you want to delete " + std::to_string(count) +
                                          " links and pages from project?",
                                      mtConfirmation, {mbYes, mbNo}, showAgain, "Delete");
    if (options != nullptr) options->Confirmation().SetDeletingFiles(showAgain);
    return answer == mrYes;
}

namespace {

// Takes the URL out of `list`; true when it was there.
bool RemoveFrom(TOvelBaseLinks& list, const std::string& url) {
    const int at = list.IndexOfURL(url);
    if (at < 0) return false;
    list.Delete(at);
    return true;
}

}  // namespace

int DeleteProjectLinks(TOvelDownload& engine, const std::vector<std::string>& urls,
                       const std::vector<TOvelTreeUpdater*>& trees) {
    SetBusy(true);
    int found = 0;
    try {
        TOvelDownloadLists& lists = engine.Lists();
        for (const std::string& url : urls) {
            bool listed = false;
            {
                std::lock_guard move(lists.MoveLock);
                for (TOvelBaseLinks* list : {&lists.Ready, &lists.Queue, &lists.Ignored, &lists.Failed, &lists.Emails}) {
                    listed = RemoveFrom(*list, url) || listed;
                }
                // Into the deleted links after the other lists let go of it,
                // so that the project file keeps it there.
                if (lists.Reserved.IndexOfURL(url) < 0) {
                    auto link = std::make_unique<TOvelLink>(url);
                    link->SetRawLink(url);
                    lists.Reserved.Add(std::move(link));
                }
            }
            {
                std::unique_lock rules(engine.Acceptance().RulesLock());
                std::vector<std::string>& starts = engine.General().BaseURL();
                std::erase_if(starts, [&](const std::string& start) { return NormalizeURL(start) == url; });
            }
            if (listed) {
                ++found;
            } else {
                for (TOvelTreeUpdater* tree : trees) {
                    if (tree != nullptr) tree->DeleteUrl(url);
                }
            }
        }
    } catch (...) {
        // What was deleted stays deleted.
    }
    SetBusy(false);
    return found;
}

}  // namespace tessarine
