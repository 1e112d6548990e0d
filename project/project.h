// TOvelProject: one open project as every front end uses it — the crawl
// engine, its document and the binding between them. The engine writes its
// list changes and fetched content through the document; the document
// restores the engine's settings, lists and extra data ("BulkLinks.dat",
// site trees, bookmarks) when a project file is opened, and saves them with
// the project.
//
// Ownership: owns the engine and the document; the main loop outlives it.
// The engine goes first on destruction (it may still write to the document
// while it stops).
//
// Threads: everything on the main thread (the thread of `mainLoop`); the
// engine and the document call the binding from their own threads as their
// headers describe.
#pragma once

#include <memory>
#include <string>

#include "engine/download.h"
#include "foundation/main_loop.h"
#include "document/document.h"

namespace tessarine {

class TOvelProject final : private IDownloadDocument {
public:
    // `cacheFolder`: where the document makes its working folder (empty: the
    // user's cache folder).
    explicit TOvelProject(IMainLoop& mainLoop, const std::string& cacheFolder = {});
    ~TOvelProject();
    TOvelProject(const TOvelProject&) = delete;
    TOvelProject& operator=(const TOvelProject&) = delete;

    TOvelDownload& Engine() { return *Engine_; }
    TOvelDocument& Document() { return *Document_; }
    IMainLoop& MainLoop() { return MainLoop_; }

    // Opens a project file into this (new) project: settings, lists, content
    // index and extra data. False when the document could not open it (its
    // OnLoadError event says why).
    bool Open(const std::string& fileName);
    // Saves to the document's file name (the save dialog hook or an
    // auto-save name when it has none). False when the save failed.
    bool Save(bool automatic = false);
    // Saves under `fileName`, which becomes the project's file name.
    bool SaveAs(const std::string& fileName);

private:
    // IDownloadDocument: the engine's writes, queued on the document.
    bool IsLoading() const override;
    void SetStatus(std::string_view url, uint8_t status) override;
    void WriteInteger(std::string_view url, std::string_view key, int32_t value) override;
    void WriteFloat(std::string_view url, std::string_view key, double value) override;
    void WriteString(std::string_view url, std::string_view key, std::string_view value) override;
    void SaveContent(std::string_view url, std::shared_ptr<const TBodyBuffer> content) override;
    std::filesystem::path BodyFolder() const override;
    void DeleteLink(std::string_view url) override;

    void BindDocumentHooks();
    // Runs a load or save with the engine showing it in its state, unless the
    // engine is busy downloading (an auto-save must not pause the crawl).
    template <class Work>
    bool WithEngineState(TOvelState state, Work work);

    IMainLoop& MainLoop_;
    std::unique_ptr<TOvelDocument> Document_;
    std::unique_ptr<TOvelDownload> Engine_;
};

}  // namespace tessarine
