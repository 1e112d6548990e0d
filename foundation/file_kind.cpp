/*
 * Turns the file type that the system reports for a path into a phrase for an error message, with
 * an empty string meaning there is nothing to object to.
 */
#include "foundation/file_kind.h"

namespace tessarine {

std::string NonFileKind(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    switch (fs::status(path, error).type()) {
        case fs::file_type::regular:
        case fs::file_type::not_found:
        // `none` is how `status` reports an error through the error code, so a path that cannot be
        // examined also gives an empty result.
        case fs::file_type::none:
            return {};
        case fs::file_type::directory:
            return "a folder";
        case fs::file_type::fifo:
            return "a named pipe (FIFO)";
        case fs::file_type::block:
        case fs::file_type::character:
            return "a device";
        case fs::file_type::socket:
            return "a socket";
        default:
            return "not a regular file";
    }
}

}  // namespace tessarine
