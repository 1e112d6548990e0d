/*
 * Holds what the export targets share: working out the default destination, asking the user,
 * looping over the files and handling the temporary work folder. A target's SaveFiles calls
 * WriteAllFiles, which loads, prepares and releases one file at a time and hands its bytes to the
 * target's own WriteFile. Questions, progress and errors go through the manager, and cancelling is
 * noticed between files.
 */
#include "export/storage.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "export/deploy_manager.h"
#include "export/page_preparation.h"
#include "foundation/folder_tree.h"
#include "foundation/special_folders.h"

namespace tessarine {
namespace {

// Rounds to the nearest whole percent, so 2 of 3 gives 67; an empty total counts as finished and
// avoids a division by zero.
uint8_t Percent(size_t done, size_t total) {
    if (total == 0) return 100;
    return static_cast<uint8_t>(std::lround(100.0 * static_cast<double>(done) / static_cast<double>(total)));
}

}  // namespace

void TOvelStorageBase::GetDefaultDestination(std::string& path) { path.clear(); }
void TOvelStorageBase::GetOpenCaption(std::string& caption) { caption.clear(); }
void TOvelStorageBase::OpenDestination() {}

bool TOvelStorageBase::IsCancelled() const { return Cancelled.load() || Manager.Terminated(); }

// A document name without a folder is taken to lie in the download folder. With no project at all
// the name is "Untitled" and the folder stays empty, which makes the default destination a
// relative path.
void TOvelStorageBase::ProjectFileParts(std::string& name, std::string& folder) const {
    std::string file = Download != nullptr ? Download->Document().DocName() : std::string("Untitled.tsw");
    std::filesystem::path path(file);
    if (!path.has_parent_path() && Download != nullptr) {
        path = std::filesystem::path(Download->Document().DownloadFolder()) / path;
    }
    folder = path.parent_path().string();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    name = path.filename().string();
    // The name is cut before the first occurrence of the extension text.
    const std::string extension = path.extension().string();
    if (!extension.empty()) name = name.substr(0, name.find(extension));
}

// For a project /p/site.tsw the suffix ".chm" gives /p/site.chm, and the suffix "/" gives the
// folder /p/site/.
void TOvelStorageBase::DefaultDestinationBesideProject(std::string& path, std::string_view suffix) {
    std::string name;
    std::string folder;
    ProjectFileParts(name, folder);
    path = folder + name + std::string(suffix);
    Destination = path;
}

// Without a chooser, or when it returns nothing or an empty path, the result is false and
// Destination keeps its old value.
bool TOvelStorageBase::ChooseFile(std::string_view filter, std::string_view defaultExt) {
    if (!Manager.OnChooseDestination) return false;
    TDeployChooser request;
    request.Filter = std::string(filter);
    request.DefaultExt = std::string(defaultExt);
    request.InitialPath = Destination;
    std::optional<std::string> chosen = Manager.OnChooseDestination(request);
    if (!chosen || chosen->empty()) return false;
    Destination = *chosen;
    return true;
}

bool TOvelStorageBase::AskContinue(const std::string& path) {
    return Manager.Ask(deploy_text::UnableToWriteContinue(path), deploy_text::kWriteErrorCaption,
                       TDeployDialogKind::Error, TDeployButtons::OKCancel) == edaOK;
}

// A true result does not mean that every file was written: a cancelled run also ends the loop and
// returns true, as do skipped files and failures answered with OK. Callers that care must ask
// IsCancelled themselves.
bool TOvelStorageBase::WriteAllFiles(const std::function<std::string(const TOvelDepFile& file)>& failedText) {
    const TDeployRunSettings& run = Manager.RunSettings();
    const int count = Files->Count();
    for (int i = 0; i < count && !IsCancelled(); ++i) {
        TOvelDepFile& file = Files->Get(i);
        // Counts the files before this one, so four files report 0, 25, 50 and 75.
        Manager.RaiseSaveProgress(file, Percent(static_cast<size_t>(i), static_cast<size_t>(count)));
        if (!file.LoadContent()) {
            // A damaged stored copy: nothing to write, and no write question
            // about it; the run goes on and counts it.
            file.Release();
            Manager.ReportReadError(file);
            continue;
        }
        PrepareContent(file, *Files, run.Translation, [&](const std::string& message) {
            Manager.Ask(message, deploy_text::kErrorCaption, TDeployDialogKind::Error, TDeployButtons::OK);
        });
        // Must come before Release, because WriteFile gets only a view of Output.
        const bool written = WriteFile(file.Output, TargetName(file)) == kWritten;
        file.Release();
        if (!written && !AskContinue(failedText(file))) return false;
    }
    return true;
}

// Each OK tries the copy again, without limit. Only giving up records the error, so a copy that
// works at a later try leaves none behind.
bool TOvelStorageBase::CopyWithRetry(const std::string& source, const std::string& path) {
    for (;;) {
        std::error_code error;
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing, error);
        if (!error) return true;
        if (Manager.Ask(deploy_text::UnableToWriteRetry(path), deploy_text::kRetryCaption, TDeployDialogKind::Error,
                        TDeployButtons::OKCancel) != edaOK) {
            Manager.SetLastError("cannot write \"" + path + "\": " + error.message());
            return false;
        }
    }
}

std::string TOvelStorageBase::MakeWorkFolder(std::string_view extension) {
    const std::string base = Manager.RunSettings().WorkFolderBase;
    std::error_code error;
    std::filesystem::create_directories(base, error);
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> number(0, 999999);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // The closing slash lets callers append file names directly. mkdir fails on a name that
        // exists, so a folder left by another run is never taken over; only that failure is worth
        // another number.
        const std::string folder = base + "/temp" + std::to_string(number(random)) + std::string(extension) + "/";
        if (::mkdir(folder.c_str(), 0700) == 0) {
            WorkFolder_ = folder;
            return folder;
        }
        if (errno != EEXIST) break;
    }
    // With the name cleared, a later DeleteWorkFolder does nothing instead of deleting an earlier
    // folder's path again.
    WorkFolder_.clear();
    throw std::runtime_error("cannot create a work folder in \"" + base + "\": " + std::strerror(errno));
}

void TOvelStorageBase::DeleteWorkFolder() {
    if (!WorkFolder_.empty()) DeleteFolderTree(WorkFolder_);
}

}  // namespace tessarine
