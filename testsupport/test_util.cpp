/*
 * Provides temporary folders, whole-file reading and writing, peak-memory measurement from /proc
 * and polling with a deadline. File helpers report failure by exception, while WaitFor returns
 * false.
 */
#include "testsupport/test_util.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <malloc.h>
#include <unistd.h>

namespace tessarine::testing {

TTempDir::TTempDir() {
    // mkdtemp replaces the six X characters in place, so the string must be writable and holds the
    // final path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "tessarine-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    Path_ = pattern;
}

TTempDir::~TTempDir() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing a filesystem error out of the
    // destructor.
    std::filesystem::remove_all(Path_, ignored);
}

std::filesystem::path TestDataDir() {
    // The environment variable takes precedence over the path compiled in.
    const char* root = std::getenv("TESSARINE_SOURCE_DIR");
    return std::filesystem::path(root != nullptr ? root : TESSARINE_SOURCE_DIR) / "testdata";
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

namespace {

size_t ReadStatusKilobytes(std::string_view key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The key must start the line and include its colon. strtoul skips the blanks and stops
        // before the unit: "VmRSS:  2048 kB" gives 2048 * 1024 = 2097152.
        if (line.rfind(key, 0) == 0) return std::strtoul(line.c_str() + key.size(), nullptr, 10) * 1024;
    }
    return 0;
}

}  // namespace

TPeakMemory::TPeakMemory() {
    // Memory the allocator keeps from earlier work would hide the growth.
    malloc_trim(0);
    // The temporary stream closes at the end of the statement, so the peak is reset before the
    // starting size is read.
    std::ofstream("/proc/self/clear_refs") << "5";
    Start_ = ReadStatusKilobytes("VmRSS:");
}

size_t TPeakMemory::Growth() const {
    const size_t peak = ReadStatusKilobytes("VmHWM:");
    // The sizes are unsigned, so a peak below the start would wrap round without this test.
    return peak > Start_ ? peak - Start_ : 0;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::microseconds(50);
    // The condition is tested before the deadline, so even a zero time-out gets one check. Pauses
    // double from 50 microseconds and stay at 10 milliseconds: after 6400 comes 10000, not 12800.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
    return true;
}

}  // namespace tessarine::testing
