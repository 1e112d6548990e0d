// The e-book target: a compiled HTML Help file. The files are written to a
// work folder with a help project ("temp.hhp") listing them, the configured
// compiler builds "temp.chm" beside it, and that is copied to the
// destination.
#include <filesystem>
#include <stdexcept>

#include "export/bookmarks_page.h"
#include "export/chm_listing.h"
#include "export/deploy_manager.h"
#include "export/outside_programs.h"
#include "export/storage.h"
#include "foundation/run_program.h"

namespace tessarine {
namespace {

std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

// Whether `compiler` is the one compiler known to exit with 1 when it worked.
bool ExitsWithOneOnSuccess(const std::string& compiler) {
    const std::string name = std::filesystem::path(compiler).filename().string();
    return name == "hhc.exe" || name == "hhc";
}

// Runs the help compiler on `project`; empty when it made a help file at
// `compiled`, otherwise what went wrong. A compiler that fails may still
// leave a file behind (often an empty one), so both its exit status and
// its output are checked.
std::string Compile(const std::string& compiler, const std::string& project, const std::string& compiled) {
    int exitCode = 0;
    try {
        exitCode = RunAndWait(compiler, {project});
    } catch (const ERunProgramError& e) {
        return e.what();
    }
    const std::string named = "the help compiler \"" + compiler + "\"";
    if (exitCode != 0 && !(exitCode == 1 && ExitsWithOneOnSuccess(compiler))) {
        return named + " failed (exit status " + std::to_string(exitCode) + ")";
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(compiled, error)) return named + " made no help file";
    if (std::filesystem::file_size(compiled, error) == 0) return named + " made an empty help file";
    return {};
}

}  // namespace

void TOvelStorageEbook::GetDefaultDestination(std::string& path) { DefaultDestinationBesideProject(path, ".chm"); }

void TOvelStorageEbook::GetOpenCaption(std::string& caption) {
    caption = deploy_text::OpenEbookCaption(std::filesystem::path(Destination).filename().string());
}

void TOvelStorageEbook::OpenDestination() { OpenWithDesktop(Destination); }

bool TOvelStorageEbook::SelectDestination() { return ChooseFile(deploy_text::kChmFilter, deploy_text::kChmExt); }

int TOvelStorageEbook::WriteFile(std::string_view bytes, const std::string& localName) {
    // The folder target's writing, into the work folder.
    TOvelStorageFolder folder(Manager);
    folder.Destination = WorkFolder_;
    const int result = folder.WriteFile(bytes, localName);
    if (result == kWritten) Written_.push_back(localName);
    return result;
}

void TOvelStorageEbook::SaveFiles() {
    Succeeded = false;
    Written_.clear();
    const TDeployRunSettings& run = Manager.RunSettings();
    const std::string work = MakeWorkFolder(".~chm");
    const std::string compiled = work + "temp.chm";
    bool copied = false;
    try {
        std::vector<std::string> project = {"[OPTIONS]", "Compatibility=1.1 or later",
                                            // Compilers other than hhc.exe want the output named.
                                            "Compiled file=" + compiled};
        if (IncludeBookmarks) {
            TOvelStorageFolder folder(Manager);
            folder.Destination = work;
            folder.WriteFile(JoinLines(BuildBookmarksPage(run.Bookmarks, run.ProjectName, *Files, false)), "Topic.hhc");
            project.emplace_back("Contents file=Topic.hhc");
        }
        project.push_back("TITLE=" + OneLine(run.ProjectName));
        if (run.Compiler.FullSearch) project.emplace_back("Full-text search=Yes");
        project.emplace_back("Language=0x409 English (United States)");
        if (Files->Count() > 0) {
            project.push_back("Default topic=" + Files->Get(Files->StartIndex >= 0 ? Files->StartIndex : 0).LocalName);
            project.emplace_back("[Files]");
        }

        Cancelled = false;
        // Cancel at a write question means no compiling; the user's cancel of
        // the run still compiles what was written.
        const bool compile = WriteAllFiles([&](const TOvelDepFile& file) { return work + file.LocalName; });
        // The project lists the files that were written: a compiler stops at a missing one.
        project.insert(project.end(), Written_.begin(), Written_.end());
        TOvelStorageFolder folder(Manager);
        folder.Destination = work;
        if (folder.WriteFile(JoinLines(project), "temp.hhp") != kWritten) {
            throw std::runtime_error("cannot write the help project in \"" + work + "\"");
        }

        if (compile) {
            Manager.RaiseCustomAction(std::string(deploy_text::kCompiling), -1);
            const std::string failure = Compile(run.Compiler.FileName, work + "temp.hhp", compiled);
            if (!failure.empty()) {
                Manager.SetLastError(failure);
                Manager.Ask(std::string(deploy_text::kCompileError), deploy_text::kCompileErrorCaption,
                            TDeployDialogKind::Error, TDeployButtons::OK);
            } else {
                RepairChmListing(compiled);
                copied = CopyWithRetry(compiled, Destination);
            }
        }
    } catch (...) {
        Manager.RaiseCustomAction(std::string(deploy_text::kDeletingTemporary), -1);
        DeleteWorkFolder();
        throw;
    }
    Succeeded = copied;
    Manager.RaiseCustomAction(std::string(deploy_text::kDeletingTemporary), -1);
    DeleteWorkFolder();
}

}  // namespace tessarine
