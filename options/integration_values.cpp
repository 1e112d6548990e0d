/*
 * Copies a plain struct of settings to and from the options' shared store, key by key. Load starts
 * from a default-built struct and hands each flag's default to the read as the answer for a
 * missing key. Save writes all six keys first and then has a live integration object load them.
 */
#include "options/integration_values.h"

#include "options/options.h"

namespace tessarine {
namespace {

// Booleans are read as integers and count as on only for 1.
bool ReadFlag(TOvelMemIniFile& store, const char* key, bool missing) {
    // A stored 2 or -1 therefore reads as off, even where the default is on.
    return store.ReadInteger(TIntegrationValues::kSection, key, missing ? 1 : 0) == 1;
}

}  // namespace

TIntegrationValues TIntegrationValues::Load(TOvelOptions& options) {
    TOvelMemIniFile& store = options.Store();
    TIntegrationValues values;
    values.MonitorClipboard = ReadFlag(store, "FMonitorClipboard", values.MonitorClipboard);
    values.IntegrateIE = ReadFlag(store, "FIntegrateIE", values.IntegrateIE);
    values.WhenAddSelTemplate = ReadFlag(store, "FWhenAddSelTemplate", values.WhenAddSelTemplate);
    values.WhenAddStartDownload = ReadFlag(store, "FWhenAddStartDownload", values.WhenAddStartDownload);
    // Any number but 1 falls back to 0, so a stored 7 loads as 0.
    values.ClipboardUsage = store.ReadInteger(kSection, "FClipboardUsage", 0) == 1 ? 1 : 0;
    values.ClipboardFilter = store.ReadString(kSection, "FClipboardFilter", kDefaultFilter);
    return values;
}

void TIntegrationValues::Save(TOvelOptions& options) const {
    TOvelMemIniFile& store = options.Store();
    store.WriteBool(kSection, "FMonitorClipboard", MonitorClipboard);
    store.WriteBool(kSection, "FIntegrateIE", IntegrateIE);
    store.WriteBool(kSection, "FWhenAddSelTemplate", WhenAddSelTemplate);
    store.WriteBool(kSection, "FWhenAddStartDownload", WhenAddStartDownload);
    store.WriteInteger(kSection, "FClipboardUsage", ClipboardUsage);
    store.WriteString(kSection, "FClipboardFilter", ClipboardFilter);
    // This has to follow the writes, or the object would load the old values.
    if (IOptionsSection* integration = options.Integration()) integration->LoadSettings(store, kSection);
}

}  // namespace tessarine
