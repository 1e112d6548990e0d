// The machine's network connections as NetworkManager knows them, reached
// through its command-line client "nmcli": the dial-up phone book of the
// options. Without NetworkManager (nmcli missing or failing) there are no
// entries and no active connections.
//
// Any thread: the object only holds its runner, which must itself be safe
// to call from several threads at once (RunProgram is).
#pragma once

#include <string>
#include <vector>

#include "foundation/run_program.h"

namespace tessarine {

class TNetworkManager {
public:
    explicit TNetworkManager(TProgramRunner runner = RunProgram) : Runner_(std::move(runner)) {}

    // Set before the first use.
    void SetRunner(TProgramRunner runner) { Runner_ = std::move(runner); }

    // The names of the configured connections ("nmcli -t -f NAME connection show").
    std::vector<std::string> Entries() const;
    // The names of the active connections, the loopback connection excepted
    // (it is not a way out of the machine).
    std::vector<std::string> ActiveConnections() const;
    // "nmcli connection up id NAME"; a non-empty `password` is handed over in a
    // private file ("passwd-file"), never on the command line. False, with
    // nmcli's exit code and message, when the connection did not come up.
    bool Up(const std::string& name, const std::string& password, int& errorCode, std::string& message) const;
    // "nmcli connection down id NAME"; waits until the connection is gone.
    // False when nmcli refused.
    bool Down(const std::string& name) const;

    // The fields of one line of nmcli's terse output: split at ":" not
    // preceded by "\", with the escapes "\:" and "\\" undone.
    static std::vector<std::string> SplitTerseLine(const std::string& line);

private:
    // Runs nmcli with `argv` and collects what it prints.
    TProgramResult Run(const std::vector<std::string>& argv) const;

    TProgramRunner Runner_;
};

}  // namespace tessarine
