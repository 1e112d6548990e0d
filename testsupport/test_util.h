// Small helpers shared by the tests: temporary folders, fixture paths and
// waiting for a condition with a time-out (tests never sleep a fixed time).
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace tessarine::testing {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& Path() const { return Path_; }
    std::filesystem::path operator/(const std::string& name) const { return Path_ / name; }

private:
    std::filesystem::path Path_;
};

// The source tree's testdata/ folder.
std::filesystem::path TestDataDir();

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// Growth of the process's peak resident memory from the construction on
// (Linux: writing "5" to clear_refs resets VmHWM of /proc/self/status).
class TPeakMemory {
public:
    TPeakMemory();
    // Bytes the peak rose above the resident memory at construction.
    size_t Growth() const;

private:
    size_t Start_;
};

// Whether memory figures mean anything in this build: a sanitizer's shadow
// memory and quarantine swamp them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMeasuresMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kMeasuresMemory = false;
#else
constexpr bool kMeasuresMemory = true;
#endif
#else
constexpr bool kMeasuresMemory = true;
#endif

// Polls `condition` until it holds or `timeout` passes; true when it held.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace tessarine::testing
