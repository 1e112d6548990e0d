// Opening a project file into a document: the copy into the working folder,
// the engine's hooks, the index and one link per index section.
#include <cmath>
#include <filesystem>
#include <vector>

#include "document/document.h"
#include "foundation/ascii_text.h"
#include "foundation/file_kind.h"
#include "foundation/regional_settings.h"
#include "document/document_working_folder.h"
#include "foundation/log_sink.h"

namespace tessarine {
namespace {

constexpr const char* kLoadingText = "Loading...";
// Links handed to the main thread per round trip: enough to make the trip
// cheap, few enough to keep the main loop responsive.
constexpr size_t kLinkBatch = 256;

// The working archive keeps the project file's own name unless that name is
// the content spool's.
std::string WorkingArchiveName(const std::string& fileName) {
    std::string name = std::filesystem::path(fileName).filename().string();
    if (name.empty() || name == "." || name == ".." || SameTextNoCase(name, kContentSpoolName)) return "project.tsw";
    return name;
}

}  // namespace

bool TOvelDocument::Open(const std::string& fileName) {
    if (PasswordGate && !PasswordGate(fileName)) return false;
    TDocStatus expected = dsReady;
    if (!Status_.compare_exchange_strong(expected, dsLoading)) return false;
    const std::string previousName = DocName();
    SetDocNameRaw(fileName);
    CancelLoad_ = false;

    bool succeeded = false;
    RunWorker([&] { succeeded = LoadNow(fileName); }, [this] {
        if (OnLoadBegin) OnLoadBegin(*this);
    });

    // A failed open must not leave the document named after a file it does
    // not hold: a later save would overwrite that file with another project.
    if (!succeeded) SetDocNameRaw(previousName);
    if (OnLoadEnd) OnLoadEnd(*this);
    Status_ = dsReady;
    SetChanged(false);
    return succeeded;
}

bool TOvelDocument::LoadNow(const std::string& fileName) {
    const std::filesystem::path copy = std::filesystem::path(Folder_) / WorkingArchiveName(fileName);
    // A pipe or device is never opened: reading a pipe waits for a writer.
    if (!NonFileKind(fileName).empty()) {
        RaiseLoadError(feCantRead);
        return false;
    }
    try {
        CopyFileReplacing(fileName, copy);
    } catch (...) {
        RaiseLoadError(feCantRead);
        return false;
    }
    try {
        auto archive = std::make_unique<TLhaArchive>(copy);
        if (ArchiveOpenedHook) {
            OnMainThread([&] { ArchiveOpenedHook(copy.filename().string(), *archive); }, /*wait=*/true);
        }
        // The index grows with the links a crawl met and may be far larger
        // than the memory one text should take: it is read mapped.
        const std::optional<TLhaMappedMember> indexText = archive->MapMember("index.dat", Folder_);
        TOvelMemIniFile links(std::string(), /*urlSections=*/true);  // one section per link, by URL
        if (indexText) links.LoadFromText(indexText->Bytes());
        if (const std::optional<std::string> settingsText = archive->ReadMember("settings.dat")) {
            TOvelMemIniFile settings;
            settings.LoadFromText(*settingsText);
            OnMainThread(
                [&] {
                    if (LoadSettingsHook) LoadSettingsHook(settings, /*templateMode=*/false);
                    if (OnLoadExtra) OnLoadExtra(*this, settings);
                },
                /*wait=*/true);
        }
        Jobs_->Bind(std::move(archive), indexText ? indexText->Bytes() : std::string_view());
        LoadLinks(links);
    } catch (...) {
        RaiseLoadError(feInvalidDoc);
        return false;
    }
    return true;
}

struct TOvelDocument::TLoadedLink {
    std::unique_ptr<TOvelLink> Link;
    int32_t Status = 0;
    int Percent = -1;  // the progress to report after the link, or -1
};

void TOvelDocument::LoadLinks(TOvelMemIniFile& links) {
    std::vector<std::string> sections;
    links.ReadSections(sections);
    const double now = NowAsDays();
    int lastPercent = -1;
    std::vector<TLoadedLink> batch;
    for (size_t i = 0; i < sections.size() && !CancelLoad_.load(); ++i) {
        const std::string& url = sections[i];
        auto link = std::make_unique<TOvelLink>(links.ReadString(url, "PAGE", url));
        link->SetRawLink(url);
        link->SetLevel(links.ReadInteger(url, "LEVEL", 0));
        link->SetLastModified(links.ReadFloat(url, "LASTMODIFIED", now));
        const int32_t status = links.ReadInteger(url, "STATUS", 0);
        switch (status) {
            case 0:
                link->SetSize(links.ReadInteger(url, "SIZE", 0));
                break;
            case 2:
                link->SetErrorText(links.ReadString(url, "ERROR", ""));
                break;
            case 3:
                link->SetReason(links.ReadString(url, "REASON", ""));
                break;
            case 4:
                link->SetRawLink("mailto:" + url);
                break;
            default:
                break;
        }
        int percent = -1;
        if (OnLoadProgress) {
            const double left = static_cast<double>(sections.size() - i - 1);
            const int current = static_cast<int>(std::lround(100.0 - left / static_cast<double>(sections.size()) * 100.0));
            if (current != lastPercent) percent = lastPercent = current;
        }
        batch.push_back({std::move(link), status, percent});
        if (batch.size() == kLinkBatch) DeliverLinks(batch);
    }
    DeliverLinks(batch);
}

void TOvelDocument::DeliverLinks(std::vector<TLoadedLink>& batch) {
    if (batch.empty()) return;
    OnMainThread(
        [&] {
            for (TLoadedLink& loaded : batch) {
                if (LinkLoadedHook) LinkLoadedHook(std::move(loaded.Link), loaded.Status);
                if (loaded.Percent < 0 || !OnLoadProgress) continue;
                try {
                    OnLoadProgress(*this, kLoadingText, static_cast<uint8_t>(loaded.Percent));
                } catch (...) {
                    LogCaught("document: open progress");
                    // A progress display that fails must not fail the open.
                }
            }
        },
        /*wait=*/true);
    batch.clear();
}

void TOvelDocument::RaiseLoadError(TFileError error) {
    if (!OnLoadError) return;
    try {
        OnMainThread([&] { OnLoadError(*this, error); }, /*wait=*/true);
    } catch (...) {
        LogCaught("document: open");
        // The open fails either way.
    }
}

}  // namespace tessarine
