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

// The standard output of a shell command; STATUS receives its exit status.
std::string shell_output(const std::string& command, int& status);

} // namespace tessaroll::testing
