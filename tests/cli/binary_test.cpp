#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace tessaroll::testing {
namespace {

struct BinaryRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the built tessaroll-cli with its output in files and the user's folders in DIR.
BinaryRun run_binary(const TempDir& dir, std::vector<std::string> arguments) {
    const std::string out_path = dir.file("stdout");
    const std::string err_path = dir.file("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        if (!variable.starts_with("HOME=") && !variable.starts_with("XDG_") &&
            !variable.starts_with("DBUS_SYSTEM_BUS_ADDRESS="))
            environment.push_back(variable);
    }
    environment.push_back("HOME=" + dir.file("home"));
    // No fingerprint service can answer here.
    environment.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + dir.file("no-bus"));
    environment.push_back("XDG_DATA_HOME=" + dir.file("data"));
    environment.push_back("XDG_CONFIG_HOME=" + dir.file("config"));
    environment.push_back("XDG_RUNTIME_DIR=" + dir.file("runtime"));

    arguments.insert(arguments.begin(), TESSAROLL_CLI_BINARY);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    BinaryRun run;
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return run;
    }
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_file(out_path);
    run.err = read_file(err_path);
    return run;
}

TEST(Binary, HelpAndARealRegister) {
    TempDir dir;
    const BinaryRun help = run_binary(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: tessaroll-cli [--db PATH] COMMAND [ARGUMENTS]\n")) << help.out;
    EXPECT_NE(help.out.find("save-attachment ID FILE"), std::string::npos);

    const std::string db = dir.file("registers/licences.db");
    const BinaryRun added = run_binary(dir, {"--db", db, "add"});
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, "1\n");
    EXPECT_TRUE(std::filesystem::exists(db));

    const BinaryRun listed = run_binary(dir, {"--db", db, "list"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "1\t\U0001F53A App License [NEW]\n");

    const BinaryRun usage = run_binary(dir, {"--db", db, "show", "x"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.out, "");
    EXPECT_TRUE(usage.err.starts_with("tessaroll-cli: not a licence ID: x\nUsage: ")) << usage.err;

    // Nothing touched the default register or the preferences.
    EXPECT_FALSE(std::filesystem::exists(dir.file("data/tsr_licenses.db")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("config")));
}

TEST(Binary, GatedCommandIsRefusedWithoutAFingerprintService) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("config"));
    std::filesystem::create_directories(dir.file("runtime"));
    std::filesystem::permissions(dir.file("runtime"), std::filesystem::perms::owner_all);
    write_file(dir.file("config/com.ovel.Tessaroll.conf"), "[General]\nTouchID=1\n");
    const std::string db = dir.file("licences.db");
    ASSERT_EQ(run_binary(dir, {"--db", db, "add"}).status, 0);

    const std::string csv = dir.file("out.csv");
    const BinaryRun refused = run_binary(dir, {"--db", db, "export-csv", csv});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "Authenticate to access sensitive data\n"
              "tessaroll-cli: refused: no fingerprint reader with an enrolled finger is available\n");
    EXPECT_FALSE(std::filesystem::exists(csv));
}

} // namespace
} // namespace tessaroll::testing
