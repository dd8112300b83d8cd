#pragma once

#include <string>
#include <vector>

namespace tessaroll::testing {

// Runs ARGUMENTS[0] (a path) with ENVIRONMENT ("NAME=value" strings), its standard output and
// error in the files given, and waits for it: the wait status, or -1 when it did not start.
int run_and_wait(std::vector<std::string> arguments, std::vector<std::string> environment,
                 const std::string& out_path, const std::string& err_path);

// A NULL-ended array of the strings' characters, as exec and spawn take it.
std::vector<char*> c_strings(std::vector<std::string>& texts);

// This process's environment, for a child that is to see the same.
std::vector<std::string> current_environment();

// Starts ARGUMENTS[0], looked up in PATH, with this process's environment, without waiting:
// its process id, or -1 when it did not start.
int spawn_process(const std::vector<std::string>& arguments);

// Ends a process spawn_process started (SIGTERM), waits for it and sets PID to -1.
void stop_process(int& pid);

// Waits up to five seconds for a file to appear, such as a daemon's socket.
bool wait_for_file(const std::string& path);

// The standard output of a shell command; STATUS receives its exit status.
std::string shell_output(const std::string& command, int& status);

} // namespace tessaroll::testing
