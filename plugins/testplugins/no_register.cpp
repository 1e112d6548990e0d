// A test library that is no plug-in: it has no entry point.
extern "C" __attribute__((visibility("default"))) int NotAPlugin() { return 1; }
