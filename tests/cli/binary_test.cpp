#include "child_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace tessaroll::testing {
namespace {

struct BinaryRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The system bus the programs started here see: a socket in DIR unless a test runs one.
std::string system_bus(const TempDir& dir) {
    return "unix:path=" + dir.file("bus");
}

// The first line of /proc/PID/FILE that begins with KEY, or nothing.
std::optional<std::string> proc_line(pid_t pid, const char* file, std::string_view key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(key))
            return line;
    }
    return std::nullopt;
}

// Runs the built tessaroll-cli with its output in files and the user's folders in DIR; a
// shell runs SHELL_FIRST (such as a ulimit) before it when given.
BinaryRun run_binary(const TempDir& dir, std::vector<std::string> arguments,
                     const std::string& shell_first = {}, const std::string& program = TESSAROLL_CLI_BINARY) {
    std::vector<std::string> environment;
    for (const std::string& variable : current_environment()) {
        if (!variable.starts_with("HOME=") && !variable.starts_with("XDG_") &&
            !variable.starts_with("DBUS_SYSTEM_BUS_ADDRESS="))
            environment.push_back(variable);
    }
    environment.push_back("HOME=" + dir.file("home"));
    environment.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + system_bus(dir));
    // Libraries that keep allocations for the life of the process, under the leak checker.
    if (!std::getenv("LSAN_OPTIONS"))
        environment.push_back("LSAN_OPTIONS=suppressions=" TESSAROLL_LSAN_SUPPRESSIONS
                              ":print_suppressions=0");
    environment.push_back("XDG_DATA_HOME=" + dir.file("data"));
    environment.push_back("XDG_CONFIG_HOME=" + dir.file("config"));
    environment.push_back("XDG_RUNTIME_DIR=" + dir.file("runtime"));

    arguments.insert(arguments.begin(), program);
    if (!shell_first.empty())
        arguments.insert(arguments.begin(), {"/bin/sh", "-c", shell_first + " && exec \"$0\" \"$@\""});
    const std::string out_path = dir.file("stdout");
    const std::string err_path = dir.file("stderr");
    const int status = run_and_wait(arguments, environment, out_path, err_path);
    BinaryRun run;
    if (status == -1) {
        ADD_FAILURE() << "cannot start " << arguments[0];
        return run;
    }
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

// The program's words come from the catalogue of the user's language (here the pseudo-translation,
// every text in ⟦ ⟧), and what scripts read stays the same bytes.
TEST(Binary, MessagesComeFromTheCatalogueAndScriptOutputStaysTheSame) {
    TempDir dir;
    const std::string db = dir.file("licences.db");
    ASSERT_EQ(run_binary(dir, {"--db", db, "add"}).status, 0);
    ASSERT_EQ(run_binary(dir, {"--db", db, "set", "1", "cost=12.5", "currency_code=EUR"}).status, 0);
    std::vector<std::string> english;
    const std::vector<std::vector<std::string>> for_scripts = {{"--db", db, "list"},
                                                               {"--db", db, "list", "--json"},
                                                               {"--db", db, "show", "1", "--json"},
                                                               {"--db", db, "analytics", "--json"},
                                                               {"--db", db, "costs", "--json"}};
    for (const auto& arguments : for_scripts)
        english.push_back(run_binary(dir, arguments).out);

    setenv("LC_MESSAGES", "C.UTF-8", 1);
    setenv("LANGUAGE", "qps", 1);
    const std::vector<std::vector<std::string>> refused = {
        {"--db", db, "show", "x"},
        {"--db", db, "show", "99"},
        {"--db", db, "set", "1", "nonsense=1"},
        {"--db", db, "import-csv", dir.file("missing.csv")},
        {"--db", db, "rate", "set", "EUR", "-1"},
        {"no-such-command"},
    };
    for (const auto& arguments : refused) {
        const BinaryRun run = run_binary(dir, arguments);
        EXPECT_NE(run.status, 0) << arguments.back();
        EXPECT_TRUE(run.err.starts_with("tessaroll-cli: \u27e6")) << run.err;
    }
    EXPECT_NE(run_binary(dir, {"--help"}).out.find("\u27e6"), std::string::npos);
    for (std::size_t i = 0; i < for_scripts.size(); ++i)
        EXPECT_EQ(run_binary(dir, for_scripts[i]).out, english[i]) << for_scripts[i][2];
    unsetenv("LANGUAGE");
    unsetenv("LC_MESSAGES");
}

// A date set on the command line is what the expiring report and its JSON then show, within
// --days or the preference; the day is counted from today in UTC, as the report counts it.
TEST(Binary, ASetExpiryDateIsReportedAsExpiringSoon) {
    TempDir dir;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(run_binary(dir, {"add"}).status, 0);
    const std::time_t later = std::time(nullptr) + 48 * 24 * 60 * 60;
    std::tm parts{};
    gmtime_r(&later, &parts);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &parts);

    const BinaryRun set = run_binary(dir, {"set", "3", std::string("expiry_date=") + day});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out + set.err, "");

    const BinaryRun soon = run_binary(dir, {"expiring", "--days", "60", "--json"});
    EXPECT_EQ(soon.status, 0) << soon.err;
    const std::string document = dir.file("expiring.json");
    write_file(document, soon.out);
    int status = -1;
    const std::string read =
        shell_output("python3 -c 'import json, sys; [l] = json.load(open(sys.argv[1], encoding=\"utf-8\")); "
                     "print(l[\"id\"], l[\"app_name\"], l[\"expiry_date\"], l[\"days_left\"])' " +
                         document,
                     status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read, "3 App License 2 " + std::string(day) + " 48\n");

    std::filesystem::create_directories(dir.file("config"));
    const std::string preferences = dir.file("config/com.ovel.Tessaroll.conf");
    write_file(preferences, "[General]\nExpiryWarningDays=40\n");
    const BinaryRun too_far = run_binary(dir, {"expiring"});
    EXPECT_EQ(too_far.status, 0) << too_far.err;
    EXPECT_EQ(too_far.out, "");
    write_file(preferences, "[General]\nExpiryWarningDays=50\n");
    EXPECT_EQ(run_binary(dir, {"expiring"}).out, "App License 2\tUnknown\t" + std::string(day) + "\t48\n");
}

TEST(Binary, HostileFilesNeitherHangNorDestroyTheRegister) {
    TempDir dir;
    const std::string fifo = dir.file("fifo.db");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const BinaryRun on_fifo = run_binary(dir, {"--db", fifo, "list"});
    EXPECT_EQ(on_fifo.status, 1);
    EXPECT_EQ(on_fifo.err, "Error!\nThe license database could not be created: not a regular file\n"
                           "tessaroll-cli: cannot read the licences in " +
                               fifo + ": not a regular file\n");

    const std::string db = dir.file("r.db");
    ASSERT_EQ(run_binary(dir, {"--db", db, "add"}).status, 0);
    for (const std::string command : {"export-json", "export-csv"}) {
        const BinaryRun onto_register = run_binary(dir, {"--db", db, command, db});
        EXPECT_EQ(onto_register.status, 1) << command;
        EXPECT_EQ(onto_register.err, "Error!\nCould not write file: " + db + "\n") << command;
    }
    const BinaryRun listed = run_binary(dir, {"--db", db, "list"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "1\t\U0001F53A App License [NEW]\n");
}

TEST(Binary, AFileSizeLimitFailsTheExportInsteadOfKillingIt) {
    TempDir dir;
    const std::string db = dir.file("r.db");
    const std::string scan = dir.file("scan.csv");
    write_file(scan, "displayname,version,apptype,architecture,vendor,appstorecategory,minos\n" +
                         std::string(300000, 'n') + ",1,Font,arm,V,News,10\n");
    const BinaryRun imported = run_binary(dir, {"--db", db, "import-scan", scan});
    ASSERT_EQ(imported.status, 0) << imported.err;
    ASSERT_EQ(run_binary(dir, {"--db", db, "list"}).status, 0); // the second start adds the indexes

    const std::string json = dir.file("out.json");
    write_file(json, "an earlier export");
    const auto before = entry_names(dir.path());
    // 200 blocks of 512 or 1024 bytes: room for the log and index, not for the export.
    const BinaryRun limited = run_binary(dir, {"--db", db, "export-json", json}, "ulimit -f 200");
    EXPECT_EQ(limited.status, 1);
    EXPECT_EQ(limited.err, "Error!\nCould not write file: " + json + "\n");
    EXPECT_EQ(read_file(json), "an earlier export");
    EXPECT_EQ(entry_names(dir.path()), before);
}

// The fingerprint preference on, and a register of one licence.
void prepare_gated_register(const TempDir& dir, const std::string& db) {
    std::filesystem::create_directories(dir.file("config"));
    std::filesystem::create_directories(dir.file("runtime"));
    std::filesystem::permissions(dir.file("runtime"), std::filesystem::perms::owner_all);
    write_file(dir.file("config/com.ovel.Tessaroll.conf"), "[General]\nTouchID=1\n");
    ASSERT_EQ(run_binary(dir, {"--db", db, "add"}).status, 0);
}

TEST(Binary, GatedCommandIsRefusedWithoutAFingerprintService) {
    TempDir dir;
    const std::string db = dir.file("licences.db");
    prepare_gated_register(dir, db);

    const std::string csv = dir.file("out.csv");
    const BinaryRun refused = run_binary(dir, {"--db", db, "export-csv", csv});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "Authenticate to access sensitive data\n"
              "tessaroll-cli: refused: no fingerprint reader with an enrolled finger is available\n");
    EXPECT_FALSE(std::filesystem::exists(csv));
}

// A program whose desktop module is missing still reads the register, and keeps the fingerprint
// check on whatever the preferences file says, as it cannot read it.
TEST(Binary, WithoutItsDesktopModuleTheGateStaysShut) {
    TempDir dir;
    const std::string db = dir.file("licences.db");
    prepare_gated_register(dir, db);
    write_file(dir.file("config/com.ovel.Tessaroll.conf"), "[General]\nTouchID=false\n");
    std::filesystem::create_directories(dir.file("alone"));
    const std::string program = dir.file("alone/tessaroll-cli");
    std::filesystem::copy_file(TESSAROLL_CLI_BINARY, program);

    const BinaryRun listed = run_binary(dir, {"--db", db, "list"}, {}, program);
    EXPECT_EQ(listed.status, 0);
    EXPECT_NE(listed.out, "");
    EXPECT_EQ(listed.err, "") << "a command that consults no preference loads nothing";

    const BinaryRun shown = run_binary(dir, {"--db", db, "show", "1", "--reveal"}, {}, program);
    EXPECT_EQ(shown.status, 1);
    EXPECT_NE(shown.err.find("tessaroll-cli: the preferences and the fingerprint reader cannot be reached "
                             "(tessaroll-cli-desktop.so: not found)\n"),
              std::string::npos)
        << shown.err;
    EXPECT_NE(shown.err.find("tessaroll-cli: refused: "), std::string::npos) << shown.err;
    EXPECT_EQ(shown.out.find("license_key"), std::string::npos);
}

// The preference as people write it: every way to say on gates, and so does a value that reads
// as neither on nor off, with a line that names it.
TEST(Binary, APreferenceOnInAnyWordingOrNotUnderstoodKeepsTheGateShut) {
    TempDir dir;
    const std::string db = dir.file("licences.db");
    prepare_gated_register(dir, db);
    const std::string preferences = dir.file("config/com.ovel.Tessaroll.conf");
    const std::string refusal =
        "Authenticate to access sensitive data\n"
        "tessaroll-cli: refused: no fingerprint reader with an enrolled finger is available\n";
    const struct {
        const char* value;
        int status;
        std::string err;
    } cases[] = {
        {"true", 1, refusal},
        {"Yes", 1, refusal},
        {"on", 1, refusal},
        {"abc", 1,
         "tessaroll-cli: TouchID=abc in " + preferences +
             " is not understood (0, 1, true, false, yes, no, on, off): the fingerprint check stays on\n" +
             refusal},
        {"false", 0, ""},
        {"OFF", 0, ""},
    };
    for (const auto& c : cases) {
        write_file(preferences, std::string("[General]\nTouchID=") + c.value + "\n");
        const BinaryRun run = run_binary(dir, {"--db", db, "show", "1", "--reveal"});
        EXPECT_EQ(run.status, c.status) << c.value;
        EXPECT_EQ(run.err, c.err) << c.value;
    }
}

TEST(Binary, SetTakesTheKeyFromStandardInput) {
    TempDir dir;
    const std::string db = dir.file("licences.db");
    ASSERT_EQ(run_binary(dir, {"--db", db, "add"}).status, 0);
    const std::string typed = dir.file("typed");
    write_file(typed, "KEY-FROM-INPUT\nsecond line\n");
    const BinaryRun set = run_binary(dir, {"--db", db, "set", "1", "license_key", "notes"}, "exec <" + typed);
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out + set.err, ""); // no terminal, no prompt
    const BinaryRun shown = run_binary(dir, {"--db", db, "show", "1", "--reveal"});
    EXPECT_NE(shown.out.find("\nlicense_key: KEY-FROM-INPUT\nnotes: second line\n"), std::string::npos)
        << shown.out;
}

// A key the program holds must never reach a core file, nor be read by another process of the
// same user: seen from outside while it waits for a key on standard input.
TEST(Binary, KeepsItsMemoryOutOfCoreDumps) {
    TempDir dir;
    const std::string db = dir.file("licences.db");
    ASSERT_EQ(run_binary(dir, {"--db", db, "add"}).status, 0);
    // As a user who is not root, whose process files /proc gives to root only when not dumpable.
    const uid_t user = getuid() == 0 ? 65534 : getuid();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        ASSERT_EQ(lchown(entry.path().c_str(), user, user), 0);
    ASSERT_EQ(chown(dir.path().c_str(), user, user), 0);
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(input[0], STDIN_FILENO);
        close(input[1]);
        if (getuid() == 0 && (setgid(user) != 0 || setuid(user) != 0))
            _exit(126);
        const std::string home = "HOME=" + dir.file("home");
        const std::string data = "XDG_DATA_HOME=" + dir.file("data");
        const std::string config = "XDG_CONFIG_HOME=" + dir.file("config");
        const std::string leaks = "LSAN_OPTIONS=suppressions=" TESSAROLL_LSAN_SUPPRESSIONS;
        const char* environment[] = {home.c_str(), data.c_str(), config.c_str(), leaks.c_str(), nullptr};
        execle(TESSAROLL_CLI_BINARY, "tessaroll-cli", "--db", db.c_str(), "set", "1", "license_key", nullptr,
               environment);
        _exit(127);
    }
    close(input[0]);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string soft;
    std::string hard;
    struct stat owner {};
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // "Max core file size   SOFT   HARD   bytes"
        std::istringstream limit(proc_line(child, "limits", "Max core file size").value_or("").substr(18));
        limit >> soft >> hard;
        owner = {};
        stat(("/proc/" + std::to_string(child) + "/status").c_str(), &owner);
    } while ((soft != "0" || hard != "0" || (user != 0 && owner.st_uid != 0)) &&
             std::chrono::steady_clock::now() < until);
    EXPECT_EQ(soft + " " + hard, "0 0");
    if (user != 0) {
        EXPECT_EQ(owner.st_uid, 0u) << "the process is dumpable";
    }
    EXPECT_EQ(write(input[1], "KEY-1\n", 6), 6);
    close(input[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Peak resident memory (KiB) of tessaroll-cli run with ARGUMENTS, its folders in DIR; -1 when it
// did not run or failed.
long peak_memory_kib(const TempDir& dir, const std::vector<std::string>& arguments) {
    std::vector<std::string> environment;
    for (const std::string& variable : current_environment()) {
        if (!variable.starts_with("ASAN_OPTIONS="))
            environment.push_back(variable);
    }
    // Memory the program frees is given back at once, not held by the address checker for a while.
    environment.push_back("ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0");
    environment.push_back("XDG_DATA_HOME=" + dir.file("data"));
    environment.push_back("XDG_CONFIG_HOME=" + dir.file("config"));
    std::vector<std::string> command = {TESSAROLL_CLI_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int started = posix_spawn(&pid, command[0].c_str(), &actions, nullptr, c_strings(command).data(),
                                    c_strings(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return -1;
    // Read from outside while it runs: the child's own figure counts the memory of this process too,
    // which it shares until it replaces itself with the program.
    long peak = -1;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (const auto line = proc_line(pid, "status", "VmHWM:"))
            peak = std::max(peak, std::atol(line->c_str() + 6));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) <= 1 ? peak : -1;
}

// An import reads its file a licence at a time: a file of 6 MiB costs no more memory than one of
// a few lines (the register is full, so every licence is read, checked and left out).
TEST(Binary, AHugeImportIsReadInTheSameMemoryAsASmallOne) {
    TempDir dir;
    const std::string db = dir.file("licences.db");
    ASSERT_EQ(run_binary(dir, {"--db", db, "add"}).status, 0);
    {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(handle,
                               "INSERT INTO licenses (app_name) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                               "SELECT i + 1 FROM n WHERE i < 1023) SELECT 'Kept ' || i FROM n",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(handle);
    }
    const auto csv_of = [&](const std::string& name, std::size_t bytes) {
        std::ofstream out(dir.file(name), std::ios::binary);
        out << "Vendor,Category,App Name,Version,Licensee,License Key,Notes,Type,Expiry Date,Support,App "
               "Type,"
               "Cost,Currency,Platform,OS Version,License Interval,Architecture,HasAttachment,"
               "AttachmentFilename\n";
        std::string line;
        for (std::size_t written = 0, n = 0; written < bytes; written += line.size(), ++n) {
            line = "V,,App " + std::to_string(n) + ",1,,,,Lifetime,2038-01-01,,Font,0,USD,,,,,0,\n";
            out << line;
        }
        return dir.file(name);
    };
    const long small = peak_memory_kib(dir, {"--db", db, "import-csv", csv_of("small.csv", 1000)});
    const long huge = peak_memory_kib(dir, {"--db", db, "import-csv", csv_of("huge.csv", 6u << 20)});
    ASSERT_GT(small, 0);
    ASSERT_GT(huge, 0);
    EXPECT_LT(huge - small, 4 * 1024) << small << " KiB for a small file, " << huge << " KiB for 6 MiB";
}

// Something at the preferences path that cannot be read is no choice of the user's: a reader that
// only wants a default takes it in silence, the gate stays shut and says why once.
TEST(Binary, AFifoAtThePreferencesPathKeepsTheGateShutWithOneLine) {
    TempDir dir;
    const std::string db = dir.file("licences.db");
    ASSERT_EQ(run_binary(dir, {"--db", db, "add"}).status, 0);
    std::filesystem::create_directories(dir.file("config"));
    const std::string preferences = dir.file("config/com.ovel.Tessaroll.conf");
    ASSERT_EQ(mkfifo(preferences.c_str(), 0600), 0);
    const BinaryRun expiring = run_binary(dir, {"--db", db, "expiring"});
    EXPECT_EQ(expiring.status, 0) << expiring.err;
    EXPECT_EQ(expiring.err, "");
    const BinaryRun deleted = run_binary(dir, {"--db", db, "delete", "1"});
    EXPECT_EQ(deleted.status, 1);
    const std::string said =
        "tessaroll-cli: the preferences file " + preferences + " is a FIFO: the fingerprint check stays on\n";
    EXPECT_TRUE(deleted.err.starts_with(said)) << deleted.err;
    EXPECT_EQ(deleted.err.find(said, 1), std::string::npos) << deleted.err;
    EXPECT_NE(run_binary(dir, {"--db", db, "list"}).out, ""); // the licence is still there
    EXPECT_EQ(std::filesystem::status(preferences).type(), std::filesystem::file_type::fifo);
}

} // namespace
} // namespace tessaroll::testing

namespace tessaroll::testing {
namespace {

// A program started for the test, stopped with it.
class Helper {
  public:
    Helper(std::vector<std::string> arguments, const std::string& bus) {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            if (!std::string_view(*entry).starts_with("DBUS_SYSTEM_BUS_ADDRESS="))
                environment.emplace_back(*entry);
        }
        environment.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + bus);
        std::vector<char*> argv = c_strings(arguments);
        std::vector<char*> envp = c_strings(environment);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;
    ~Helper() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
};

// The binary's own desktop start and fprintd client, against a mock fprintd on a private bus.
TEST(Binary, GatedCommandRunsOnlyAfterAMatchingFingerprint) {
    if (!std::filesystem::exists("/usr/lib/python3/dist-packages/dbusmock") ||
        !std::filesystem::exists("/usr/bin/dbus-daemon"))
        GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock";
    TempDir dir;
    const std::string db = dir.file("licences.db");
    prepare_gated_register(dir, db);
    const Helper bus(
        {"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + system_bus(dir)},
        system_bus(dir));
    ASSERT_TRUE(bus.started() && wait_for_file(dir.file("bus")));

    const std::string asked = "Authenticate to access sensitive data\n";
    const struct {
        const char* name;
        std::string parameters;
        int status;
        std::string err;
    } cases[] = {
        {"no match", ", \"result\": \"verify-no-match\"", 1,
         asked + "tessaroll-cli: refused: the fingerprint was not accepted\n"},
        // The daemon dies while the reader waits for a finger: the command ends at once.
        {"killed", ", \"result\": \"\", \"vanish\": true", 1,
         asked + "tessaroll-cli: refused: the fingerprint service (fprintd) left the system bus during the "
                 "check\n"},
        {"match", ", \"result\": \"verify-match\"", 0, asked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ready = dir.file(std::string("ready-") + c.name);
        const Helper fprintd({"/usr/bin/python3", "-m", "dbusmock", "--system", "-t", FPRINTD_TEMPLATE, "-p",
                              "{\"ready\": \"" + ready + "\"" + c.parameters + "}"},
                             system_bus(dir));
        ASSERT_TRUE(fprintd.started() && wait_for_file(ready));

        const BinaryRun run = run_binary(dir, {"--db", db, "show", "1", "--reveal"});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out.find("\nlicense_key: \n") != std::string::npos, c.status == 0) << run.out;
    }
}

} // namespace
} // namespace tessaroll::testing
