// A file written under a temporary name beside its target and renamed over
// the target only when complete, so readers never see half a file and a link
// at the target's name is replaced rather than followed. One thread at a time.
#pragma once

#include "archive/lha_io.h"

#include <filesystem>
#include <memory>

namespace tessarine::lha {

class TTempFile {
public:
    explicit TTempFile(const std::filesystem::path& target);
    // Removes the temporary file unless Commit succeeded.
    ~TTempFile();
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;

    TLhaFileOutput& Output() { return *Output_; }
    // Closes the file (syncing it first when `sync`) and renames it over the target.
    void Commit(bool sync = false);

private:
    std::filesystem::path Target_;
    std::filesystem::path TempPath_;
    std::unique_ptr<TLhaFileOutput> Output_;
    bool Committed_ = false;
};

}  // namespace tessarine::lha
