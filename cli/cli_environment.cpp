#include "cli/cli_environment.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "options/default_template.h"

namespace tessarine::cli {
namespace {

namespace fs = std::filesystem;

bool IsFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

}  // namespace

TCliEnvironment::TCliEnvironment()
    // No main loop: the disconnect clock (timed disconnect, exit or
    // shut-down) belongs to the desktop program.
    : Options_(std::make_unique<TOvelOptions>(nullptr)),
      Binding_(std::make_unique<TOptionsDownloadBinding>(*Options_)) {
    Options_->LoadOptions();
}

TOvelTemplates& TCliEnvironment::Templates() {
    if (!Templates_) {
        Templates_ = std::make_unique<TOvelTemplates>();
        Templates_->SetTemplateFolder(Options_->ConfigFolder() + "/" + TOvelTemplates::kFolderName + "/");
    }
    return *Templates_;
}

void TCliEnvironment::Bind(TOvelProject& project) {
    project.Engine().SetOptions(this);
    project.Document().SetTemplates(&Templates());
}

void TCliEnvironment::ApplyTemplate(TOvelProject& project, const std::string& nameOrFile) {
    TOvelDocument& document = project.Document();
    TOvelTemplates& templates = Templates();
    const auto applyFrom = [&](TOvelTemplates& list, const std::string& name) {
        document.SetTemplates(&list);
        try {
            document.ApplyTemplate(name);
        } catch (...) {
            document.SetTemplates(&templates);
            throw;
        }
        document.SetTemplates(&templates);
    };

    if (nameOrFile.empty()) {
        if (templates.IndexOf(kDefaultTemplateName) >= 0) return applyFrom(templates, kDefaultTemplateName);
        // The user removed it from the templates folder: the shipped one, or
        // the values it is made from.
        std::error_code error;
        if (!templates.ShippedFolder.empty() && IsFile(fs::path(templates.ShippedFolder) / kDefaultTemplateName)) {
            FileTemplates_ = std::make_unique<TOvelTemplates>();
            FileTemplates_->SetTemplateFolder(templates.ShippedFolder);
            if (FileTemplates_->IndexOf(kDefaultTemplateName) >= 0) {
                return applyFrom(*FileTemplates_, kDefaultTemplateName);
            }
        }
        project.Engine().ChangeSettings(ApplyDefaultTemplateValues);
        return;
    }

    if (nameOrFile.find('/') == std::string::npos) {
        for (const std::string& name : {nameOrFile, nameOrFile + TOvelTemplates::kExtension}) {
            if (templates.IndexOf(name) >= 0) return applyFrom(templates, name);
        }
    }
    const fs::path file(nameOrFile);
    if (!IsFile(file)) {
        throw std::runtime_error("template \"" + nameOrFile + "\": no such template in " +
                                 templates.TemplateFolder() + " and no such file");
    }
    std::error_code error;
    const fs::path absolute = fs::absolute(file, error);
    FileTemplates_ = std::make_unique<TOvelTemplates>();
    FileTemplates_->SetTemplateFolder(absolute.parent_path().string());
    const std::string name = absolute.filename().string();
    if (FileTemplates_->IndexOf(name) < 0) FileTemplates_->Add(name);
    applyFrom(*FileTemplates_, name);
}

std::string TCliEnvironment::UserAgent() { return Binding_->UserAgent(); }

bool TCliEnvironment::UseBrowserCookies() { return Binding_->UseBrowserCookies(); }

TOvelSocksInfo TCliEnvironment::HTTPProxy() { return Binding_->HTTPProxy(); }

TOvelSocksInfo TCliEnvironment::FTPProxy() { return Binding_->FTPProxy(); }

bool TCliEnvironment::FTPPassive() { return Binding_->FTPPassive(); }

void TCliEnvironment::DownloadFinished(TOvelDownload&) {
    // The end-of-download actions are the desktop program's.
}

}  // namespace tessarine::cli
