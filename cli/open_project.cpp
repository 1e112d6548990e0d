/*
 * Turns away anything that is not a regular file, then opens the project with a temporary handler
 * that notes why a load failed, for use in the error line.
 */
#include "cli/open_project.h"

#include "foundation/file_kind.h"

#include <filesystem>
#include <ostream>

namespace tessarine::cli {

std::unique_ptr<TOvelProject> OpenProject(const std::string& fileName, IMainLoop& loop, std::ostream& err) {
    if (const std::string kind = NonFileKind(fileName); !kind.empty()) {
        err << "tessarine-cli: " << fileName << ": is " << kind << ", not a project file\n";
        return nullptr;
    }
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(fileName, ignored)) {
        err << "tessarine-cli: " << fileName << ": no such project file\n";
        return nullptr;
    }
    auto project = std::make_unique<TOvelProject>(loop);
    // This wording stands when Open fails without calling the handler.
    std::string reason = "cannot be opened";
    project->Document().OnLoadError = [&](TOvelDocument&, TFileError error) {
        reason = error == feCantRead ? "cannot be read" : "is not a Tessarine project file or is damaged";
    };
    if (!project->Open(fileName)) {
        err << "tessarine-cli: " << fileName << ": " << reason << '\n';
        return nullptr;
    }
    // The handler refers to the local reason, so it must not outlive this call.
    project->Document().OnLoadError = nullptr;
    return project;
}

}  // namespace tessarine::cli
