// The executable target: a copy of the viewer program with the exported
// files appended as a ZIP archive (see export/ebook_archive.h). When run, the
// viewer serves them on 127.0.0.1 and opens the browser. Links between the
// files are their numbers (2000 + index), which the viewer serves at the
// root of its address.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "export/bookmarks_page.h"
#include "export/deploy_manager.h"
#include "export/ebook_archive.h"
#include "export/ebook_signature.h"
#include "export/outside_programs.h"
#include "export/storage.h"
#include "export/zip_writer.h"
#include "foundation/run_program.h"

namespace tessarine {
namespace {

// Keeps a value on one line of a key=value file.
std::string OneLine(std::string text) {
    for (char& c : text) {
        // A line break in a project name or type would otherwise start a new key in the index or
        // type list.
        if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

// Appends the archive and the trailer to the program file.
bool AppendArchive(const std::string& program, const std::string& archive) {
    std::error_code error;
    // The size before appending is where the archive will begin, so it must be read first.
    const uintmax_t offset = std::filesystem::file_size(program, error);
    if (error) return false;
    std::ifstream in(archive, std::ios::binary);
    std::ofstream out(program, std::ios::binary | std::ios::app);
    if (!in || !out) return false;
    out << in.rdbuf();
    // The position after the copy gives the archive's length: a program of 1000 bytes and an
    // archive of 300 end at 1300, and the trailer records 1000 and 300.
    const auto end = static_cast<uintmax_t>(out.tellp());
    out << EbookTrailer(offset, end - offset);
    // Closing flushes the last bytes, so a full disk may show only now; the result is therefore
    // tested afterwards.
    out.close();
    return !out.fail();
}

}  // namespace

void TOvelStorageExe::GetDefaultDestination(std::string& path) { DefaultDestinationBesideProject(path, ".exe"); }

void TOvelStorageExe::GetOpenCaption(std::string& caption) {
    caption = deploy_text::LaunchEbookCaption(std::filesystem::path(Destination).filename().string());
}

void TOvelStorageExe::OpenDestination() { LaunchDetached(Destination, {}); }

bool TOvelStorageExe::SelectDestination() { return ChooseFile(deploy_text::kExeFilter, deploy_text::kExeExt); }

// Works only while SaveFiles has an archive open; at other times it reports a failed write.
int TOvelStorageExe::WriteFile(std::string_view bytes, const std::string& localName) {
    return Archive_ != nullptr && Archive_->Add(localName, bytes) ? kWritten : kWriteFailed;
}

std::string TOvelStorageExe::TargetName(const TOvelDepFile& file) const {
    // The file at index 3 becomes entry "2003", the same number that links to it carry.
    return std::to_string(kEbookResourceBase + file.Index);
}

void TOvelStorageExe::SaveFiles() {
    Succeeded = false;
    // Looked up before the work folder is made, so this early return has nothing to clean up.
    const std::string stub = FindViewerStub();
    if (stub.empty()) {
        Manager.SetLastError(std::string(deploy_text::kNoResource) + ": the viewer program tessarine-viewer was not found");
        Manager.Ask(std::string(deploy_text::kNoResource), deploy_text::kErrorCaption, TDeployDialogKind::Error,
                    TDeployButtons::OK);
        return;
    }
    const std::string work = MakeWorkFolder(".~exe");
    const std::string program = work + "temp.exe";
    bool copied = false;
    try {
        std::filesystem::copy_file(stub, program);
        const TDeployRunSettings& run = Manager.RunSettings();
        bool answeredCancel = false;
        {
            // The writer lives only in this block and Archive_ merely points to it for WriteFile.
            // The block ends before the finished archive is read back for appending.
            TZipWriter archive(work + "archive.zip", work + "spool");
            Archive_ = &archive;
            std::string index = "StartPage=" + std::to_string(kEbookResourceBase + Files->StartIndex) + "\r\n";
            index += "Title=" + OneLine(run.ProjectName) + "\r\n";
            if (PasswordProtected) index += "Signature=" + EbookSignature(Password) + "\r\n";
            // Added before SetPassword, so the start page, title and signature can be read without
            // the password.
            if (!archive.Add(std::string(kEbookIndexEntry), index)) throw std::runtime_error(archive.LastError());
            // Everything after the index needs the password.
            if (PasswordProtected) archive.SetPassword(Password);
            std::string types;
            for (int i = 0; i < Files->Count(); ++i) {
                // Entry names are bare numbers without an extension, so the type of each file is
                // listed separately, as in "2001=image/gif".
                types += std::to_string(kEbookResourceBase + i) + "=" + OneLine(Files->Get(i).MimeType) + "\r\n";
            }
            if (!archive.Add(std::string(kEbookTypesEntry), types)) throw std::runtime_error(archive.LastError());
            if (IncludeBookmarks) {
                archive.Add(std::to_string(kBookmarksPageResource),
                            JoinLines(BuildBookmarksPage(run.Bookmarks, run.ProjectName, *Files, true)));
                for (const TBookmarkImage& image : BookmarkImages()) {
                    archive.Add(std::to_string(image.Resource), image.Bytes);
                }
            }
            Cancelled = false;
            // The path serves only the write question; it shows the user the local name, while the
            // entry itself is named by its number.
            answeredCancel = !WriteAllFiles([this](const TOvelDepFile& file) { return Destination + "/" + file.LocalName; });
            // Only Cancel at a write question drops the archive. A cancelled run comes back as
            // true from WriteAllFiles, so the e-book is still built from the files added so far.
            if (answeredCancel) {
                archive.Discard();
            } else {
                Manager.RaiseCustomAction(std::string(deploy_text::kCompressing), -1);
                if (!archive.Close()) throw std::runtime_error("cannot write the e-book's pages: " + archive.LastError());
            }
            Archive_ = nullptr;
        }
        if (!answeredCancel) {
            // Packing must come before the archive is appended, since the trailer holds the
            // program's size at that moment and a later change of size would make it wrong. A
            // packer that cannot be run does not stop the export.
            if (const std::string packer = FindPacker(); !packer.empty()) {
                Manager.RaiseCustomAction(std::string(deploy_text::kPacking), -1);
                try {
                    RunAndWait(packer, {"-q", program});
                } catch (const ERunProgramError&) {
                    // The program stays unpacked.
                }
            }
            if (!AppendArchive(program, work + "archive.zip")) throw std::runtime_error("cannot build the e-book program");
            ::chmod(program.c_str(), 0755);
            copied = CopyWithRetry(program, Destination);
            // OpenDestination starts this file directly, so the copy needs the execute permission
            // too.
            if (copied) ::chmod(Destination.c_str(), 0755);
        }
    } catch (...) {
        // The writer is already destroyed when an exception gets here, so the pointer must be
        // cleared before anything can use it.
        Archive_ = nullptr;
        Manager.RaiseCustomAction(std::string(deploy_text::kDeletingTemporary), -1);
        DeleteWorkFolder();
        throw;
    }
    // Stays false after Cancel at a write question or at the copy's retry question; an exception
    // leaves the false set at the start.
    Succeeded = copied;
    Manager.RaiseCustomAction(std::string(deploy_text::kDeletingTemporary), -1);
    DeleteWorkFolder();
}

}  // namespace tessarine
