/*
 * Runs one sync round from the command line. It takes the folder from --folder or the remembered
 * preference, refuses a database inside that folder, and gets a key from the keyring or from a
 * passphrase. It then either runs sync_round or changes the passphrase. The result is printed as
 * tab lines or as one JSON document, and each refused snapshot adds an error line and sets the
 * status to 1. Passphrases come only from a given descriptor or from /dev/tty with echo off.
 */
#include "cli/sync_command.h"

#include "base/file_handles.h"
#include "base/translation.h"
#include "cli/commands.h"
#include "cli/merge_output.h"
#include "cli/output_json.h"
#include "cli/output_text.h"
#include "exchange/sync_folder.h"
#include "exchange/sync_keys.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tessaroll {

namespace {

constexpr const char* folder_preference = "SyncFolder";

// One line from FD, without its line end; nothing when it cannot be read.
std::optional<std::string> read_line(int fd) {
    // Reads one byte at a time so that nothing past the line feed is taken from the descriptor. An
    // interrupted read is retried. End of input closes the line, so a last line without "\n" still
    // counts, and input with nothing in it gives an empty line, not nothing.
    std::string line;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0 || c == '\n')
            break;
        line += c;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Asked on the terminal with its echo off; nothing without a terminal.
std::optional<std::string> ask_on_terminal(const std::string& prompt) {
    // /dev/tty is the controlling terminal even when standard input and output are redirected.
    // When it cannot be opened, there is no terminal, and the caller points the user to
    // --passphrase-fd.
    const FileDescriptor tty(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (!tty.is_open())
        return std::nullopt;
    termios before{};
    // If the terminal settings cannot be read, the prompt is still shown and the line still read,
    // only with echo left on.
    const bool quiet = tcgetattr(tty.get(), &before) == 0;
    termios silent = before;
    silent.c_lflag &= ~tcflag_t(ECHO);
    // TCSAFLUSH discards input typed ahead before the switch, so nothing typed before the prompt
    // ends up in the passphrase.
    if (quiet)
        tcsetattr(tty.get(), TCSAFLUSH, &silent);
    write_all(tty.get(), prompt);
    std::optional<std::string> line = read_line(tty.get());
    if (quiet)
        tcsetattr(tty.get(), TCSAFLUSH, &before);
    // The user's Enter was not echoed, so a line feed is written to move the cursor past the
    // prompt.
    write_all(tty.get(), "\n");
    return line;
}

// The passphrase from --passphrase-fd, else the terminal (twice for a new folder); never argv or
// the environment.
std::optional<std::string> passphrase(const CommandContext& context, bool new_folder, std::string& why) {
    if (context.invocation.passphrase_fd >= 0) {
        std::optional<std::string> line = read_line(context.invocation.passphrase_fd);
        if (!line)
            // TRANSLATORS: %1 is the system's reason
            why = fill(tr("cannot read the passphrase: %1"), {std::strerror(errno)});
        else if (line->empty())
            why = tr("the passphrase is empty");
        // An empty line counts as no passphrase, and why tells which of the two failures happened.
        return line && !line->empty() ? line : std::nullopt;
    }
    std::optional<std::string> first = ask_on_terminal(new_folder ? tr("New passphrase for the sync folder: ")
                                                                  : tr("Passphrase for the sync folder: "));
    if (!first) {
        why = tr("no terminal to ask the passphrase on; give it with --passphrase-fd N");
        return std::nullopt;
    }
    if (first->empty()) {
        why = tr("the passphrase is empty");
        return std::nullopt;
    }
    // Comparing the optionals also fails when the second question gets no line at all, since first
    // is known to hold text here.
    if (new_folder && ask_on_terminal(tr("The same passphrase again: ")) != first) {
        why = tr("the two passphrases differ");
        return std::nullopt;
    }
    return first;
}

// The folder named on the line (remembered as the preference) or by the preference.
std::string chosen_folder(const CommandContext& context) {
    Settings& settings = context.environment.settings;
    if (context.invocation.folder.empty())
        return settings.read_text(folder_preference).value_or("");
    // The folder is stored absolute and normalized, so the remembered preference works from any
    // current directory. A failure to save it only prints a warning, and the round still runs.
    std::error_code ignored;
    const std::string folder =
        std::filesystem::absolute(context.invocation.folder, ignored).lexically_normal();
    settings.write_text(folder_preference, folder);
    if (!settings.sync()) {
        // TRANSLATORS: %1 is the preferences file
        const char* not_remembered = tr("the sync folder could not be remembered in %1");
        context.environment.err << "tessaroll-cli: " << fill(not_remembered, {settings.location()}) << '\n';
    }
    return folder;
}

const char* state_name(SyncedState state) {
    return state == SyncedState::merged      ? "merged"
           : state == SyncedState::unchanged ? "unchanged"
                                             : "refused";
}

void print_round_text(const CommandContext& context, const std::string& folder, const SyncRound& round) {
    std::ostream& out = context.environment.out;
    // The first line says whether this machine's snapshot was written, and where. Each file then
    // gets a line with its state and name, plus the merge counts when it was merged or the reason
    // when refused, followed by one line per conflict.
    out << tab_line({round.written ? "written" : "unchanged", single_line(folder + "/" + round.snapshot)})
        << '\n';
    for (const SyncedFile& file : round.files) {
        std::vector<std::string> cells = {state_name(file.state), single_line(file.name)};
        if (file.state == SyncedState::merged)
            cells.push_back(merge_counts_text(file.report));
        if (file.state == SyncedState::refused)
            cells.push_back(file.why);
        out << tab_line(cells) << '\n';
        for (const MergeConflict& conflict : file.report.conflicts)
            out << conflict_line(conflict) << '\n';
    }
    // The closing line totals the round: conflicts, then the licences in the register, separated
    // by "; ".
    out << conflict_count_text(static_cast<std::size_t>(round.conflicts())) << "; "
        << license_count_text(static_cast<std::size_t>(round.licenses)) << '\n';
}

std::string file_json(const SyncedFile& file) {
    std::vector<std::string> conflicts;
    for (const MergeConflict& conflict : file.report.conflicts)
        conflicts.push_back(conflict_json(conflict));
    const MergeReport& report = file.report;
    return json_object({{"name", json_string(file.name)},
                        {"state", json_string(state_name(file.state))},
                        {"why", file.why.empty() ? "null" : json_string(file.why)},
                        {"added", std::to_string(report.added.size())},
                        {"updated", std::to_string(report.updated.size())},
                        {"deleted", std::to_string(report.deleted.size())},
                        {"revived", std::to_string(report.revived.size())},
                        {"conflicts", json_inline_array(conflicts)},
                        {"renewals", std::to_string(report.renewals)}});
}

void print_round_json(const CommandContext& context, const std::string& folder, const SyncRound& round) {
    std::vector<std::string> files;
    for (const SyncedFile& file : round.files)
        files.push_back(file_json(file));
    context.environment.out << json_object_lines({{"folder", json_string(folder)},
                                                  {"snapshot", json_string(round.snapshot)},
                                                  {"written", round.written ? "true" : "false"},
                                                  {"files", json_array(files)},
                                                  {"conflicts", std::to_string(round.conflicts())},
                                                  {"licenses", std::to_string(round.licenses)}});
}

int failed(const CommandContext& context, const std::string& why) {
    context.environment.err << "tessaroll-cli: sync: " << single_line(why) << '\n';
    return 1;
}

bool inside(const std::string& path, const std::string& folder) {
    // Both paths go through weakly_canonical, so symlinks and ".." cannot hide that the database's
    // directory is the folder or lies below it. The added "/" keeps /data/sync2 from counting as
    // inside /data/sync.
    const std::string parent = std::filesystem::weakly_canonical(std::filesystem::path(path)).parent_path();
    const std::string root = std::filesystem::weakly_canonical(std::filesystem::path(folder));
    return parent == root || parent.starts_with(root + "/");
}

// The round's report, and its status: 1 when a snapshot was refused.
int told_round(const CommandContext& context, const std::string& folder, const SyncRound& round) {
    if (context.invocation.json)
        print_round_json(context, folder, round);
    else
        print_round_text(context, folder, round);
    int status = 0;
    for (const SyncedFile& file : round.files) {
        if (file.state != SyncedState::refused)
            continue;
        // TRANSLATORS: %1 is a snapshot's file name, %2 why it was refused
        const char* not_merged = tr("%1 was not merged: %2");
        context.environment.err << "tessaroll-cli: " << fill(not_merged, {single_line(file.name), file.why})
                                << '\n';
        status = 1;
    }
    return status;
}

// The folder's key from the keyring, else from the passphrase asked (kept in WORDS for the
// snapshots stretched with another salt); nothing, with WHY, when neither gives one.
std::optional<SyncKey> round_key(const CommandContext& context, const std::string& folder,
                                 const std::string& device, std::optional<std::string>& words,
                                 std::string& why) {
    Keyring* keyring = context.environment.keyring;
    // With --passphrase-fd the keyring is skipped, so a passphrase given by a script always
    // decides the key.
    if (keyring != nullptr && context.invocation.passphrase_fd < 0)
        if (std::optional<SyncKey> key = remembered_folder_key(*keyring, folder, device))
            return key;
    // When folder_kdfs returns nothing for this folder and device, the passphrase is treated as
    // new and asked twice on a terminal.
    words = passphrase(context, folder_kdfs(folder, device).empty(), why);
    if (!words)
        return std::nullopt;
    Outcome<SyncKey> derived = folder_key_from_passphrase(*words, folder, device);
    if (!derived) {
        why = derived.reason().text;
        return std::nullopt;
    }
    return derived.value();
}

void remember_key(const CommandContext& context, const SyncKey& key) {
    if (context.environment.keyring != nullptr)
        context.environment.keyring->keep_sync_key(salt_hex(key.kdf), sync_key_hex(key));
}

// Merges under the old passphrase, writes this machine's snapshot under the new one.
int change_passphrase(const CommandContext& context, const std::string& folder, RoundKeys& keys) {
    std::string why;
    // On a terminal the new passphrase is asked twice, and from --passphrase-fd it is read once.
    const std::optional<std::string> fresh = passphrase(context, true, why);
    if (!fresh)
        return failed(context, why);
    const Outcome<ChangedPassphrase> changed =
        change_sync_passphrase(context.database_path, folder, keys, *fresh);
    if (!changed)
        return failed(context, changed.reason().text);
    // The new key is kept before the round is printed, and the notice about the changed passphrase
    // follows the round's output on the error stream.
    remember_key(context, changed.value().key);
    const int status = told_round(context, folder, changed.value().round);
    context.environment.err << passphrase_changed_text(folder);
    return status;
}

} // namespace

int sync_command(const CommandContext& context) {
    const std::string folder = chosen_folder(context);
    if (folder.empty())
        return failed(context, tr("no sync folder yet: name one with --folder DIR"));
    // When sync_program_managing names a program, its warning is printed and the round still goes
    // on.
    if (const std::optional<std::string> program = sync_program_managing(context.database_path))
        context.environment.err << synced_register_warning(*program);
    // This check runs before any key is sought, so a refused layout never prompts for a
    // passphrase.
    if (inside(context.database_path, folder))
        return failed(context, tr("the license database lies in the sync folder itself; keep it elsewhere"));
    const Outcome<std::string> device = register_device_id(context.database_path);
    if (!device)
        return failed(context, device.reason().text);
    std::optional<std::string> words;
    std::string why;
    const std::optional<SyncKey> key = round_key(context, folder, device.value(), words, why);
    if (!key)
        return failed(context, why);
    // words stays empty when the key came from the keyring.
    RoundKeys keys(*key, words);
    if (context.invocation.change_passphrase)
        return change_passphrase(context, folder, keys);
    const Outcome<SyncRound> round = sync_round(context.database_path, folder, *key, keys.lookup());
    if (!round)
        return failed(context, round.reason().text);
    // A key is stored only when it came from a passphrase and the round succeeded; a key taken
    // from the keyring is not written back.
    if (words)
        remember_key(context, *key);
    return told_round(context, folder, round.value());
}

} // namespace tessaroll
