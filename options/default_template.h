// The settings of the shipped template "Default.ttpl": what a user expects
// of a new project where the bare settings objects would surprise (no depth
// limit of zero, a read time-out, a few parallel fetches, redirects
// followed, the usual file extensions in each of the five file categories).
// share/templates/Default.ttpl is generated from this function (see its
// test), so its keys are exactly what the settings loader reads.
#pragma once

#include "settings/project_settings.h"

namespace tessarine {

inline constexpr const char* kDefaultTemplateName = "Default.ttpl";

// Sets `settings` to the default template's values: the settings objects'
// created values with the changes above.
void ApplyDefaultTemplateValues(TProjectSettings& settings);

}  // namespace tessarine
