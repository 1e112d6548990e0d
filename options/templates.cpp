/*
 * Keeps a list of templates, each pairing a file name with the ini store over that file. Choosing
 * a folder rebuilds the list from disk, and a folder created on that occasion is first filled with
 * the shipped files. Adding, finding and deleting then work on the list, while the document
 * reaches a template's store by name. The list owns its templates, so references to them or their
 * stores last only until they are deleted or the folder is set again.
 */
#include "options/templates.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "foundation/ascii_text.h"
#include "options/shared_resources.h"
#include "settings/settings_encoding.h"
#include "settings/settings_types.h"

namespace tessarine {
namespace {

namespace fs = std::filesystem;

bool IsTemplateFile(const fs::directory_entry& entry) {
    std::error_code error;
    if (!entry.is_regular_file(error)) return false;
    const std::string name = entry.path().filename().string();
    const std::string_view extension = TOvelTemplates::kExtension;
    // The name must be longer than the extension: "a.TTPL" is accepted, while ".ttpl" alone is
    // not.
    return name.size() > extension.size() &&
           SameTextNoCase(std::string_view(name).substr(name.size() - extension.size()), extension);
}

std::string IndexError(int index) { return "List index out of bounds (" + std::to_string(index) + ")"; }

}  // namespace

// The path is built from Name_, which is declared before Store_, because the parameter has been
// moved from by then. The folder must already end in "/".
TOvelTemplate::TOvelTemplate(std::string name, const std::string& folder)
    : Name_(std::move(name)), Store_(folder + Name_) {}

TOvelTemplates::TOvelTemplates(TComponentInterfaced* owner) : TComponentInterfaced(owner) {
    const std::string shared = SharedResourceDir();
    if (!shared.empty()) ShippedFolder = shared + "/templates";
}

void TOvelTemplates::InstallShippedTemplates() {
    std::error_code error;
    if (ShippedFolder.empty() || !fs::is_directory(ShippedFolder, error)) return;
    for (const fs::directory_entry& entry : fs::directory_iterator(ShippedFolder, error)) {
        if (!IsTemplateFile(entry)) continue;
        std::error_code copyError;  // one template that cannot be copied does not stop the others
        // A file already in the folder wins over the shipped one of the same name.
        fs::copy_file(entry.path(), fs::path(TemplateFolder_) / entry.path().filename(),
                      fs::copy_options::skip_existing, copyError);
    }
}

void TOvelTemplates::SetTemplateFolder(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    TemplateFolder_ = std::move(folder);
    // Frees the old templates before any early return, so a folder that is empty or cannot be
    // created leaves an empty list.
    Items_.clear();
    if (TemplateFolder_.empty()) return;
    std::error_code error;
    if (!fs::exists(TemplateFolder_, error)) {
        if (!fs::create_directories(TemplateFolder_, error)) return;
        // Runs only for a folder just created, so shipped templates the user has deleted do not
        // come back later.
        InstallShippedTemplates();
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(TemplateFolder_, error)) {
        if (IsTemplateFile(entry)) Items_.push_back(std::make_unique<TOvelTemplate>(entry.path().filename().string(), TemplateFolder_));
    }
}

TOvelTemplate& TOvelTemplates::Add(const std::string& name) {
    // The name is appended to the folder as it stands, so these checks keep the path inside it.
    // Duplicates are not refused here, and the extension is not added.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        throw std::invalid_argument("Invalid template name \"" + name + "\"");
    }
    Items_.push_back(std::make_unique<TOvelTemplate>(name, TemplateFolder_));
    return *Items_.back();
}

TOvelTemplate& TOvelTemplates::Get(int index) {
    // Checks the index for the other methods too, including the -1 that IndexOf gives for an
    // unknown name.
    if (index < 0 || index >= Count()) throw std::out_of_range(IndexError(index));
    return *Items_[index];
}

int TOvelTemplates::IndexOf(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        if (Items_[i]->Name() == name) return i;
    }
    return -1;
}

void TOvelTemplates::Delete(int index, bool deleteFile) {
    TOvelTemplate& item = Get(index);
    // The file goes first because its name lives in the item that the erase frees. Later templates
    // move down by one index.
    if (deleteFile) {
        std::error_code error;
        fs::remove(item.FileName(), error);
    }
    Items_.erase(Items_.begin() + index);
}

std::string TOvelTemplates::Description(int index) {
    TOvelTemplate& item = Get(index);
    return item.Name() + "\r\n\r\n" + SettingsSummary(item.Store());
}

std::string TOvelTemplates::SettingsSummary(IOvelCustomIniFile& store) {
    // Missing keys fall back to depth 0, any protocol and the starting directory, so an empty
    // store still gives three full lines.
    std::string text = "Download Depth : " + std::to_string(store.ReadInteger("FGeneral", "FLevelLimit", 0)) + "\r\n";
    switch (ReadEnumSetting(store, "FServerRules", "FServerRules", esrAll, esrStartingProtocolAnd)) {
        case esrAll: text += "Loading from any protocol"; break;
        case esrStartingProtocol: text += "Loading only from starting protocol"; break;
        case esrStartingProtocolAnd:
            text += "Loading only from protocols :";
            // The protocol flags matter only under this rule; with FHTTP and FFTP set the line
            // ends in " HTTP FTP".
            if (store.ReadBool("FServerRules", "FHTTP", false)) text += " HTTP";
            if (store.ReadBool("FServerRules", "FHTTPS", false)) text += " HTTPS";
            if (store.ReadBool("FServerRules", "FFTP", false)) text += " FTP";
            break;
    }
    text += "\r\n";
    switch (ReadEnumSetting(store, "FDirectoryRules", "DirectoryRules", edrOnlyStartingDirectory, edrKeywords)) {
        case edrOnlyStartingDirectory: text += "Loading files only from starting directory and below"; break;
        case edrAll: text += "Loading files from all directories"; break;
        case edrKeywords: text += "Loading files using custom keywords configuration"; break;
    }
    return text;
}

IOvelCustomIniFile& TOvelTemplates::AddTemplate(const std::string& name) {
    const int existing = IndexOf(name);
    // Looking the name up first keeps repeated saves from listing it twice. On reuse the object
    // stays the same, so its existing references remain valid.
    TOvelTemplate& item = existing >= 0 ? *Items_[existing] : Add(name);
    std::error_code error;
    fs::remove(item.FileName(), error);
    return item.Store();
}

IOvelCustomIniFile& TOvelTemplates::TemplateStore(const std::string& name) { return Get(IndexOf(name)).Store(); }

}  // namespace tessarine
