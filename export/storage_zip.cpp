// The ZIP target: every file as an archive entry named by its local name
// (deflate, the time of writing), AES-256 encrypted under the password when
// the archive is protected.
#include <filesystem>

#include "export/bookmarks_page.h"
#include "export/deploy_manager.h"
#include "export/outside_programs.h"
#include "export/storage.h"
#include "export/zip_writer.h"

namespace tessarine {
namespace {

// Takes the directory part: "/out/site.zip" gives "/out", and a bare file name gives an empty
// string.
std::string FolderOf(const std::string& file) { return std::filesystem::path(file).parent_path().string(); }

}  // namespace

void TOvelStorageZip::GetDefaultDestination(std::string& path) { DefaultDestinationBesideProject(path, ".zip"); }

// The destination is a file, so both the caption and OpenDestination refer to the folder that
// holds it.
void TOvelStorageZip::GetOpenCaption(std::string& caption) {
    caption = deploy_text::OpenFolderCaption(FolderOf(Destination));
}

void TOvelStorageZip::OpenDestination() { OpenWithDesktop(FolderOf(Destination)); }

bool TOvelStorageZip::SelectDestination() { return ChooseFile(deploy_text::kZipFilter, deploy_text::kZipExt); }

// Archive_ is set only while SaveFiles has its archive open. A call at any other time answers
// kWriteFailed instead of touching a null pointer.
int TOvelStorageZip::WriteFile(std::string_view bytes, const std::string& localName) {
    return Archive_ != nullptr && Archive_->Add(localName, bytes) ? kWritten : kWriteFailed;
}

// Adds the bookmarks page and its images when wanted, then the project's files, then closes the
// archive. Succeeded starts false, so leaving by an exception also reports failure.
void TOvelStorageZip::SaveFiles() {
    Succeeded = false;
    const std::string work = MakeWorkFolder(".~zip");
    bool closed = false;
    bool answeredCancel = false;
    try {
        // The archive lives inside the try block, so it is destroyed before DeleteWorkFolder runs
        // on either way out, and its spool file is no longer in use when the folder goes.
        TZipWriter archive(Destination, work + "spool");
        if (PasswordProtected) archive.SetPassword(Password);
        Archive_ = &archive;
        const TDeployRunSettings& run = Manager.RunSettings();
        // Builds the name shown for a file that failed: "/out/site.zip" and "a.html" give
        // "/out/site.zip/a.html".
        const auto failed = [this](std::string_view name) { return Destination + "/" + std::string(name); };
        if (IncludeBookmarks) {
            const std::string page = JoinLines(BuildBookmarksPage(run.Bookmarks, run.ProjectName, *Files, true));
            if (WriteFile(page, std::string(kBookmarksPageName)) != kWritten) {
                answeredCancel = !AskContinue(failed(kBookmarksPageName));
            }
            // The test at the top of the loop also covers a cancel answered for the page itself;
            // no image is then written.
            for (const TBookmarkImage& image : BookmarkImages()) {
                if (answeredCancel) break;
                if (WriteFile(image.Bytes, std::string(image.FileName)) != kWritten) {
                    answeredCancel = !AskContinue(failed(image.FileName));
                }
            }
        }
        Cancelled = false;
        if (!answeredCancel) {
            answeredCancel = !WriteAllFiles([&](const TOvelDepFile& file) { return failed(file.LocalName); });
        }
        Manager.RaiseCustomAction(std::string(deploy_text::kCompressing), -1);
        // Close is called even after a cancel. Each failure asks again: OK repeats the attempt,
        // any other answer records the error and leaves closed false.
        while (!(closed = archive.Close())) {
            if (Manager.Ask(deploy_text::UnableToWriteRetry(Destination), deploy_text::kRetryCaption,
                            TDeployDialogKind::Error, TDeployButtons::OKCancel) != edaOK) {
                Manager.SetLastError("cannot write \"" + Destination + "\": " + archive.LastError());
                break;
            }
        }
        Archive_ = nullptr;
    } catch (...) {
        // Archive_ points at a local that is already gone here, so it is cleared before the
        // exception travels on.
        Archive_ = nullptr;
        DeleteWorkFolder();
        throw;
    }
    DeleteWorkFolder();
    Succeeded = closed && !IsCancelled() && !answeredCancel;
}

}  // namespace tessarine
