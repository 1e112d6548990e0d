// A program a test runs in the background (a server), ended with SIGTERM
// and waited for when the object goes.
//
// Thread safety: one thread uses an object.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tessarine::testing {

class TBackgroundProcess {
public:
    // Starts `arguments` (the program's path first; no shell). Throws
    // std::runtime_error when it cannot be started.
    explicit TBackgroundProcess(const std::vector<std::string>& arguments);
    ~TBackgroundProcess();
    TBackgroundProcess(const TBackgroundProcess&) = delete;
    TBackgroundProcess& operator=(const TBackgroundProcess&) = delete;

    // One line of the program's standard output (without its line break);
    // empty when none comes within `timeout`.
    std::string ReadLine(std::chrono::milliseconds timeout);
    void Stop();

private:
    pid_t Pid_ = -1;
    int Output_ = -1;
};

// Whether `arguments` runs and exits with 0 (to tell whether a tool is there).
bool ProgramSucceeds(const std::vector<std::string>& arguments);

}  // namespace tessarine::testing
