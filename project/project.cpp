/*
 * Joins the crawl engine and the document of one project. In one direction the engine sees the
 * project as its IDownloadDocument, and each such call is passed on to the document. In the other,
 * hooks set on the document let it save and restore the engine's settings, links and extra data
 * while a project file is written or read. Open and Save run the document's work with the engine's
 * state changed for that time.
 */
#include "project/project.h"

#include <optional>

namespace tessarine {
namespace {

class TArchiveReader final : public IDownloadArchiveReader {
public:
    // Keeps a reference only, so the adapter must not outlive the hook call that lends the
    // archive; the same goes for the batch in TArchiveWriter.
    explicit TArchiveReader(const TLhaArchive& archive) : Archive_(archive) {}
    std::optional<std::string> Read(std::string_view name) override { return Archive_.ReadMember(name); }

private:
    const TLhaArchive& Archive_;
};

class TArchiveWriter final : public IDownloadArchiveWriter {
public:
    explicit TArchiveWriter(TDocArchiveBatch& batch) : Batch_(batch) {}
    void Remove(std::string_view name) override { Batch_.Remove(std::string(name)); }
    void Put(std::string_view name, std::string bytes) override { Batch_.Put(std::string(name), std::move(bytes)); }

private:
    TDocArchiveBatch& Batch_;
};

}  // namespace

TOvelProject::TOvelProject(IMainLoop& mainLoop, const std::string& cacheFolder)
    : MainLoop_(mainLoop),
      Document_(std::make_unique<TOvelDocument>(nullptr, &mainLoop, cacheFolder)),
      Engine_(std::make_unique<TOvelDownload>(mainLoop)) {
    Engine_->SetDocument(this);
    // Open and Save depend on these hooks: without them the document has no way to reach the
    // engine's settings and lists.
    BindDocumentHooks();
}

TOvelProject::~TOvelProject() {
    // The engine may still call the overrides below while it is destroyed, and those use
    // Document_.
    Engine_.reset();
    Document_.reset();
}

void TOvelProject::BindDocumentHooks() {
    TOvelDocument& document = *Document_;
    document.SaveSettingsHook = [this](IOvelCustomIniFile& store, bool templateMode) {
        Engine_->SaveSettings(store, templateMode);
    };
    document.LoadSettingsHook = [this](IOvelCustomIniFile& store, bool templateMode) {
        Engine_->LoadSettings(store, templateMode);
    };
    document.LinkLoadedHook = [this](std::unique_ptr<TOvelLink> link, int32_t status) {
        // Ownership of the restored link passes to the engine.
        Engine_->AddRestoredLink(std::move(link), status);
    };
    document.ArchiveOpenedHook = [this](const std::string&, const TLhaArchive& archive) {
        TArchiveReader reader(archive);
        Engine_->LoadExtraData(reader);
    };
    document.ArchiveSavingHook = [this](const std::string&, TDocArchiveBatch& batch) {
        TArchiveWriter writer(batch);
        Engine_->SaveExtraData(writer);
    };
}

template <class Work>
bool TOvelProject::WithEngineState(TOvelState state, Work work) {
    const TOvelState before = Engine_->State();
    // Only an idle engine changes state: a save goes edsReady, edsSaving, edsReady, while in any
    // other state the work runs and the state is left alone.
    const bool show = before == edsReady;
    if (show) Engine_->SetState(state);
    bool result = false;
    try {
        result = work();
    } catch (...) {
        // Without this, a load or save that throws would leave the engine showing edsLoading or
        // edsSaving.
        if (show) Engine_->SetState(before);
        throw;
    }
    if (show) Engine_->SetState(before);
    return result;
}

bool TOvelProject::Open(const std::string& fileName) {
    return WithEngineState(edsLoading, [&] { return Document_->Open(fileName); });
}

bool TOvelProject::Save(bool automatic) {
    return WithEngineState(edsSaving, [&] { return Document_->Save(automatic); });
}

bool TOvelProject::SaveAs(const std::string& fileName) {
    // Save takes no file name, so the document has to know it first.
    Document_->SetDocName(fileName);
    return Save(false);
}

// Asks the document and not the engine, whose state WithEngineState leaves alone when it is busy.
bool TOvelProject::IsLoading() const { return Document_->Status() == dsLoading; }

void TOvelProject::SetStatus(std::string_view url, uint8_t status) { Document_->SetStatus(url, status); }

void TOvelProject::WriteInteger(std::string_view url, std::string_view key, int32_t value) {
    Document_->WriteInteger(url, key, value);
}

void TOvelProject::WriteFloat(std::string_view url, std::string_view key, double value) {
    Document_->WriteFloat(url, key, value);
}

void TOvelProject::WriteString(std::string_view url, std::string_view key, std::string_view value) {
    Document_->WriteString(url, key, value);
}

void TOvelProject::SaveContent(std::string_view url, std::shared_ptr<const TBodyBuffer> content) {
    // Hands on the shared buffer itself, so the body is not copied here.
    Document_->SaveSharedContent(url, std::move(content));
}

std::filesystem::path TOvelProject::BodyFolder() const { return Document_->Folder(); }

void TOvelProject::DeleteLink(std::string_view url) { Document_->DeleteLink(url); }

}  // namespace tessarine
