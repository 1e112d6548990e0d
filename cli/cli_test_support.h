// Helpers of the cli tests: running a command in the process with its output
// captured, and a configuration and cache folder of the test's own (so that
// no test reads or writes the user's).
#pragma once

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "testsupport/test_util.h"

namespace tessarine::cli::testing {

struct TCliRun {
    int Code = -1;
    std::string Out;
    std::string Err;
};

inline TCliRun RunCliCaptured(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    TCliRun run;
    run.Code = RunCli(args, out, err);
    run.Out = out.str();
    run.Err = err.str();
    return run;
}

// Sets an environment variable for the life of the object.
class TScopedEnv {
public:
    TScopedEnv(const char* name, const std::string& value) : Name_(name) {
        if (const char* old = std::getenv(name)) Old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~TScopedEnv() {
        if (Old_) {
            ::setenv(Name_, Old_->c_str(), 1);
        } else {
            ::unsetenv(Name_);
        }
    }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    const char* Name_;
    std::optional<std::string> Old_;
};

// A test with its own configuration and cache folders and a folder for files.
class CliTest : public ::testing::Test {
protected:
    tessarine::testing::TTempDir Home;
    TScopedEnv Config{"XDG_CONFIG_HOME", (Home / "config").string()};
    TScopedEnv Cache{"XDG_CACHE_HOME", (Home / "cache").string()};

    std::string File(const std::string& name) const { return (Home / name).string(); }
};

}  // namespace tessarine::cli::testing
