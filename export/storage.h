// The four export targets: a folder, a ZIP archive, an executable e-book
// (the viewer program with the pages appended) and a compiled HTML Help
// file. Each writes the prepared files of a run and finishes its output.
//
// Ownership: the manager creates one storage of each kind, bound to itself,
// and frees them. Threads: SaveFiles and WriteFile run on the manager's
// worker thread; the destination, caption and open operations on the main
// thread; Cancelled may be set from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "export/deploy_files.h"
#include "export/deploy_types.h"

namespace tessarine {

class TOvelDeployManager;
class TOvelProject;
class TZipWriter;

class TOvelStorageBase {
public:
    // WriteFile results.
    static constexpr int kWritten = 0;
    static constexpr int kWriteFailed = 2;

    explicit TOvelStorageBase(TOvelDeployManager& manager) : Manager(manager) {}
    virtual ~TOvelStorageBase() = default;
    TOvelStorageBase(const TOvelStorageBase&) = delete;
    TOvelStorageBase& operator=(const TOvelStorageBase&) = delete;

    // The destination offered first (also made the destination).
    virtual void GetDefaultDestination(std::string& path);
    virtual void GetOpenCaption(std::string& caption);
    virtual void OpenDestination();
    // Runs the chooser; true when the user confirmed a choice.
    virtual bool SelectDestination() = 0;
    virtual void SaveFiles() = 0;
    // Writes one file's bytes under its local name.
    virtual int WriteFile(std::string_view bytes, const std::string& localName) = 0;

    // Whether the user cancelled the run (Cancelled, or the manager asked
    // the worker to stop).
    bool IsCancelled() const;

    TOvelProject* Download = nullptr;
    TOvelDeployManager& Manager;
    std::atomic<bool> Cancelled{false};
    bool IncludeBookmarks = false;
    std::atomic<bool> Succeeded{false};
    TOvelDepFiles* Files = nullptr;
    bool PasswordProtected = false;
    std::string Password;
    std::string Destination;

protected:
    // N and D of the default destination: the project file's name without
    // its extension, and its folder with a trailing "/".
    void ProjectFileParts(std::string& name, std::string& folder) const;
    // The default destination D + N + `suffix` into `path` and Destination.
    void DefaultDestinationBesideProject(std::string& path, std::string_view suffix);
    // A save dialog for `filter` and `defaultExt`; sets Destination on a choice.
    bool ChooseFile(std::string_view filter, std::string_view defaultExt);

    // The file loop of every target: for each file while not cancelled,
    // progress, preparation and WriteFile; a file whose stored copy cannot
    // be read is skipped and reported (Manager.ReportReadError); one that
    // cannot be written asks `failedText(file)` (OK goes on, Cancel ends
    // the loop).
    // Returns false when the user answered Cancel there.
    bool WriteAllFiles(const std::function<std::string(const TOvelDepFile& file)>& failedText);
    // The name WriteAllFiles writes a file under: its local name.
    virtual std::string TargetName(const TOvelDepFile& file) const { return file.LocalName; }
    // The OK/Cancel write question; true for OK.
    bool AskContinue(const std::string& path);
    // Copies the file `source` to `path` (replacing it), asking the retry
    // question while that fails; true when copied.
    bool CopyWithRetry(const std::string& source, const std::string& path);
    // A fresh work folder ("temp" + number + `extension`) in the manager's
    // work folder base; throws std::runtime_error when none can be made.
    std::string MakeWorkFolder(std::string_view extension);
    void DeleteWorkFolder();

    std::string WorkFolder_;  // kept after deletion, as a storage remembers it
};

class TOvelStorageFolder final : public TOvelStorageBase {
public:
    using TOvelStorageBase::TOvelStorageBase;
    void GetDefaultDestination(std::string& path) override;
    void GetOpenCaption(std::string& caption) override;
    void OpenDestination() override;
    bool SelectDestination() override;
    void SaveFiles() override;
    int WriteFile(std::string_view bytes, const std::string& localName) override;
};

class TOvelStorageZip final : public TOvelStorageBase {
public:
    using TOvelStorageBase::TOvelStorageBase;
    void GetDefaultDestination(std::string& path) override;
    void GetOpenCaption(std::string& caption) override;
    void OpenDestination() override;
    bool SelectDestination() override;
    void SaveFiles() override;
    int WriteFile(std::string_view bytes, const std::string& localName) override;

private:
    TZipWriter* Archive_ = nullptr;  // the archive being written, during SaveFiles
};

class TOvelStorageExe final : public TOvelStorageBase {
public:
    using TOvelStorageBase::TOvelStorageBase;
    void GetDefaultDestination(std::string& path) override;
    void GetOpenCaption(std::string& caption) override;
    void OpenDestination() override;
    bool SelectDestination() override;
    void SaveFiles() override;
    int WriteFile(std::string_view bytes, const std::string& localName) override;

private:
    // Files are entries named by their numbers.
    std::string TargetName(const TOvelDepFile& file) const override;

    TZipWriter* Archive_ = nullptr;
};

class TOvelStorageEbook final : public TOvelStorageBase {
public:
    using TOvelStorageBase::TOvelStorageBase;
    void GetDefaultDestination(std::string& path) override;
    void GetOpenCaption(std::string& caption) override;
    void OpenDestination() override;
    bool SelectDestination() override;
    void SaveFiles() override;
    int WriteFile(std::string_view bytes, const std::string& localName) override;

private:
    std::vector<std::string> Written_;  // local names written in this run, for the help project
};

}  // namespace tessarine
