#include "checker/update_results.h"

#include "engine/download.h"

namespace tessarine {

int ApplyCheckedLinks(TOvelDownload& engine, TCheckedLinks& results) {
    int applied = 0;
    while (results.Count() > 0) {
        TCheckedLink& result = *results.Get(0);
        // A link no longer in the downloaded list has been dealt with by
        // someone else: the engine's operations count only what they moved.
        const std::vector<std::string> url = {result.Link().URL()};
        if (result.Action() == caModified) {
            applied += engine.MoveLinks(url, kStatusReady, kStatusQueue);
        } else if (result.Action() == caMovedOrDeleted) {
            applied += engine.RemoveLinks(url, {kStatusReady});
        }
        results.Delete(0);
    }
    return applied;
}

TUpdateOutcome ApplyUpdate(TOvelDownload& engine, TCheckedLinks& results, TUpdateModalResult result) {
    if (result == umrCancel) return TUpdateOutcome::Nothing;
    if (results.Count() == 0) return result == umrOK ? TUpdateOutcome::NoChanges : TUpdateOutcome::Nothing;
    ApplyCheckedLinks(engine, results);
    engine.Start();
    return TUpdateOutcome::Resumed;
}

}  // namespace tessarine
