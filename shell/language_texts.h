// The texts of the program's windows, read into a language store with each
// window's own hook (TLanguageHook::CaptureTexts): the source of the
// shipped English language file, which translators copy.
//
// Threads: the GUI thread only.
#pragma once

#include <string>

namespace tessarine {

class TLanguageStore;
class TMainForm;

// Reads the texts of `main` (with a project window open in it) and of
// every dialog that can be made without a running download into `store`.
void CaptureProgramTexts(TMainForm& main, TLanguageStore& store);

// Writes the texts of the program's windows as the ".lni" file `path`
// (section "Texts"); throws when it cannot be written.
void WriteProgramTexts(TMainForm& main, const std::string& path);

}  // namespace tessarine
