/*
 * Creates a fresh file in the target's folder, lets the caller fill it through Output, and has
 * Commit rename it over the target; until that rename succeeds, the destructor deletes it.
 */
#include "archive/lha_temp_file.h"

#include "archive/lha_error.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace tessarine::lha {
namespace {

std::string RandomSuffix() {
    // One counter serves all threads, and the atomic step gives each call its own value without a
    // lock.
    static std::atomic<uint64_t> counter{std::random_device{}()};
    uint64_t value = counter.fetch_add(0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
    static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 8; ++i) {
        suffix += kDigits[value % 36];
        value /= 36;
    }
    return suffix;
}

}  // namespace

TTempFile::TTempFile(const std::filesystem::path& target) : Target_(target) {
    // A dot name with a ".part" ending: hidden, and never mistaken for a member file.
    for (int attempt = 0; attempt < 32; ++attempt) {
        std::string name = ".";
        name.append(target.filename().string()).append(".").append(RandomSuffix()).append(".part");
        TempPath_ = target.parent_path() / name;
        Output_ = TLhaFileOutput::CreateNew(TempPath_);
        if (Output_) return;
    }
    throw ELhaError("cannot find a free temporary name beside \"" + target.string() + "\"");
}

TTempFile::~TTempFile() {
    if (Committed_) return;
    // Let go of the open file before its name is removed.
    Output_.reset();
    std::remove(TempPath_.c_str());
}

void TTempFile::Commit(bool sync) {
    if (sync) Output_->Flush();
    Output_->Close();
    if (std::rename(TempPath_.c_str(), Target_.c_str()) != 0) {
        throw ELhaError("cannot rename \"" + TempPath_.string() + "\" to \"" + Target_.string() +
                        "\": " + std::strerror(errno));
    }
    // Set only after the rename, so a failure in any step above leaves the destructor to delete
    // the temporary file.
    Committed_ = true;
}

}  // namespace tessarine::lha
