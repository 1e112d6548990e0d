// The engine's optional collaborators: the project document, the site trees,
// the application options, the dial-up connection and the bookmarks. The
// engine calls them only through these small interfaces, at the points where
// a crawl needs them; with none bound it downloads with default settings
// (user agent "Tessarine/1.0", no proxy, always connected) and keeps its
// lists in memory. The program binds the real objects through adapters.
//
// Ownership: none of them is owned by the engine; each bound object outlives
// it (or is unbound first, on the main thread, while the engine is ready).
//
// Threads: the document and tree calls come from any thread that changes a
// list (main, filter and connection threads) and must return quickly
// (queue the work); the options and dialer calls come from the main thread;
// the recorder is called from the connection threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/connection_info.h"
#include "engine/link.h"
#include "foundation/body_buffer.h"

namespace tessarine {

class TOvelDownload;

// The project document's index and content store, as the engine writes it.
class IDownloadDocument {
public:
    // While the document restores a project, list changes are its own doing
    // and are not written back.
    virtual bool IsLoading() const = 0;
    virtual void SetStatus(std::string_view url, uint8_t status) = 0;
    virtual void WriteInteger(std::string_view url, std::string_view key, int32_t value) = 0;
    virtual void WriteFloat(std::string_view url, std::string_view key, double value) = 0;
    virtual void WriteString(std::string_view url, std::string_view key, std::string_view value) = 0;
    // The document keeps `content` until it has stored it instead of taking a
    // copy (a body can be gigabytes, held in a file); nobody changes it any more.
    virtual void SaveContent(std::string_view url, std::shared_ptr<const TBodyBuffer> content) = 0;
    // Where the files of large bodies are made while they arrive: a folder
    // of the document's, on the file system that will store them.
    virtual std::filesystem::path BodyFolder() const = 0;
    // Drops the URL's index entry (and content).
    virtual void DeleteLink(std::string_view url) = 0;

protected:
    ~IDownloadDocument() = default;
};

// A project archive as the engine's extra data sees it while the project is
// saved (writer) or opened (reader).
class IDownloadArchiveWriter {
public:
    // Removes every entry of that name.
    virtual void Remove(std::string_view name) = 0;
    // Adds an entry (replacing one of the same name).
    virtual void Put(std::string_view name, std::string bytes) = 0;

protected:
    ~IDownloadArchiveWriter() = default;
};

class IDownloadArchiveReader {
public:
    // The entry's bytes; none when there is no such entry.
    virtual std::optional<std::string> Read(std::string_view name) = 0;

protected:
    ~IDownloadArchiveReader() = default;
};

// Something saved beside the project's links: a site tree, the bookmarks.
class IDownloadExtraData {
public:
    virtual void SaveToArchive(IDownloadArchiveWriter& archive, std::string_view entry) = 0;
    virtual void LoadFromArchive(IDownloadArchiveReader& archive, std::string_view entry) = 0;

protected:
    ~IDownloadExtraData() = default;
};

// A site tree of the project window. `image` is the link's state image
// (0 ready, 1 downloading, 2 queued, 3 failed, 4 ignored).
class IDownloadTree : public IDownloadExtraData {
public:
    virtual void AddLink(const TOvelLink& link, int image) = 0;
    virtual void DeleteLink(const TOvelLink& link) = 0;

protected:
    ~IDownloadTree() = default;
};

// The application options the engine reads.
class IDownloadOptions {
public:
    // The user-agent text of the options' internet connection.
    virtual std::string UserAgent() = 0;
    // Import the browser's cookies into each fetch ("UseMSIECookies").
    virtual bool UseBrowserCookies() = 0;
    virtual TOvelSocksInfo HTTPProxy() = 0;
    virtual TOvelSocksInfo FTPProxy() = 0;
    // Passive FTP through the FTP proxy ("PasvMode").
    virtual bool FTPPassive() = 0;
    // The end-of-download actions (disconnect, exit, shut-down), run when a
    // download has fetched everything.
    virtual void DownloadFinished(TOvelDownload& engine) = 0;

protected:
    ~IDownloadOptions() = default;
};

// The dial-up connection of the options.
class IDownloadDialer {
public:
    virtual bool Enabled() = 0;
    virtual bool PauseWhenNotConnected() = 0;
    virtual bool Connected() = 0;
    // Lets the dialer connect when it is configured to (may show its dialog).
    virtual void Connect() = 0;

protected:
    ~IDownloadDialer() = default;
};

// One HTTP request and its response as they went over the wire: the bytes
// the program sent, and the bytes the server answered before any decoding
// (chunked transfer coding and content coding kept), whatever the status.
struct TFetchExchange {
    std::string URL;        // the URL requested
    std::string Request;    // head and body as sent
    std::string Response;   // status line, header fields and body as received
    std::string IPAddress;  // of the server; empty when unknown
    std::chrono::system_clock::time_point Started;
};

// Where the fetches hand their exchanges while the crawl records a web
// archive. Record is called on the connection threads, several at once, for
// every exchange that completed (redirects and error statuses too; a
// transfer that broke off or was cut short is not handed over). It must not
// throw and should return quickly (it may wait a little when its queue is
// full, to keep the fetches from outrunning the disk).
class IFetchRecorder {
public:
    virtual void Record(TFetchExchange exchange) = 0;

protected:
    ~IFetchRecorder() = default;
};

}  // namespace tessarine
