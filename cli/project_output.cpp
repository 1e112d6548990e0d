/*
 * Checks an output path before the work and saves the project to it afterwards, lending the
 * document two callbacks for the length of the save.
 */
#include "cli/project_output.h"

#include <unistd.h>

#include <stdexcept>
#include <system_error>

namespace tessarine::cli {

namespace fs = std::filesystem;

void CheckOutputFile(const fs::path& output, bool mayReplace) {
    std::error_code error;
    // A bare name such as site.tsw has no parent path, so the current folder is checked.
    const fs::path folder = output.has_parent_path() ? output.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, error)) {
        throw std::runtime_error(output.string() + ": the folder " + folder.string() + " does not exist");
    }
    if (::access(folder.c_str(), W_OK) != 0) {
        throw std::runtime_error(output.string() + ": the folder " + folder.string() + " is not writable");
    }
    // This comes before the mayReplace test because a folder is refused even when replacing is
    // allowed.
    if (fs::is_directory(output, error)) throw std::runtime_error(output.string() + ": is a folder");
    if (fs::exists(output, error) && !mayReplace) {
        throw std::runtime_error(output.string() + ": the file exists (--force replaces it)");
    }
}

void SaveProjectAs(TOvelProject& project, const fs::path& output, TProgressLine& progress) {
    TOvelDocument& document = project.Document();
    document.OnSaveProgress = [&](TOvelDocument&, const std::string&, uint8_t percent) {
        progress.Show("Saving " + output.string() + " ... " + std::to_string(percent) + "%");
    };
    // No retry on a failed copy: the command reports the failure.
    document.ErrorBox = [](const std::string&, const std::string&) { return false; };
    const bool saved = project.SaveAs(fs::absolute(output).string());
    progress.Clear();
    // The progress callback refers to this call's parameters, so it must not stay on the document.
    document.OnSaveProgress = nullptr;
    document.ErrorBox = nullptr;
    if (!saved) throw std::runtime_error(output.string() + ": the project could not be saved");
}

}  // namespace tessarine::cli
