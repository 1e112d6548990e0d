/*
 * Reads the file once with TQuickDocReader to find out whether it needs a password, and only then
 * opens it through OpenProject.
 */
#include "cli/protected_project.h"

#include <filesystem>
#include <ostream>

#include "cli/open_project.h"
#include "document/quick_doc_reader.h"

namespace tessarine::cli {

std::unique_ptr<TOvelProject> OpenUnprotectedProject(const std::string& fileName, IMainLoop& loop,
                                                     std::ostream& err) {
    std::error_code error;
    if (std::filesystem::is_regular_file(fileName, error)) {
        try {
            TQuickDocReader reader;
            reader.Read(fileName, "");
        } catch (const EQuickDocError& e) {
            // Only the message text tells the password case apart from other EQuickDocError
            // exceptions, since they share one type.
            if (std::string(e.what()) == TQuickDocReader::kPasswordRequired) {
                err << "tessarine-cli: " << fileName << ": the project is protected by a password\n";
                return nullptr;
            }
            // Anything else: the open below says what is wrong with the file.
        }
    }
    return OpenProject(fileName, loop, err);
}

}  // namespace tessarine::cli
