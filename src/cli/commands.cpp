#include "cli/commands.h"

#include "base/text.h"
#include "cli/command_table.h"
#include "cli/file_access.h"
#include "cli/output_text.h"
#include "exchange/attachments.h"
#include "exchange/backup.h"
#include "exchange/csv_export.h"
#include "exchange/json_export.h"
#include "exchange/scan_import.h"
#include "platform/touch_id_gate.h"
#include "reports/analytics_report.h"
#include "reports/expired.h"
#include "store/connection.h"
#include "store/records.h"
#include "store/search.h"

#include <sqlite3.h>

#include <array>
#include <optional>

namespace tessaroll {

namespace {

constexpr const char* masked_key = "********";

// Names and paths from the command line or the register stay on the one line.
int fail(const CommandContext& context, const std::string& message) {
    context.environment.err << "tessaroll-cli: " << single_line(message) << '\n';
    return 1;
}

// The application's fingerprint gate, with its reason on the terminal.
bool touch_id_gate(const CommandContext& context) {
    Settings& settings = context.environment.settings;
    const bool preference_on = settings.exists() && settings.read_int(touch_id_key, 0) != 0;
    if (!preference_on)
        return true;
    context.environment.err << sensitive_access_reason << '\n';
    if (!context.environment.auth.available()) {
        fail(context, "refused: no fingerprint reader with an enrolled finger is available");
        return false;
    }
    if (!tessaroll::touch_id_gate(preference_on, context.environment.auth)) {
        fail(context, "refused: the fingerprint was not accepted");
        return false;
    }
    return true;
}

std::optional<LicenseRecord> existing_license(const CommandContext& context) {
    return fetch_license(context.database_path, context.invocation.id);
}

int unknown_license(const CommandContext& context) {
    return fail(context, "no licence with ID " + std::to_string(context.invocation.id));
}

int cannot_read(const CommandContext& context, const std::string& why) {
    return fail(context, "cannot read " + context.invocation.file + ": " + why);
}

int cannot_write(const CommandContext& context, const std::string& why) {
    return fail(context, "cannot write " + context.invocation.file + ": " + why);
}

int list(const CommandContext& context) {
    const Invocation& in = context.invocation;
    // The search field hands over its text with the spaces at both ends trimmed.
    const std::string search = trim_spaces(in.search);
    for (const SearchRow& row :
         search_licenses(context.database_path, search, in.filter_segment, in.filter_value))
        context.environment.out << row.id << '\t' << single_line(row_label(row)) << '\n';
    return 0;
}

int show(const CommandContext& context) {
    const auto record = existing_license(context);
    if (!record)
        return unknown_license(context);
    if (context.invocation.reveal && !touch_id_gate(context))
        return 1;
    const LicenseRecord& r = *record;
    const std::pair<const char*, std::string> lines[] = {
        {"vendor", r.vendor},
        {"category", r.category},
        {"app_name", r.app_name},
        {"version", r.version},
        {"licensee", r.licensee},
        {"license_key", context.invocation.reveal ? r.license_key : masked_key},
        {"notes", r.notes},
        {"type", r.type},
        {"expiry_date", r.expiry_date},
        {"support_contact", r.support_contact},
        {"app_type", r.app_type},
        {"attachment_filename", r.attachment_filename},
        {"cost", cost_text(r.cost)},
        {"platform", r.platform},
        {"os_version", r.os_version},
        {"license_interval", r.license_interval},
        {"architecture", r.architecture},
        {"calendar_enabled", std::to_string(r.calendar_enabled)},
        {"currency_code", r.currency_code},
    };
    for (const auto& [column, value] : lines)
        context.environment.out << column << ": " << single_line(value) << '\n';
    return 0;
}

// A failure's own words after the command's, when the engine or the system gave any.
std::string with_reason(const std::string& message, const Reason& reason) {
    return reason.text.empty() ? message : message + ": " + reason.text;
}

void print(const CommandContext& context, const Message& message) {
    print_message(context.environment.out, context.environment.err, message);
}

// The outcome as the application tells it: its box, then 0 when it was done. A failure the
// application passes over in silence is said in FAILED_WORDS and its reason.
template <typename T>
int report(const CommandContext& context, const Outcome<T>& outcome, const std::string& failed_words) {
    if (outcome.message())
        print(context, *outcome.message());
    if (outcome)
        return 0;
    return outcome.message() ? 1 : fail(context, with_reason(failed_words, outcome.reason()));
}

int add(const CommandContext& context) {
    const Outcome<std::int64_t> added = add_license(context.database_path, context.environment.facts);
    if (const int status = report(context, added, "the new licence could not be stored"); status != 0)
        return status;
    context.environment.out << added.value() << '\n';
    return 0;
}

int duplicate(const CommandContext& context) {
    const auto record = existing_license(context);
    if (!record)
        return unknown_license(context);
    const Outcome<std::int64_t> copy = duplicate_license(context.database_path, context.invocation.id);
    const std::string failed = "licence " + std::to_string(context.invocation.id) + " could not be copied";
    if (copy.kind() == OutcomeKind::failed && copy.reason().code == SQLITE_CONSTRAINT)
        return fail(context, failed + ": a licence named \"" + record->app_name +
                                 " Copy\" with the same version and publisher exists already");
    if (const int status = report(context, copy, failed); status != 0)
        return status;
    context.environment.out << copy.value() << '\n';
    return 0;
}

int delete_one(const CommandContext& context) {
    if (!existing_license(context))
        return unknown_license(context);
    if (!touch_id_gate(context))
        return 1;
    return report(context, delete_license(context.database_path, context.invocation.id),
                  "licence " + std::to_string(context.invocation.id) + " could not be deleted");
}

int delete_all(const CommandContext& context) {
    if (!touch_id_gate(context))
        return 1;
    print(context, delete_all_question());
    if (!context.invocation.yes)
        return fail(context, "nothing was deleted: add --yes to delete every licence");
    return report(context, delete_all_licenses(context.database_path), "the licences could not be deleted");
}

int import_scan(const CommandContext& context) {
    if (const auto why = unreadable(context.invocation.file))
        return cannot_read(context, *why);
    const Outcome<ImportTally> imported = import_scan_csv(context.database_path, context.invocation.file,
                                                          context.environment.facts.currency_code());
    const ImportTally& tally = imported.value();
    if (tally.limit_reached)
        print(context, import_stopped_message());
    if (const int status = report(context, imported, "cannot read " + context.invocation.file); status != 0)
        return status;
    // Lines left out, or left unread at the limit, fail the command.
    return tally.failed > 0 || tally.limit_reached ? 1 : 0;
}

// An export or copy of the whole register to FILE.
int write_out(const CommandContext& context, Outcome<> (*operation)(const std::string&, const std::string&)) {
    if (const auto why = unwritable(context.invocation.file))
        return cannot_write(context, *why);
    if (!touch_id_gate(context))
        return 1;
    return report(context, operation(context.database_path, context.invocation.file),
                  "the licences could not be read; nothing was written");
}

int attach(const CommandContext& context) {
    if (!existing_license(context))
        return unknown_license(context);
    if (const auto why = unreadable(context.invocation.file))
        return cannot_read(context, *why);
    return report(context, attach_file(context.database_path, context.invocation.id, context.invocation.file),
                  "cannot read " + context.invocation.file);
}

int detach(const CommandContext& context) {
    if (!existing_license(context))
        return unknown_license(context);
    return report(context, detach_file(context.database_path, context.invocation.id),
                  "the attachment of licence " + std::to_string(context.invocation.id) +
                      " could not be removed");
}

int save_attachment_to_file(const CommandContext& context) {
    const auto record = existing_license(context);
    if (!record)
        return unknown_license(context);
    if (record->attachment_filename.empty())
        return fail(context, "licence " + std::to_string(context.invocation.id) + " has no attachment");
    if (const auto why = unwritable(context.invocation.file))
        return cannot_write(context, *why);
    if (!touch_id_gate(context))
        return 1;
    const Outcome<StoredAttachment> stored = stored_attachment(context.database_path, context.invocation.id);
    if (!stored)
        return report(context, stored,
                      "the attachment of licence " + std::to_string(context.invocation.id) +
                          " could not be read");
    return report(context,
                  write_attachment(context.database_path, stored.value().bytes, context.invocation.file),
                  "cannot write " + context.invocation.file);
}

void print_rows(const CommandContext& context, const std::vector<ReportRow>& rows) {
    for (const ReportRow& row : rows)
        context.environment.out << tab_line({row[0], row[1], row[2]}) << '\n';
}

int expired(const CommandContext& context) {
    const Outcome<std::vector<ReportRow>> expired = expired_licenses(context.database_path);
    print_rows(context, expired.value());
    return report(context, expired, "the expired licences could not be read");
}

int analytics(const CommandContext& context) {
    const Outcome<AnalyticsReport> computed =
        analytics_report(context.database_path, context.environment.facts);
    if (!computed)
        return report(context, computed, "the licences could not be read");
    const AnalyticsReport& report = computed.value();
    std::ostream& out = context.environment.out;
    for (const AnalyticsReport::Tab& tab : report.breakdowns) {
        out << "# " << tab.title << '\n';
        print_rows(context, tab.rows);
    }
    out << "# Cost\n";
    print_rows(context, report.costs.rows);
    if (report.total_line)
        out << single_line(*report.total_line) << '\n';
    return 0;
}

} // namespace

std::span<const CommandSpec> command_table() {
    using Lines = std::span<const std::string_view>;
    static constexpr std::string_view list_lines[] = {
        "one line per licence in the list's order: the id, a tab, the row label"};
    static constexpr std::string_view show_lines[] = {
        "one \"column: value\" line per column; the licence key as ******** unless",
        "--reveal is given (fingerprint)"};
    static constexpr std::string_view add_lines[] = {"add a licence with the default values; prints its id"};
    static constexpr std::string_view duplicate_lines[] = {
        "copy a licence as \"... Copy\"; prints the copy's id"};
    static constexpr std::string_view delete_lines[] = {"delete a licence (fingerprint)"};
    static constexpr std::string_view delete_all_lines[] = {
        "delete every licence and compact the database (fingerprint); asks its",
        "question and goes on only with --yes"};
    static constexpr std::string_view import_lines[] = {"merge a Pellon app-scan CSV file into the register"};
    static constexpr std::string_view csv_lines[] = {"write every licence to a CSV file (fingerprint)"};
    static constexpr std::string_view json_lines[] = {"write every licence to a JSON file (fingerprint)"};
    static constexpr std::string_view backup_lines[] = {"copy the database file to FILE (fingerprint)"};
    static constexpr std::string_view attach_lines[] = {
        "attach FILE (1 byte to 1 MB) to a licence, replacing its attachment"};
    static constexpr std::string_view detach_lines[] = {"remove a licence's attachment"};
    static constexpr std::string_view save_lines[] = {"write a licence's attachment to FILE (fingerprint)"};
    static constexpr std::string_view expired_lines[] = {
        "one line per expired licence, oldest first: name, publisher and expiry",
        "date, separated by tabs; without any, the \"No Expired Licenses!\" message"};
    static constexpr std::string_view analytics_lines[] = {
        "for each breakdown a line \"# \" and its title, then one line per row",
        "(value, count, share, separated by tabs); then \"# Cost\" with the yearly",
        "cost per licence type, and the total line when the total is above 0"};
    static const std::array<CommandSpec, 15> commands = {{
        {"list", Operand::none, true, false, false,
         "[--search TEXT] [--category V | --license-type V | --app-type V]", Lines(list_lines), list},
        {"show", Operand::id, false, true, false, "[--reveal]", Lines(show_lines), show},
        {"add", Operand::none, false, false, false, "", Lines(add_lines), add},
        {"duplicate", Operand::id, false, false, false, "", Lines(duplicate_lines), duplicate},
        {"delete", Operand::id, false, false, false, "", Lines(delete_lines), delete_one},
        {"delete-all", Operand::none, false, false, true, "[--yes]", Lines(delete_all_lines), delete_all},
        {"import-scan", Operand::file, false, false, false, "", Lines(import_lines), import_scan},
        {"export-csv", Operand::file, false, false, false, "", Lines(csv_lines),
         [](const CommandContext& c) { return write_out(c, export_csv); }},
        {"export-json", Operand::file, false, false, false, "", Lines(json_lines),
         [](const CommandContext& c) { return write_out(c, export_json); }},
        {"backup", Operand::file, false, false, false, "", Lines(backup_lines),
         [](const CommandContext& c) { return write_out(c, backup_database); }},
        {"attach", Operand::id_and_file, false, false, false, "", Lines(attach_lines), attach},
        {"detach", Operand::id, false, false, false, "", Lines(detach_lines), detach},
        {"save-attachment", Operand::id_and_file, false, false, false, "", Lines(save_lines),
         save_attachment_to_file},
        {"expired", Operand::none, false, false, false, "", Lines(expired_lines), expired},
        {"analytics", Operand::none, false, false, false, "", Lines(analytics_lines), analytics},
    }};
    return commands;
}

const CommandSpec* find_command(std::string_view name) {
    for (const CommandSpec& command : command_table()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

} // namespace tessaroll
