/*
 * Builds a ZIP package from a recorded web archive, its index lines and its page list, with a
 * manifest of hashes. The texts are made and hashed first, the manifest is made from those hashes
 * and the digest from the manifest, and only then is the ZIP opened and filled. libzip reads its
 * sources when the ZIP is closed, so the texts and the archive file must stay as they are until
 * Close returns. Failures are thrown, and a package that was not closed is discarded.
 */
#include "warc/wacz_package.h"

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "warc/json_text.h"
#include "warc/warc_digest.h"
#include "warc/warc_record.h"

namespace tessarine {
namespace {

constexpr std::string_view kWaczVersion = "1.1.1";

// A package being written: the entries' texts live here until the ZIP is closed.
class TWaczZip {
public:
    explicit TWaczZip(const std::filesystem::path& destination) : Path_(destination.string()) {
        int error = 0;
        Zip_ = zip_open(Path_.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (Zip_ == nullptr) {
            zip_error_t details;
            zip_error_init_with_code(&details, error);
            const std::string message = "cannot create " + Path_ + ": " + zip_error_strerror(&details);
            zip_error_fini(&details);
            throw std::runtime_error(message);
        }
    }
    // After a successful Close the handle is null; otherwise the pending entries are dropped here
    // without being written.
    ~TWaczZip() {
        if (Zip_ != nullptr) zip_discard(Zip_);
    }
    TWaczZip(const TWaczZip&) = delete;
    TWaczZip& operator=(const TWaczZip&) = delete;

    void AddText(const std::string& name, std::string text) {
        // libzip keeps only a pointer to the buffer (the last argument 0 leaves freeing to this
        // class), so each text gets a heap string of its own that stays put when the vector grows.
        // A short string held directly in the vector would move with it.
        Texts_.push_back(std::make_unique<std::string>(std::move(text)));
        const std::string& kept = *Texts_.back();
        Add(name, zip_source_buffer(Zip_, kept.data(), kept.size(), 0), ZIP_CM_DEFLATE);
    }
    // The file as it is, not compressed again (ZIP's "stored").
    void AddStoredFile(const std::string& name, const std::filesystem::path& file) {
        // Start 0 and length 0 mean the whole file.
        Add(name, zip_source_file(Zip_, file.c_str(), 0, 0), ZIP_CM_STORE);
    }
    void Close() {
        // A failed zip_close leaves the handle open, so Fail can read its error and the destructor
        // can discard it.
        if (zip_close(Zip_) != 0) Fail();
        Zip_ = nullptr;
    }

private:
    void Add(const std::string& name, zip_source_t* source, zip_int32_t method) {
        if (source == nullptr) Fail();
        const zip_int64_t index = zip_file_add(Zip_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // zip_file_add takes over the source only on success; after a failure it still has to
            // be freed here.
            zip_source_free(source);
            Fail();
        }
        if (zip_set_file_compression(Zip_, static_cast<zip_uint64_t>(index), method, 0) != 0) Fail();
    }
    [[noreturn]] void Fail() const { throw std::runtime_error("cannot write " + Path_ + ": " + zip_strerror(Zip_)); }

    std::string Path_;
    zip_t* Zip_ = nullptr;
    std::vector<std::unique_ptr<std::string>> Texts_;
};

struct TManifestEntry {
    std::string Name, Path, Hash;
    uint64_t Bytes = 0;
};

std::string Manifest(const std::vector<TManifestEntry>& entries, const TWaczContent& content,
                     const std::string& created) {
    std::string json = "{\n  \"profile\": \"data-package\",\n  \"resources\": [";
    for (size_t i = 0; i < entries.size(); ++i) {
        json += i == 0 ? "\n    {" : ",\n    {";
        json += "\"name\": ";
        AppendJsonString(json, entries[i].Name);
        json += ", \"path\": ";
        AppendJsonString(json, entries[i].Path);
        json += ", \"hash\": ";
        AppendJsonString(json, entries[i].Hash);
        json += ", \"bytes\": " + std::to_string(entries[i].Bytes) + "}";
    }
    json += "\n  ],\n  \"wacz_version\": ";
    AppendJsonString(json, kWaczVersion);
    json += ",\n  \"software\": ";
    AppendJsonString(json, content.Software);
    json += ",\n  \"created\": ";
    AppendJsonString(json, created);
    json += ",\n  \"title\": ";
    AppendJsonString(json, content.Title);
    // The first page counts as the main one; without pages both members are left out.
    if (!content.Pages.empty()) {
        json += ",\n  \"mainPageUrl\": ";
        AppendJsonString(json, content.Pages.front().URL);
        json += ",\n  \"mainPageDate\": ";
        AppendJsonString(json, content.Pages.front().Date);
    }
    return json + "\n}\n";
}

}  // namespace

std::string WaczPagesText(const std::vector<TWaczPage>& pages) {
    std::string text = JsonObject({{"format", "json-pages-1.0"}, {"id", "pages"}, {"title", "All Pages"}}) + "\n";
    for (const TWaczPage& page : pages) {
        // substr takes the 36 characters of the UUID out of a record id. Each page gets a new id
        // on each call, so two calls with equal pages give different texts.
        std::vector<std::pair<std::string_view, std::string>> members = {
            {"id", NewWarcRecordId().substr(10, 36)}, {"url", page.URL}, {"ts", page.Date}};
        if (!page.Title.empty()) members.emplace_back("title", page.Title);
        text += JsonObject(members) + "\n";
    }
    return text;
}

void WriteWaczPackage(const std::filesystem::path& destination, const TWaczContent& content) {
    std::vector<std::string> index = content.Index;
    // Readers search a CDXJ index by bisection, so its lines must be in byte order; sorting a copy
    // leaves the caller's content unchanged.
    std::sort(index.begin(), index.end());
    std::string indexText;
    for (const std::string& line : index) indexText += line + "\n";
    // Made once and used for hash, size and entry alike, because a second call would give other
    // ids.
    const std::string pagesText = WaczPagesText(content.Pages);

    const std::string archivePath = "archive/" + content.ArchiveName;
    std::vector<TManifestEntry> entries = {
        {content.ArchiveName, archivePath, Sha256DigestOfFile(content.Archive),
         std::filesystem::file_size(content.Archive)},
        {"index.cdxj", "indexes/index.cdxj", Sha256Digest(indexText), indexText.size()},
        {"pages.jsonl", "pages/pages.jsonl", Sha256Digest(pagesText), pagesText.size()},
    };
    const std::string created = WarcDate(std::chrono::system_clock::now());
    std::string manifest = Manifest(entries, content, created);
    // The manifest cannot hold its own hash, so a separate entry does. The hash covers the exact
    // bytes, so the manifest must not change after this.
    std::string digest = "{\"path\": \"datapackage.json\", \"hash\": ";
    AppendJsonString(digest, Sha256Digest(manifest));
    digest += "}\n";

    TWaczZip zip(destination);
    zip.AddStoredFile(archivePath, content.Archive);
    zip.AddText("indexes/index.cdxj", std::move(indexText));
    zip.AddText("pages/pages.jsonl", pagesText);
    zip.AddText("datapackage.json", std::move(manifest));
    zip.AddText("datapackage-digest.json", std::move(digest));
    zip.Close();
}

}  // namespace tessarine
