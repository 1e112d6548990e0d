/*
 * Builds the export's messages and captions that contain a path or name, each function passing its
 * own wording to one quoting helper.
 */
#include "export/deploy_types.h"

namespace tessarine::deploy_text {
namespace {

// Adds the quotation marks but no spaces, so callers put those into `before` and `after`. The
// value goes in unchanged, without escaping.
std::string Quoted(std::string_view before, std::string_view value, std::string_view after) {
    std::string text(before);
    text += '"';
    text += value;
    text += '"';
    text += after;
    return text;
}

}  // namespace

std::string UnableToWriteContinue(std::string_view path) {
    return Quoted("Unable to write ", path, ". Press OK if you want to continue or Cancel to abort");
}

std::string UnableToWriteRetry(std::string_view path) { return Quoted("Unable to write ", path, ". Press OK to retry."); }

std::string OpenFolderCaption(std::string_view folder) { return Quoted("Open ", folder, " folder"); }
std::string LaunchEbookCaption(std::string_view name) { return Quoted("Launch ", name, " ebook"); }
std::string OpenEbookCaption(std::string_view name) { return Quoted("Open ", name, " ebook"); }

}  // namespace tessarine::deploy_text
