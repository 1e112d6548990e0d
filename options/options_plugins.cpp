#include "options/options_plugins.h"

#include <algorithm>

namespace tessarine {

void TOptionsPlugins::Add(const TOptionsPluginHooks* hooks) {
    if (hooks != nullptr) Items_.push_back(hooks);
}

void TOptionsPlugins::Remove(const TOptionsPluginHooks* hooks) {
    Items_.erase(std::remove(Items_.begin(), Items_.end(), hooks), Items_.end());
}

}  // namespace tessarine
