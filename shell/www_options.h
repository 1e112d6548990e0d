// TWWWOptions: the command state of one project window, pushed to the main
// window's commands while the window is the active one. Each setter stores
// the value and, when attached, pushes every field again.
//
// IProjectCommandTarget is the main window's side: the project commands it
// enables, the handler its Edit commands run, its status text and its
// progress item.
//
// Threads: GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tessarine {

// The main-window commands a project window enables; kcExport stands for
// the export wizard and the seven export commands, kcResume for "&Resume"
// and "&Update".
enum TProjectCommand : uint8_t {
    kcSave,
    kcSaveAs,
    kcClose,
    kcDelete,
    kcPasswordProtect,
    kcCut,
    kcCopy,
    kcPaste,
    kcFindContent,
    kcFindFiles,
    kcProperties,
    kcStatistics,
    kcResume,
    kcExport,
    kcPause,
    kcWizard,
};
inline constexpr int kProjectCommandCount = kcWizard + 1;

enum TEditCommand : uint8_t { ecDelete, ecCut, ecCopy, ecPaste };
using TEditHandler = std::function<void(TEditCommand command)>;

class IProjectCommandTarget {
public:
    virtual void SetCommandEnabled(TProjectCommand command, bool enabled) = 0;
    // The handler of the four Edit commands; empty: none.
    virtual void SetEditHandler(TEditHandler handler) = 0;
    // The handler of "Find Content"; empty: none.
    virtual void SetFindContentHandler(std::function<void()> handler) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetProgressText(const std::string& text) = 0;
    virtual void SetProgressVisible(bool visible) = 0;
    virtual void SetProgressPosition(int position) = 0;

protected:
    ~IProjectCommandTarget() = default;
};

class TWWWOptions {
public:
    TWWWOptions() = default;
    TWWWOptions(const TWWWOptions&) = delete;
    TWWWOptions& operator=(const TWWWOptions&) = delete;

    // Attaches to `target` and pushes every field; null detaches: every
    // command off, no handlers, both texts empty, the progress item hidden
    // at 0.
    void ApplyTo(IProjectCommandTarget* target);
    IProjectCommandTarget* Target() const { return Target_; }

    bool Save() const { return Save_; }
    void SetSave(bool v) { Set(Save_, v); }
    bool SaveAs() const { return SaveAs_; }
    void SetSaveAs(bool v) { Set(SaveAs_, v); }
    bool Close() const { return Close_; }
    void SetClose(bool v) { Set(Close_, v); }
    bool Delete() const { return Delete_; }
    void SetDelete(bool v) { Set(Delete_, v); }
    bool PasswordProtect() const { return PasswordProtect_; }
    void SetPasswordProtect(bool v) { Set(PasswordProtect_, v); }
    bool Cut() const { return Cut_; }
    void SetCut(bool v) { Set(Cut_, v); }
    bool Copy() const { return Copy_; }
    void SetCopy(bool v) { Set(Copy_, v); }
    bool Paste() const { return Paste_; }
    void SetPaste(bool v) { Set(Paste_, v); }
    bool FindContent() const { return FindContent_; }
    void SetFindContent(bool v) { Set(FindContent_, v); }
    bool FindFiles() const { return FindFiles_; }
    void SetFindFiles(bool v) { Set(FindFiles_, v); }
    bool Properties() const { return Properties_; }
    void SetProperties(bool v) { Set(Properties_, v); }
    bool Statistics() const { return Statistics_; }
    void SetStatistics(bool v) { Set(Statistics_, v); }
    bool Resume() const { return Resume_; }
    void SetResume(bool v) { Set(Resume_, v); }
    bool ResumeAlso() const { return ResumeAlso_; }
    void SetResumeAlso(bool v) { Set(ResumeAlso_, v); }
    bool Export() const { return Export_; }
    void SetExport(bool v) { Set(Export_, v); }
    bool Pause() const { return Pause_; }
    void SetPause(bool v) { Set(Pause_, v); }
    bool Wizard() const { return Wizard_; }
    void SetWizard(bool v) { Set(Wizard_, v); }
    bool TreeVisible() const { return TreeVisible_; }
    void SetTreeVisible(bool v) { Set(TreeVisible_, v); }
    bool InfoVisible() const { return InfoVisible_; }
    void SetInfoVisible(bool v) { Set(InfoVisible_, v); }
    bool ProgressVisible() const { return ProgressVisible_; }
    void SetProgressVisible(bool v) { Set(ProgressVisible_, v); }
    int Progress() const { return Progress_; }
    void SetProgress(int v) { Set(Progress_, v); }
    const TEditHandler& EditHandler() const { return EditHandler_; }
    void SetEditHandler(TEditHandler handler);
    const std::string& StatusText() const { return StatusText_; }
    void SetStatusText(std::string v) { Set(StatusText_, std::move(v)); }
    const std::string& ProgressText() const { return ProgressText_; }
    void SetProgressText(std::string v) { Set(ProgressText_, std::move(v)); }

    // Sets the four Edit enables and the handler together, pushing once.
    void SetEditState(bool deleteOn, bool cutOn, bool copyOn, bool pasteOn, TEditHandler handler);

private:
    template <class T>
    void Set(T& field, T value) {
        field = std::move(value);
        Push();
    }
    void Push();

    IProjectCommandTarget* Target_ = nullptr;
    bool Save_ = true;
    bool SaveAs_ = true;
    bool Close_ = true;
    bool Delete_ = false;
    bool PasswordProtect_ = true;
    bool Cut_ = false;
    bool Copy_ = false;
    bool Paste_ = false;
    bool FindContent_ = true;
    bool FindFiles_ = true;
    bool Properties_ = true;
    bool Statistics_ = true;
    bool Resume_ = true;
    bool ResumeAlso_ = true;
    bool Export_ = true;
    bool Pause_ = false;
    bool Wizard_ = true;
    bool TreeVisible_ = true;
    bool InfoVisible_ = true;
    bool ProgressVisible_ = false;
    int Progress_ = 0;
    TEditHandler EditHandler_;
    std::string StatusText_ = "Status : Ready";
    std::string ProgressText_;
};

}  // namespace tessarine
