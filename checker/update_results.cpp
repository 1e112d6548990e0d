#include "checker/update_results.h"

#include <memory>
#include <mutex>

#include "engine/download.h"

namespace tessarine {

int ApplyCheckedLinks(TOvelDownload& engine, TCheckedLinks& results) {
    int applied = 0;
    while (results.Count() > 0) {
        TCheckedLink& result = *results.Get(0);
        {
            std::lock_guard move(engine.Lists().MoveLock);
            TOvelBaseLinks& ready = engine.Ready();
            const int position = ready.IndexOfURL(result.Link().URL());
            // A link no longer in the downloaded list has been dealt with
            // by someone else.
            if (position >= 0 && result.Action() == caModified) {
                auto copy = std::make_unique<TOvelLink>(*ready.Get(position));
                ready.Delete(position);
                engine.Queue().Add(std::move(copy));
                ++applied;
            } else if (position >= 0 && result.Action() == caMovedOrDeleted) {
                ready.Delete(position);
                ++applied;
            }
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
