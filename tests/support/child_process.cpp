/*
 * Test helpers that start, watch and stop child processes: programs spawned in the background with
 * this process's environment, programs run to completion with their output sent to files, and
 * shell commands whose output is captured. c_strings turns string vectors into the NULL-ended
 * pointer arrays that posix_spawn takes. Those pointers stay valid only while the strings they
 * came from live unchanged.
 */
#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

extern char** environ;

namespace tessaroll::testing {

int spawn_process(const std::vector<std::string>& arguments) {
    // A writable copy, since c_strings needs non-const strings; it lives until the spawn has
    // returned.
    std::vector<std::string> texts = arguments;
    std::vector<char*> argv = c_strings(texts);
    pid_t pid = -1;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

void stop_process(int& pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    // Reset even when nothing ran, so a second call, or a call after a failed spawn, does nothing.
    pid = -1;
}

bool wait_for_file(const std::string& path) {
    // 200 polls 25 ms apart give the five seconds.
    for (int i = 0; i < 200; ++i) {
        if (std::filesystem::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

std::vector<char*> c_strings(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

int run_and_wait(std::vector<std::string> arguments, std::vector<std::string> environment,
                 const std::string& out_path, const std::string& err_path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens these as its descriptors 1 and 2, created or emptied, and readable only by
    // their owner.
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv = c_strings(arguments);
    std::vector<char*> envp = c_strings(environment);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    // Freed whether or not the spawn worked, before the early return.
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    // The raw wait status, which callers decode with WIFEXITED and WEXITSTATUS.
    return status;
}

std::vector<std::string> current_environment() {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry)
        variables.emplace_back(*entry);
    return variables;
}

std::string shell_output(const std::string& command, int& status) {
    std::string output;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return output;
    }
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    const int wait_status = pclose(pipe);
    // A command ended by a signal gives -1, as a failed popen does.
    status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return output;
}

} // namespace tessaroll::testing
