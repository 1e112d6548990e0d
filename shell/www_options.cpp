/*
 * Holds one project window's command state and copies it to whichever IProjectCommandTarget is
 * attached. Setters store first and then call Push, which sends the whole state and does nothing
 * while no target is attached, so values set in the background reach the main window at the next
 * ApplyTo.
 */
#include "shell/www_options.h"

namespace tessarine {

void TWWWOptions::ApplyTo(IProjectCommandTarget* target) {
    if (target != nullptr) {
        Target_ = target;
        Push();
        return;
    }
    // Target_ is cleared before the resets, so a setter called in response to one of them finds no
    // target and pushes nothing. A second detach returns at the null test.
    IProjectCommandTarget* detached = Target_;
    Target_ = nullptr;
    if (detached == nullptr) return;
    for (int command = 0; command < kProjectCommandCount; ++command) {
        detached->SetCommandEnabled(static_cast<TProjectCommand>(command), false);
    }
    detached->SetEditHandler({});
    detached->SetFindContentHandler({});
    detached->SetStatusText({});
    detached->SetProgressText({});
    detached->SetProgressVisible(false);
    detached->SetProgressPosition(0);
}

void TWWWOptions::SetEditHandler(TEditHandler handler) {
    EditHandler_ = std::move(handler);
    Push();
}

// Storing all five values before the single Push keeps the target from being sent new enables
// together with the previous handler.
void TWWWOptions::SetEditState(bool deleteOn, bool cutOn, bool copyOn, bool pasteOn, TEditHandler handler) {
    Delete_ = deleteOn;
    Cut_ = cutOn;
    Copy_ = copyOn;
    Paste_ = pasteOn;
    EditHandler_ = std::move(handler);
    Push();
}

void TWWWOptions::Push() {
    IProjectCommandTarget* target = Target_;
    if (target == nullptr) return;
    const std::pair<TProjectCommand, bool> enables[] = {
        {kcSave, Save_},
        {kcSaveAs, SaveAs_},
        {kcClose, Close_},
        {kcDelete, Delete_},
        {kcPasswordProtect, PasswordProtect_},
        {kcCut, Cut_},
        {kcCopy, Copy_},
        {kcPaste, Paste_},
        {kcFindContent, FindContent_},
        {kcFindFiles, FindFiles_},
        {kcProperties, Properties_},
        {kcStatistics, Statistics_},
        {kcResume, Resume_},
        {kcExport, Export_},
        {kcPause, Pause_},
        {kcWizard, Wizard_},
    };
    for (const auto& [command, enabled] : enables) target->SetCommandEnabled(command, enabled);
    target->SetEditHandler(EditHandler_);
    target->SetStatusText(StatusText_);
    target->SetProgressText(ProgressText_);
    target->SetProgressVisible(ProgressVisible_);
    target->SetProgressPosition(Progress_);
}

}  // namespace tessarine
