// A test plug-in built for another version of the plug-in interface: the
// program must refuse it without calling its entry point (which ends the
// process, so a call cannot go unnoticed).
#include <tessarine/plugin.h>

#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int TessarinePluginAbiVersion() {
    return tessarine::plugin::kPluginAbiVersion + 1;
}

extern "C" __attribute__((visibility("default"))) tessarine::plugin::TOvelPlugin* RegisterPlugin(void*) {
    std::abort();
}
