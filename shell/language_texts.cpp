/*
 * Collects the texts of the main window, its open project windows and a set of dialogs made just
 * for this into one store, which can then be saved as a language file. Each window is read through
 * its hook, lent to the collecting store for the moment.
 */
#include "shell/language_texts.h"

#include <memory>
#include <vector>

#include "options/image_viewer_options.h"
#include "options/language_store.h"
#include "shell/core_dialogs.h"
#include "shell/image_filter_forms.h"
#include "shell/integration_act_form.h"
#include "shell/language_hook.h"
#include "shell/load_form.h"
#include "shell/main_form.h"
#include "shell/tips_dialog.h"

namespace tessarine {
namespace {

void Capture(QWidget& window, TLanguageStore& store) {
    TLanguageHook* hook = TLanguageHook::Of(&window);
    // A window without a hook gets a temporary one, deleted on return and so before its window.
    std::unique_ptr<TLanguageHook> own;
    if (hook == nullptr) {
        own = std::make_unique<TLanguageHook>(&window);
        hook = own.get();
    }
    TLanguageStore* before = hook->LanguageStore();
    hook->SetLanguageStore(&store);
    hook->CaptureTexts();
    // Puts a window that already follows a store back on it.
    hook->SetLanguageStore(before);
}

}  // namespace

void CaptureProgramTexts(TMainForm& main, TLanguageStore& store) {
    Capture(main, store);
    for (int i = 0; i < main.Documents().Count(); ++i) Capture(*main.Documents().Items(i), store);
    // These dialogs are not shown; they exist only to be read and go when the function returns.
    std::vector<std::unique_ptr<QWidget>> dialogs;
    dialogs.push_back(std::make_unique<TLoadForm>());
    dialogs.push_back(std::make_unique<TIntegrationActForm>());
    dialogs.push_back(std::make_unique<TDocPassForm>(""));
    dialogs.push_back(std::make_unique<TTipsForm>(std::vector<std::string>{" "}, 0, true));
    dialogs.push_back(std::make_unique<TImageFilterForm>(TImageFilter{}));
    dialogs.push_back(std::make_unique<TImageFiltersSettingsForm>(TOvelImageViewer{}));
    for (const auto& dialog : dialogs) Capture(*dialog, store);
}

void WriteProgramTexts(TMainForm& main, const std::string& path) {
    TLanguageStore store;
    CaptureProgramTexts(main, store);
    store.SaveIniLanguage(path, "Texts");
}

}  // namespace tessarine
