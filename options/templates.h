// Project templates: saved sets of project settings without the
// project-specific part (name, start URLs, description), one ".ttpl" file
// each in the templates folder (the configuration folder + "Templates/").
// The first time that folder is used the program's shipped templates are
// copied into it. The project document saves and applies templates through
// IOvelDocTemplates.
//
// Owned by the main window; main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ini_files.h"
#include "foundation/interfaced.h"
#include "document/document.h"

namespace tessarine {

class TOvelTemplate final : public TObjectInterfaced {
public:
    TOvelTemplate(std::string name, const std::string& folder);

    // The file name in the folder, extension included.
    const std::string& Name() const { return Name_; }
    const std::string& FileName() const { return Store_.FileName(); }
    // The template's settings; the file comes into being with the first write.
    TOvelIniFile& Store() { return Store_; }

private:
    std::string Name_;
    TOvelIniFile Store_;
};

class TOvelTemplates final : public TComponentInterfaced, public IOvelDocTemplates {
public:
    static constexpr const char* kExtension = ".ttpl";
    static constexpr const char* kFolderName = "Templates";

    explicit TOvelTemplates(TComponentInterfaced* owner = nullptr);

    // The folder, ending in "/" (empty: none).
    const std::string& TemplateFolder() const { return TemplateFolder_; }
    // Stores the folder and lists its "*.ttpl" files anew, in the order the
    // file system gives them (no file is touched). A folder that does not
    // exist yet is created and receives a copy of the shipped templates.
    void SetTemplateFolder(std::string folder);
    // Where the shipped templates come from; SharedResourceDir() + "/templates"
    // unless set.
    std::string ShippedFolder;

    // A new template over the folder + `name`. A name that is empty, "." or
    // "..", or holds "/" (it would leave the folder) throws std::invalid_argument.
    TOvelTemplate& Add(const std::string& name);
    int Count() const { return static_cast<int>(Items_.size()); }
    // Throws std::out_of_range for an index outside the list.
    TOvelTemplate& Get(int index);
    // Exact, case-sensitive comparison; -1 when absent.
    int IndexOf(std::string_view name) const;
    // Removes and frees the template; with `deleteFile` its file goes too.
    void Delete(int index, bool deleteFile);
    // The name, CR LF CR LF and the settings summary of the file.
    std::string Description(int index);

    // The summary of a template's settings: its download depth, server rule
    // and directory rule, one line each, separated by CR LF.
    static std::string SettingsSummary(IOvelCustomIniFile& store);

    // IOvelDocTemplates. AddTemplate reuses a template of the same name,
    // emptying its file first, so no key of the old settings stays behind.
    IOvelCustomIniFile& AddTemplate(const std::string& name) override;
    // Throws std::out_of_range when there is no such template.
    IOvelCustomIniFile& TemplateStore(const std::string& name) override;

private:
    void InstallShippedTemplates();

    std::string TemplateFolder_;
    std::vector<std::unique_ptr<TOvelTemplate>> Items_;
};

}  // namespace tessarine
