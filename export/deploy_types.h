// The vocabulary of the export: the targets, what a run exports, the
// questions a run asks its front end, and every message and status text the
// export shows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessarine {

enum TOvelStorageType : uint8_t { estFolder, estZip, estEbook, estExe };

// What a run exports. (The engine's transfer direction already has the name
// TOvelWorkMode.) evmBookmarks keeps its odd prefix: front ends and plug-ins
// know it by it.
enum TOvelDeployWorkMode : uint8_t { ewmAll, ewmSelected, evmBookmarks };

enum TOvelDeployFileKind : uint8_t { edfkArchive, edfkAudio, edfkImages, edfkText, edfkVideo };

// A set of TOvelDeployFileKind, one bit per kind.
using TOvelDeployFilesKind = uint8_t;
constexpr TOvelDeployFilesKind DeployKindBit(TOvelDeployFileKind kind) {
    return static_cast<TOvelDeployFilesKind>(1u << kind);
}
// All five kinds: what a whole-project export uses.
inline constexpr TOvelDeployFilesKind kAllDeployFileKinds = 31;

// ---- questions to the user

enum class TDeployDialogKind : uint8_t { Error, Confirmation, Information };
enum class TDeployButtons : uint8_t { OK, OKCancel, YesNo };
// The answer codes of the message dialog.
enum TDeployAnswer : int { edaOK = 1, edaCancel = 2, edaYes = 6, edaNo = 7 };

struct TDeployQuestion {
    std::string Text;
    std::string Caption;
    TDeployDialogKind Kind = TDeployDialogKind::Error;
    TDeployButtons Buttons = TDeployButtons::OK;
};

// Answers a question; runs on the main thread.
using TDeployAskHook = std::function<TDeployAnswer(const TDeployQuestion& question)>;

// What a destination chooser is asked to show: a folder browser or a save dialog.
struct TDeployChooser {
    bool Folder = false;         // folder browser (file-system folders only)
    std::string Title;           // folder browser: its title
    std::string Filter;          // save dialog: "Zip Files|*.zip"
    std::string DefaultExt;      // save dialog: "*.zip"
    std::string InitialPath;     // the current destination
    bool OverwritePrompt = true;
    bool HideReadOnly = true;
    bool Resizable = true;
};

// Returns the chosen path, or nullopt when the user cancelled; main thread.
using TDeployChooseHook = std::function<std::optional<std::string>(const TDeployChooser& request)>;

// ---- texts ("{x}" marks an inserted value)
namespace deploy_text {

inline constexpr std::string_view kCancelQuestion = "Are you sure you want to cancel this operation";
inline constexpr std::string_view kCancelCaption = "Stop";

inline constexpr std::string_view kWriteErrorCaption = "Write error";
// Folder, executable and e-book files; the zip target names the archive.
std::string UnableToWriteContinue(std::string_view path);
inline constexpr std::string_view kRetryCaption = "Write Error";
std::string UnableToWriteRetry(std::string_view path);

inline constexpr std::string_view kErrorCaption = "Error";
inline constexpr std::string_view kNoResource = "Could not load the resource dll";

inline constexpr std::string_view kPacking = "Packing ebook .....";
inline constexpr std::string_view kCompiling = "Compiling HTML Help .....";
inline constexpr std::string_view kDeletingTemporary = "Deleting Temporary Files";
// The archive targets compress while their archive is written at the end.
inline constexpr std::string_view kCompressing = "Compressing files .....";

inline constexpr std::string_view kMissingCompiler =
    "There is no HTML Help compiler selected. Please go to Options > Export and follow the wizard that will "
    "guide you through the configuration process.";
inline constexpr std::string_view kMissingCompilerCaption = "Missing Compiler";
inline constexpr std::string_view kCompileError =
    "Error compiling the HTML Help. Please go to Options dialog and select other compiler.";
inline constexpr std::string_view kCompileErrorCaption = "Compile Error";

inline constexpr std::string_view kChooseFolder = "Choose destination folder";
inline constexpr std::string_view kZipFilter = "Zip Files|*.zip";
inline constexpr std::string_view kZipExt = "*.zip";
inline constexpr std::string_view kExeFilter = "Application|*.exe";
inline constexpr std::string_view kExeExt = "*.exe";
inline constexpr std::string_view kChmFilter = "Microsoft HTML Help file|*.chm";
inline constexpr std::string_view kChmExt = "*.chm";

std::string OpenFolderCaption(std::string_view folder);  // Open "{folder}" folder
std::string LaunchEbookCaption(std::string_view name);   // Launch "{name}" ebook
std::string OpenEbookCaption(std::string_view name);     // Open "{name}" ebook

// The status texts a front end shows for the events of a run.
inline constexpr std::string_view kWorking = "Working ...";
inline constexpr std::string_view kCreatingIndex = "Creating files index ...";
inline constexpr std::string_view kIndexReady = "Files index ready.";
inline constexpr std::string_view kSavingFiles = "Saving files ....";
inline constexpr std::string_view kFilesCopied = "Files copied. Finishing all tasks";
inline constexpr std::string_view kDone = "Done.";
inline constexpr std::string_view kCancelled = "Cancelled.";

}  // namespace deploy_text
}  // namespace tessarine
