/*
 * Carries out each tessaroll-cli command as a function of one CommandContext, and holds the
 * command table that ties each name to its parse flags, synopsis options, --help description and
 * run function. The commands share a few helpers: fail and usage_error print one prefixed line on
 * standard error and return 1 or 2; report turns a store Outcome into the application's message
 * box and an exit status; command_gate_allows runs the fingerprint check before keys are revealed
 * or many licences are replaced. A command that names a licence reads it first, so an unknown ID
 * fails before any file check or fingerprint prompt. find_command and writing_command_names walk
 * the same static table, so its order is the order of --help.
 */
#include "cli/commands.h"

#include "base/core_dumps.h"
#include "base/text.h"
#include "base/translation.h"
#include "cli/command_table.h"
#include "cli/file_access.h"
#include "cli/merge_output.h"
#include "cli/output_json.h"
#include "cli/output_text.h"
#include "cli/rate_command.h"
#include "cli/sync_command.h"
#include "exchange/attachments.h"
#include "exchange/backup.h"
#include "exchange/csv_export.h"
#include "exchange/json_export.h"
#include "exchange/license_import.h"
#include "exchange/register_merge_file.h"
#include "exchange/restore.h"
#include "exchange/scan_import.h"
#include "platform/system_facts.h"
#include "platform/touch_id_gate.h"
#include "reports/analytics_report.h"
#include "reports/expired.h"
#include "reports/expiring.h"
#include "reports/spending.h"
#include "store/connection.h"
#include "store/records.h"
#include "store/renewals.h"
#include "store/schema.h"
#include "store/search.h"
#include "store/sql_text.h"

#include <array>
#include <optional>
#include <unordered_map>

namespace tessaroll {

namespace {

// Long output goes to standard output in pieces of this size.
constexpr std::size_t output_piece = 1 << 20;

// Names and paths from the command line or the register stay on the one line.
int fail(const CommandContext& context, const std::string& message) {
    // single_line keeps a name or path that holds a line break on this one line. The fixed return
    // value of 1 lets a caller end with "return fail(...)".
    context.environment.err << "tessaroll-cli: " << single_line(message) << '\n';
    return 1;
}

// The application's fingerprint gate, with its reason on the terminal: every command that reveals
// keys or replaces licences' content in bulk (delete-all, restore, the imports of our own exports)
// passes it first.
bool command_gate_allows(const CommandContext& context) {
    // A setting the preference reader could not understand comes back as text in not_understood;
    // the gate then goes by the value in on.
    const TouchIdPreference preference = touch_id_preference(context.environment.settings);
    // The return value of fail is dropped here, so an unreadable setting prints its message but
    // does not refuse by itself.
    if (!preference.not_understood.empty())
        fail(context, preference.not_understood);
    // With the preference off, every gated command goes on without asking for a finger.
    if (!preference.on)
        return true;
    // The reason goes out on standard error before the reader is asked, so the user sees why the
    // finger is wanted.
    context.environment.err << sensitive_access_reason << '\n';
    // Without a usable reader the gate refuses and offers no other way in, so a command that needs
    // it cannot run on this machine while the preference is on.
    if (!context.environment.auth.available()) {
        fail(context, tr("refused: no fingerprint reader with an enrolled finger is available"));
        return false;
    }
    // A rejected scan refuses with the reader's own words in verdict.why.
    if (const Verdict verdict = authenticate_sensitive_access(context.environment.auth); !verdict.accepted) {
        // TRANSLATORS: %1 is why the fingerprint check failed
        fail(context, fill(tr("refused: %1"), {verdict.why}));
        return false;
    }
    return true;
}

// The licence the command names, on the command's own connection when it has one.
Outcome<LicenseRecord> existing_license(const CommandContext& context) {
    // The connection the command already holds is used when it has one; otherwise the read opens
    // the database by its path.
    if (context.connection != nullptr)
        return read_license(*context.connection, context.invocation.id);
    return read_license(context.database_path, context.invocation.id);
}

// Damage the engine met while the command read, told as the integrity check tells it; false for
// any other failure.
bool told_damage(const CommandContext& context, const Reason& why) {
    // damage_message gives a message only for damage the integrity check would report; with --json
    // it goes to standard error so that standard output keeps only the JSON document.
    const auto damage = damage_message(why);
    if (damage)
        print_message(context.invocation.json ? context.environment.err : context.environment.out,
                      context.environment.err, *damage);
    return damage.has_value();
}

// A licence that is not there, or a register that could not be read to find it.
int unknown_license(const CommandContext& context, const Reason& why, Problem problem = Problem::not_found) {
    // Problem::not_found is the default, so a call that passes only a reason still prints the "No
    // license has the id" line.
    if (problem == Problem::not_found)
        // TRANSLATORS: %1 is the licence ID given
        return fail(context, fill(tr("No license has the id %1."), {std::to_string(context.invocation.id)}));
    // Damage is told as its own message box, and no second line follows it.
    if (told_damage(context, why))
        return 1;
    // TRANSLATORS: %1 is the reason the database engine or the system gave
    return fail(context, fill(tr("the licences could not be read: %1"), {why.text}));
}

// Hands on the outcome's own problem, so only a not_found outcome says the ID is unknown and any
// other failure prints its reason.
template <typename T> int unknown_license(const CommandContext& context, const Outcome<T>& outcome) {
    return unknown_license(context, outcome.reason(), outcome.problem());
}

int cannot_read(const CommandContext& context, const std::string& why) {
    // TRANSLATORS: %1 is a file name, %2 the reason
    return fail(context, fill(tr("cannot read %1: %2"), {context.invocation.file, why}));
}

int cannot_write(const CommandContext& context, const std::string& why) {
    // TRANSLATORS: %1 is a file name, %2 the reason
    return fail(context, fill(tr("cannot write %1: %2"), {context.invocation.file, why}));
}

// Each column as show prints it, in its order, to VISIT(column, text); the key masked unless REVEAL.
template <typename Visit> void visit_shown_columns(const LicenseRecord& r, bool reveal, Visit visit) {
    // This order is both the order of show's text lines and the order of the JSON members after
    // "id".
    visit("vendor", r.vendor);
    visit("category", r.category);
    visit("app_name", r.app_name);
    visit("version", r.version);
    visit("licensee", r.licensee);
    // Callers pass reveal as true only after command_gate_allows has let them through; otherwise
    // the fixed hidden_key text stands in the key's place.
    visit("license_key", reveal ? std::string_view(r.license_key) : std::string_view(hidden_key));
    visit("notes", r.notes);
    visit("type", r.type);
    visit("expiry_date", r.expiry_date);
    visit("support_contact", r.support_contact);
    visit("app_type", r.app_type);
    visit("attachment_filename", r.attachment_filename);
    // The text form of the cost goes to show's lines; append_license_json ignores it and writes
    // json_cost instead.
    visit("cost", cost_text(r.cost));
    visit("platform", r.platform);
    visit("os_version", r.os_version);
    visit("license_interval", r.license_interval);
    visit("architecture", r.architecture);
    // Written as digits so that the JSON form can put it out unquoted, as a number.
    visit("calendar_enabled", std::to_string(r.calendar_enabled));
    visit("currency_code", r.currency_code);
}

// The licence as one JSON object: the id, then the columns of show, the price and the calendar flag
// as numbers, its members separated by SEPARATOR.
void append_license_json(std::string& out, const LicenseRecord& r, bool reveal, std::string_view separator) {
    // The id comes first and is written unquoted, without a separator in front of it.
    out += "\"id\": ";
    out += std::to_string(r.id);
    // The separator goes before every column, so list passes ", " to keep each object on one line
    // and show passes ",\n  " to put each member on its own indented line.
    visit_shown_columns(r, reveal, [&](std::string_view column, std::string_view value) {
        out += separator;
        out += '"';
        out += column;
        out += "\": ";
        // Chosen by column name: the visited text is dropped and the record's cost is written
        // again as a JSON number.
        if (column == "cost") {
            out += json_cost(r.cost);
        } else if (column == "calendar_enabled") {
            out += value;
        } else {
            out += '"';
            append_json_escaped(out, value);
            out += '"';
        }
    });
}

int list(const CommandContext& context) {
    const Invocation& in = context.invocation;
    // The fingerprint is asked only for --reveal; the parser lets --reveal reach list only
    // together with --json.
    if (in.reveal && !command_gate_allows(context))
        return 1;
    // The search field hands over its text with the spaces at both ends trimmed.
    const std::string search = trim_spaces(in.search);
    const Connection& connection = *context.connection;
    // The search gives the ids and row labels in the list's order, already narrowed by the search
    // text and the one filter.
    const Outcome<std::vector<SearchRow>> rows =
        search_licenses(connection, search, in.filter_segment, in.filter_value);
    // Problem::other keeps unknown_license from printing the ID message, which would make no sense
    // here because list takes no ID.
    if (!rows)
        return unknown_license(context, rows.reason(), Problem::other);
    if (!in.json) {
        std::string lines;
        for (const SearchRow& row : rows.value())
            lines += std::to_string(row.id) + '\t' + single_line(row_label(row)) + '\n';
        context.environment.out << lines;
        return 0;
    }
    // Every licence in one query, each written to its place in the list's order.
    const std::vector<SearchRow>& listed = rows.value();
    // Maps each listed id to its position, so the walk below can put each record in the list's
    // order. If an id were listed twice, emplace keeps the first position.
    std::unordered_map<std::int64_t, std::size_t> place;
    for (std::size_t i = 0; i < listed.size(); ++i)
        place.emplace(listed[i].id, i);
    std::vector<std::string> objects(listed.size());
    // One pass over every licence rather than one query per row; records outside the search result
    // are skipped, so the filters still apply.
    const Outcome<> read = for_each_license(connection, [&](const LicenseRecord& record) {
        const auto found = place.find(record.id);
        if (found == place.end())
            return;
        std::string& object = objects[found->second];
        // The estimate of 512 bytes plus the two longest free-text columns is meant to spare the
        // string most of its regrowth while the object is built.
        object.reserve(512 + record.notes.size() + record.license_key.size());
        object += '{';
        append_license_json(object, record, in.reveal, ", ");
        object += '}';
    });
    if (!read)
        return unknown_license(context, read.reason(), Problem::other);
    // Written as json_array writes json_object's, a large piece at a time.
    std::ostream& out = context.environment.out;
    std::string document = "[";
    bool first = true;
    for (std::string& object : objects) {
        if (object.empty())
            continue; // deleted between the two queries
        // The first object opens on a new line after "[", and every later one adds a comma before
        // its own line.
        document += first ? "\n  " : ",\n  ";
        first = false;
        document += object;
        // Swapping with an empty string frees each object once it has been copied into the
        // document, so all the objects are not held twice in memory.
        std::string().swap(object);
        // The document is flushed once it reaches output_piece, 1 << 20 = 1,048,576 bytes, and
        // then starts empty again.
        if (document.size() >= output_piece) {
            out << document;
            document.clear();
        }
    }
    // With no objects written, first is still true and the output is "[]\n"; with two it is "[\n
    // {...},\n  {...}\n]\n".
    document += first ? "]\n" : "\n]\n";
    context.environment.out << document;
    return 0;
}

int show(const CommandContext& context) {
    // Read before the gate, so an unknown ID fails without any fingerprint prompt.
    const Outcome<LicenseRecord> found = existing_license(context);
    if (!found)
        return unknown_license(context, found);
    const LicenseRecord* record = &found.value();
    const bool reveal = context.invocation.reveal;
    if (reveal && !command_gate_allows(context))
        return 1;
    if (context.invocation.json) {
        // Unlike list, show indents each member by two spaces on its own line and ends the object
        // with "\n}\n".
        std::string document = "{\n  ";
        append_license_json(document, *record, reveal, ",\n  ");
        context.environment.out << document << "\n}\n";
        return 0;
    }
    std::string lines;
    visit_shown_columns(*record, reveal, [&lines](std::string_view column, std::string_view value) {
        lines += column;
        lines += ": ";
        // Each value goes through single_line, so every column takes exactly one "column: value"
        // line.
        lines += single_line(std::string(value));
        lines += '\n';
    });
    context.environment.out << lines;
    return 0;
}

// A failure's own words after the command's, when the engine or the system gave any.
std::string with_reason(const std::string& message, const Reason& reason) {
    // TRANSLATORS: %1 is what failed ("the renewal could not be stored"), %2 the reason
    return reason.text.empty() ? message : fill(tr("%1: %2"), {message, reason.text});
}

// With --json, standard output holds the document alone.
void print(const CommandContext& context, const Message& message) {
    // With --json, notices go to standard error so that standard output holds the JSON document
    // and nothing else.
    std::ostream& notices = context.invocation.json ? context.environment.err : context.environment.out;
    print_message(notices, context.environment.err, message);
}

// A command line that the register shows to be wrong.
int usage_error(const CommandContext& context, const std::string& message) {
    // Status 2 is the same status that parse-time usage errors end with.
    context.environment.err << "tessaroll-cli: " << single_line(message) << '\n';
    return 2;
}

// The outcome as the application tells it: its box, then 0 when it was done. A failure the
// application passes over in silence is said in FAILED_WORDS and its reason.
template <typename T>
int report(const CommandContext& context, const Outcome<T>& outcome, const std::string& failed_words) {
    // Deleted by another writer since the command looked: said as a licence that is not there.
    if (outcome.problem() == Problem::not_found)
        return unknown_license(context, outcome);
    // Damage is told as the integrity check tells it, and nothing else is printed after it.
    if (!outcome && told_damage(context, outcome.reason()))
        return 1;
    // The box is printed whether or not the outcome succeeded, since a success can carry a message
    // of its own.
    if (outcome.message())
        print(context, *outcome.message());
    if (outcome)
        return 0;
    // A failure that showed a box has already been told, so it only returns 1; a silent failure is
    // put into FAILED_WORDS, with the engine's reason added when it gave one.
    return outcome.message() ? 1 : fail(context, with_reason(failed_words, outcome.reason()));
}

int add(const CommandContext& context) {
    const Facts& facts = context.environment.facts;
    // The new licence takes its defaults from the machine's facts: the user's full name as
    // licensee, the system version, the currency code and the architecture entry for the
    // processor.
    const Outcome<std::int64_t> added =
        add_license(context.database_path, {.licensee = facts.full_user_name(),
                                            .os_version_string = facts.os_version_string(),
                                            .currency_code = facts.currency_code(),
                                            .architecture = architecture_entry(facts.processor())});
    // Any status other than 0 has already been told by report, so the command returns it without
    // printing the id.
    if (const int status = report(context, added, tr("the new licence could not be stored")); status != 0)
        return status;
    // Only the new id goes to standard output, so a script can capture it directly.
    context.environment.out << added.value() << '\n';
    return 0;
}

int duplicate(const CommandContext& context) {
    // Read first both to fail on an unknown ID and to have the app name the refusal message below
    // quotes.
    const Outcome<LicenseRecord> found = existing_license(context);
    if (!found)
        return unknown_license(context, found);
    const LicenseRecord* record = &found.value();
    const Outcome<std::int64_t> copy = duplicate_license(context.database_path, context.invocation.id);
    const std::string id = std::to_string(context.invocation.id);
    // A copy refused because its name would repeat an existing licence's gets its own message,
    // naming the "<app name> Copy" that is taken.
    if (copy.kind() == OutcomeKind::failed && copy.problem() == Problem::duplicate) {
        // TRANSLATORS: %1 is the licence's id, %2 its app name; "Copy" is the word the copy's name ends in
        const char* taken = tr("licence %1 could not be copied: a licence named \"%2 Copy\" with the same "
                               "version and publisher exists already");
        return fail(context, fill(taken, {id, record->app_name}));
    }
    // TRANSLATORS: %1 is the licence's id
    const std::string failed = fill(tr("licence %1 could not be copied"), {id});
    if (const int status = report(context, copy, failed); status != 0)
        return status;
    context.environment.out << copy.value() << '\n';
    return 0;
}

int delete_one(const CommandContext& context) {
    // The existence check comes before the gate, so an unknown ID asks for no fingerprint.
    if (const Outcome<LicenseRecord> found = existing_license(context); !found)
        return unknown_license(context, found);
    if (!command_gate_allows(context))
        return 1;
    // TRANSLATORS: %1 is the licence's id
    const char* failed = tr("licence %1 could not be deleted");
    return report(context, delete_license(context.database_path, context.invocation.id),
                  fill(failed, {std::to_string(context.invocation.id)}));
}

int delete_all(const CommandContext& context) {
    if (!command_gate_allows(context))
        return 1;
    // The question is printed even without --yes; the refusal after it ends with status 1, not 2.
    print(context, delete_all_question());
    if (!context.invocation.yes)
        return fail(context, tr("nothing was deleted: add --yes to delete every licence"));
    return report(context, delete_all_licenses(context.database_path),
                  tr("the licences could not be deleted"));
}

// The assigned columns in place of the STORED ones, as an unchanged editor would save the rest;
// nothing with WHY set when the licence's type takes no date or reminder that was assigned.
std::optional<LicenseRecord> assigned_values(const LicenseRecord& stored,
                                             const std::vector<Assignment>& assignments, std::string& why) {
    // The assignments are applied in order to a copy of STORED; the parser has already refused a
    // column named twice.
    LicenseRecord values = stored;
    bool date_given = false;
    bool calendar_given = false;
    for (const Assignment& assignment : assignments) {
        apply_assignment(values, assignment);
        date_given = date_given || assignment.column == "expiry_date";
        calendar_given = calendar_given || assignment.column == "calendar_enabled";
    }
    if (!type_takes_expiry_date(values.type)) {
        // Only a real date or a ticked box is refused; assigning the no-date value or 0 to a
        // dateless type is accepted.
        if ((date_given && values.expiry_date != no_expiry_date) ||
            (calendar_given && values.calendar_enabled != 0)) {
            // TRANSLATORS: %1 is a licence type as stored, such as Perpetual
            why = fill(tr("a licence of type \"%1\" has no expiry date and no calendar reminder"),
                       {values.type});
            return std::nullopt;
        }
        // A type without a date always saves with no date and unticked, even when the stored
        // licence had a date or a tick.
        values.expiry_date = no_expiry_date;
        values.calendar_enabled = 0;
    } else if (!date_given) {
        // The editor's picker holds the stored day; a text that is no day after 1970-01-01 saves as none.
        values.expiry_date = stored_expiry_date(values.expiry_date);
    }
    // For a dated type with an assigned date, the date is kept as given; the later check of the
    // values judges it.
    return values;
}

// Save Changes with the assigned columns, read, checked and written in one transaction, so that
// a column another writer changed meanwhile is kept unless it is assigned here.
int set(const CommandContext& context) {
    // Read first so that an unknown ID fails before standard input is read or a fingerprint is
    // asked.
    const Outcome<LicenseRecord> found = existing_license(context);
    if (!found)
        return unknown_license(context, found);
    // A copy, because the values typed on standard input are filled into it while the invocation
    // stays const.
    std::vector<Assignment> assignments = context.invocation.assignments;
    // A key typed on standard input is cleared from memory once the save is done.
    struct Forget {
        // Holds a reference to the local copy, and its destructor runs on every return below,
        // early failures included.
        std::vector<Assignment>& typed;
        ~Forget() {
            for (Assignment& assignment : typed)
                forget_secret(assignment.value);
        }
    } forget{assignments};
    std::string why;
    // Bare license_key or notes assignments get their values here through environment.read_value;
    // a failure is reported with exit status 1.
    if (!read_input_values(assignments, context.environment.read_value, why))
        return fail(context, why);
    // Typed costs are read knowing whether the locale's decimal separator is a comma.
    read_typed_costs(assignments, context.environment.facts.decimal_separator() == ",");
    // TRANSLATORS: %1 is the licence's id
    const char* not_saved_pattern = tr("licence %1 could not be saved");
    const std::string not_saved = fill(not_saved_pattern, {std::to_string(context.invocation.id)});
    // A first check against the licence as read, so a type that takes no date is refused as a
    // usage error before the gate is asked.
    const std::optional<LicenseRecord> candidate = assigned_values(found.value(), assignments, why);
    if (!candidate)
        return usage_error(context, why);
    // The editor's checks run on the candidate without saving; a refusal goes through report, so
    // its message box is printed.
    if (const Outcome<> checked =
            check_license_values(context.database_path, context.invocation.id, *candidate);
        !checked)
        return report(context, checked, not_saved);
    // The gate comes after the checks, so a value that would be refused never makes the user touch
    // the reader.
    if (!command_gate_allows(context))
        return 1;
    // The store hands the lambda the licence as stored at saving time, which may differ from the
    // one read above. The assignments are applied to it again, and if its type now refuses them,
    // why is filled and a refusal is returned.
    const Outcome<LicenseRecord> saved =
        save_license(context.database_path, context.invocation.id,
                     [&](const LicenseRecord& stored) -> Outcome<LicenseRecord> {
                         if (auto values = assigned_values(stored, assignments, why))
                             return *values;
                         return refusal(std::nullopt, {.text = why});
                     });
    // Here why holds the refusal assigned_values gave inside the save, which is reported as a
    // usage error with status 2 instead of going through report.
    if (!why.empty())
        return usage_error(context, why);
    return report(context, saved, not_saved);
}

int import_scan(const CommandContext& context) {
    // The file is checked before any database work, so a missing or unreadable file fails at once.
    if (const auto why = unreadable(context.invocation.file))
        return cannot_read(context, *why);
    const Outcome<ImportTally> imported = import_scan_csv(context.database_path, context.invocation.file,
                                                          context.environment.facts.currency_code());
    const ImportTally& tally = imported.value();
    // The notice that the line limit was reached is printed before report prints the import's own
    // message.
    if (tally.limit_reached)
        print(context, import_stopped_message());
    // TRANSLATORS: %1 is a file name
    const char* unread = tr("cannot read %1");
    // Once report returns 0, the status still depends on the tally: for example 3 failed lines, or
    // an import stopped at the limit, end with 1.
    if (const int status = report(context, imported, fill(unread, {context.invocation.file})); status != 0)
        return status;
    // Lines left out, or left unread at the limit, fail the command.
    return tally.failed > 0 || tally.limit_reached ? 1 : 0;
}

// The licences of a file that export-csv or export-json wrote, merged into the register: gated,
// as it can replace many licences' keys at once.
int import_export(const CommandContext& context, ExportFormat format) {
    // The file check comes before the gate, so an unreadable file asks for no fingerprint.
    if (const auto why = unreadable(context.invocation.file))
        return cannot_read(context, *why);
    if (!command_gate_allows(context))
        return 1;
    const Outcome<LicenseImportTally> imported =
        import_exported_licenses(context.database_path, context.invocation.file, format);
    // As with import_scan, the limit notice comes before the outcome's box, and it alone makes a
    // successful import end with status 1.
    if (imported.value().limit_reached)
        print(context, import_stopped_message());
    if (const int status = report(context, imported, tr("the licences could not be imported")); status != 0)
        return status;
    // Licences left out at the limit fail the command.
    return imported.value().limit_reached ? 1 : 0;
}

// An export of every licence, read on the command's connection, to FILE.
int export_to(const CommandContext& context,
              Outcome<> (*operation)(const Connection&, const std::string&, const std::string&)) {
    // Writability is checked before the gate, so no fingerprint is asked for a file that cannot be
    // written.
    if (const auto why = unwritable(context.invocation.file))
        return cannot_write(context, *why);
    if (!command_gate_allows(context))
        return 1;
    // The export reads on the command's connection and also gets the database path and the target
    // file.
    return report(context, operation(*context.connection, context.database_path, context.invocation.file),
                  tr("the licences could not be read; nothing was written"));
}

int backup(const CommandContext& context) {
    if (const auto why = unwritable(context.invocation.file))
        return cannot_write(context, *why);
    if (!command_gate_allows(context))
        return 1;
    return report(context, backup_database(context.database_path, context.invocation.file),
                  tr("the licences could not be read; nothing was written"));
}

// Prepares nothing: a damaged register is what a restore is for.
int restore(const CommandContext& context) {
    // Restore skips report and its damage message, since a damaged register is what it is meant to
    // replace; it prints its box, if any, and returns 0 or 1.
    if (const auto why = unreadable(context.invocation.file))
        return cannot_read(context, *why);
    if (!command_gate_allows(context))
        return 1;
    const Outcome<std::string> restored =
        restore_database(context.database_path, context.invocation.file, context.environment.facts);
    if (restored.message())
        print(context, *restored.message());
    return restored ? 0 : 1;
}

// Each merged licence becomes one object of uuid, app_name, version and vendor, with "fields"
// added only when the licence names changed fields.
std::vector<std::string> merged_json(const std::vector<MergedLicense>& licences) {
    std::vector<std::string> objects;
    for (const MergedLicense& licence : licences) {
        std::vector<std::string> fields;
        for (const std::string& field : licence.fields)
            fields.push_back(json_string(field));
        JsonMembers members = {{"uuid", json_string(licence.uuid)},
                               {"app_name", json_string(licence.app_name)},
                               {"version", json_string(licence.version)},
                               {"vendor", json_string(licence.vendor)}};
        if (!fields.empty())
            members.emplace_back("fields", json_inline_array(fields));
        objects.push_back(json_object(members));
    }
    return objects;
}

void print_merge_json(const CommandContext& context, const MergeDone& done) {
    const MergeReport& report = done.report;
    std::vector<std::string> conflicts;
    for (const MergeConflict& conflict : report.conflicts)
        conflicts.push_back(conflict_json(conflict));
    // The members keep a fixed order, the counts are bare numbers, and "kept" is null when no copy
    // of the database was kept.
    context.environment.out << json_object_lines(
        {{"dry_run", context.invocation.dry_run ? "true" : "false"},
         {"added", json_inline_array(merged_json(report.added))},
         {"updated", json_inline_array(merged_json(report.updated))},
         {"deleted", json_inline_array(merged_json(report.deleted))},
         {"revived", json_inline_array(merged_json(report.revived))},
         {"conflicts", json_inline_array(conflicts)},
         {"renewals", std::to_string(report.renewals)},
         {"licenses", std::to_string(report.licenses)},
         {"kept", done.kept.empty() ? "null" : json_string(done.kept)}});
}

void print_merge_text(const CommandContext& context, const MergeDone& done) {
    std::ostream& out = context.environment.out;
    const MergeReport& report = done.report;
    // The groups are printed in this fixed order, each licence as one tab-separated line that
    // starts with its group's word.
    const std::pair<const char*, const std::vector<MergedLicense>*> groups[] = {{"added", &report.added},
                                                                                {"updated", &report.updated},
                                                                                {"deleted", &report.deleted},
                                                                                {"revived", &report.revived}};
    for (const auto& [what, licences] : groups) {
        for (const MergedLicense& licence : *licences) {
            std::string fields;
            for (const std::string& field : licence.fields)
                fields += (fields.empty() ? "" : ",") + field;
            out << tab_line({what, licence.uuid, licence.app_name, licence.version, licence.vendor, fields})
                << '\n';
        }
    }
    for (const MergeConflict& conflict : report.conflicts)
        out << conflict_line(conflict) << '\n';
    // The counts and the licence total share one line, joined by "; ", with the dry-run note added
    // at its end.
    std::string counts =
        merge_counts_text(report) + "; " + license_count_text(static_cast<std::size_t>(report.licenses));
    if (context.invocation.dry_run)
        // TRANSLATORS: ends the line of a merge's counts
        counts += std::string(" ") + tr("(dry run: nothing was written)");
    out << counts << '\n';
    // The kept copy's path gets its own "kept" line only when one was kept.
    if (!done.kept.empty())
        out << "kept\t" << single_line(done.kept) << '\n';
}

// Another copy of the register merged into this one, field by field.
int merge(const CommandContext& context) {
    if (const auto why = unreadable(context.invocation.file))
        return cannot_read(context, *why);
    // A dry run writes nothing, so it asks for no fingerprint.
    if (!context.invocation.dry_run && !command_gate_allows(context))
        return 1;
    const Outcome<MergeDone> merged =
        merge_register_file(context.database_path, context.invocation.file, context.invocation.dry_run,
                            context.environment.facts);
    // Only a failure goes through report; a success prints the merge's own report in text or JSON.
    if (!merged)
        return report(context, merged, tr("the copy could not be merged"));
    if (context.invocation.json)
        print_merge_json(context, merged.value());
    else
        print_merge_text(context, merged.value());
    return 0;
}

int attach(const CommandContext& context) {
    // The existence check comes first, so an unknown ID is reported before the file is looked at.
    if (const Outcome<LicenseRecord> found = existing_license(context); !found)
        return unknown_license(context, found);
    if (const auto why = unreadable(context.invocation.file))
        return cannot_read(context, *why);
    // A failure the store passes over in silence is said as "cannot read" with the file's name.
    return report(context, attach_file(context.database_path, context.invocation.id, context.invocation.file),
                  fill(tr("cannot read %1"), {context.invocation.file}));
}

int detach(const CommandContext& context) {
    if (const Outcome<LicenseRecord> found = existing_license(context); !found)
        return unknown_license(context, found);
    return report(context, detach_file(context.database_path, context.invocation.id),
                  fill(tr("the attachment of licence %1 could not be removed"),
                       {std::to_string(context.invocation.id)}));
}

int renew(const CommandContext& context) {
    const Invocation& invocation = context.invocation;
    // The invocation's fields are handed over as typed; empty ones leave the choice of value to
    // renew_license.
    RenewalRequest request;
    request.on = invocation.renewed_on;
    request.price = invocation.price;
    request.currency_code = invocation.currency;
    request.new_expiry = invocation.until;
    const Outcome<Renewal> renewed = renew_license(context.database_path, invocation.id, request);
    if (const int status = report(context, renewed, tr("the renewal could not be stored")); status != 0)
        return status;
    const Renewal& renewal = renewed.value();
    // The new expiry date, the price and the currency go to standard output as one tab-separated
    // line.
    context.environment.out << tab_line({renewal.new_expiry, cost_text(renewal.price), renewal.currency_code})
                            << '\n';
    return 0;
}

int save_attachment_to_file(const CommandContext& context) {
    const Outcome<LicenseRecord> found = existing_license(context);
    if (!found)
        return unknown_license(context, found);
    const LicenseRecord* record = &found.value();
    // TRANSLATORS: %1 is the licence's id
    const char* no_attachment = tr("licence %1 has no attachment");
    // The missing attachment is found from the record alone, before the file is checked or the
    // gate is asked.
    if (record->attachment_filename.empty())
        return fail(context, fill(no_attachment, {std::to_string(context.invocation.id)}));
    if (const auto why = unwritable(context.invocation.file))
        return cannot_write(context, *why);
    if (!command_gate_allows(context))
        return 1;
    // The attachment's bytes are read on the command's connection and then written to the file in
    // a second step, each step with its own failure words.
    const Outcome<StoredAttachment> stored = stored_attachment(*context.connection, context.invocation.id);
    if (!stored)
        return report(context, stored,
                      fill(tr("the attachment of licence %1 could not be read"),
                           {std::to_string(context.invocation.id)}));
    return report(context,
                  write_attachment(context.database_path, stored.value().bytes, context.invocation.file),
                  fill(tr("cannot write %1"), {context.invocation.file}));
}

void print_rows(const CommandContext& context, const std::vector<ReportRow>& rows) {
    // Only the first three cells of each report row are printed.
    for (const ReportRow& row : rows)
        context.environment.out << tab_line({row[0], row[1], row[2]}) << '\n';
}

// The columns that name an expiring or expired licence, keyed as in the table.
JsonMembers dated_license_members(const DatedLicense& license) {
    // id is written as a number; the other members are JSON strings.
    return {{"id", std::to_string(license.id)},
            {"app_name", json_string(license.app_name)},
            {"version", json_string(license.version)},
            {"vendor", json_string(license.vendor)},
            {"expiry_date", json_string(license.expiry_date)}};
}

int expired(const CommandContext& context) {
    const std::string failed = tr("the expired licences could not be read");
    // The JSON path reads dated licences with ids, while the text path reads the report's
    // ready-made rows.
    if (context.invocation.json) {
        const Outcome<std::vector<DatedLicense>> licenses = expired_license_list(*context.connection);
        if (!licenses)
            return report(context, licenses, failed);
        std::vector<std::string> objects;
        for (const DatedLicense& license : licenses.value())
            objects.push_back(json_object(dated_license_members(license)));
        context.environment.out << json_array(objects);
        // An empty array still goes to standard output; the "no expired licences" message follows
        // through print, which sends it to standard error with --json.
        if (objects.empty())
            print(context, no_expired_licenses_message());
        return 0;
    }
    const Outcome<std::vector<ReportRow>> expired = expired_licenses(*context.connection);
    // The rows are printed before report, so any box the outcome carries comes after them and
    // report alone decides the status.
    print_rows(context, expired.value());
    return report(context, expired, failed);
}

int expiring(const CommandContext& context) {
    // A negative value, the invocation's default of -1, means the preference decides; --days 0 is
    // passed on as given.
    const int days = context.invocation.days >= 0 ? context.invocation.days
                                                  : expiry_warning_days(context.environment.settings);
    const Outcome<std::vector<DatedLicense>> found = expiring_licenses(*context.connection, days);
    if (!found)
        return report(context, found, tr("the licences expiring soon could not be read"));
    std::ostream& out = context.environment.out;
    if (!context.invocation.json) {
        // Named as the expired licences are.
        for (const DatedLicense& license : found.value()) {
            const ReportRow cells = dated_license_cells(license);
            // The three naming cells are followed by the days left as a fourth column.
            out << tab_line({cells[0], cells[1], cells[2], std::to_string(license.days_left)}) << '\n';
        }
        return 0;
    }
    std::vector<std::string> objects;
    for (const DatedLicense& license : found.value()) {
        JsonMembers members = dated_license_members(license);
        members.emplace_back("days_left", std::to_string(license.days_left));
        objects.push_back(json_object(members));
    }
    out << json_array(objects);
    return 0;
}

// Each report row as {FIRST_KEY: its first cell, "count": ..., LAST_KEY: its last cell}.
std::string rows_json(const std::vector<ReportRow>& rows, std::string_view first_key,
                      std::string_view last_key) {
    // count goes through json_count so it can be written as a number, while the first and last
    // cells stay strings.
    std::vector<std::string> objects;
    for (const ReportRow& row : rows)
        objects.push_back(json_object({{first_key, json_string(row[0])},
                                       {"count", json_count(row[1])},
                                       {last_key, json_string(row[2])}}));
    return json_inline_array(objects);
}

// [{"currency": CODE, "amount": AMOUNT}, ...] in the report's currency order.
std::string currency_amounts_json(const std::vector<CurrencyAmount>& amounts) {
    std::vector<std::string> objects;
    for (const CurrencyAmount& amount : amounts)
        objects.push_back(
            json_object({{"currency", json_string(amount.code)}, {"amount", json_cost(amount.amount)}}));
    return json_inline_array(objects);
}

// {currency, amount, rates: [{currency, rate, on}], left_out: [codes]}.
std::string converted_json(const ConvertedTotal& total) {
    std::vector<std::string> rates;
    // A rate without a value is written as 0.
    for (const ExchangeRate& rate : total.used)
        rates.push_back(json_object({{"currency", json_string(rate.currency_code)},
                                     {"rate", json_cost(rate.rate.value_or(0))},
                                     {"on", json_string(rate.rated_on)}}));
    std::vector<std::string> missing;
    for (const std::string& code : total.missing)
        missing.push_back(json_string(code));
    return json_object({{"currency", json_string(total.currency)},
                        {"amount", json_cost(total.amount)},
                        {"rates", json_inline_array(rates)},
                        {"left_out", json_inline_array(missing)}});
}

int analytics(const CommandContext& context) {
    const Outcome<AnalyticsReport> computed =
        analytics_report(*context.connection, context.environment.facts);
    if (!computed)
        return report(context, computed, tr("the licences could not be read"));
    const AnalyticsReport& report = computed.value();
    std::ostream& out = context.environment.out;
    if (context.invocation.json) {
        JsonMembers members;
        for (const AnalyticsReport::Tab& tab : report.breakdowns)
            members.emplace_back(tab.title, rows_json(tab.rows, "value", "share"));
        members.emplace_back("Cost", rows_json(report.costs.rows, "value", "yearly_cost"));
        // "total" is added only when the report has an English total line.
        if (report.total_line_in_english)
            members.emplace_back("total", json_string(*report.total_line_in_english));
        members.emplace_back("totals", currency_amounts_json(report.costs.totals));
        if (report.converted)
            members.emplace_back("converted", converted_json(*report.converted));
        out << json_object_lines(members);
        return 0;
    }
    for (const AnalyticsReport::Tab& tab : report.breakdowns) {
        // Each breakdown starts with a "# " line holding its title, then its rows.
        out << "# " << tab.title << '\n';
        print_rows(context, tab.rows);
    }
    out << "# Cost\n";
    print_rows(context, report.costs.rows);
    if (report.total_line)
        out << single_line(*report.total_line) << '\n';
    if (report.converted_line)
        out << single_line(*report.converted_line) << '\n';
    return 0;
}

void print_costs_json(const CommandContext& context, const std::vector<MonthSpending>& spending,
                      const std::optional<ConvertedSpending>& converted) {
    std::vector<std::string> objects;
    // The index pairs each month with the same position in converted->paid and converted->due.
    for (std::size_t i = 0; i < spending.size(); ++i) {
        const MonthSpending& month = spending[i];
        JsonMembers members = {{"month", json_string(month.month)},
                               {"paid", currency_amounts_json(month.paid)},
                               {"due", currency_amounts_json(month.due)}};
        // The converted member appears only when a conversion was made, and it names the currency
        // of the paid total.
        if (converted)
            members.emplace_back("converted",
                                 json_object({{"currency", json_string(converted->paid_total.currency)},
                                              {"paid", json_cost(converted->paid[i])},
                                              {"due", json_cost(converted->due[i])}}));
        objects.push_back(json_object(members));
    }
    context.environment.out << json_array(objects);
}

int costs(const CommandContext& context) {
    const Facts& facts = context.environment.facts;
    const CurrencyStyle style = currency_style(facts);
    // The window is centred on today's UTC day, taken from the facts' clock, and runs the
    // invocation's number of months, 12 by default, both ways, in the locale style's currency.
    const Outcome<std::vector<MonthSpending>> spending = spending_by_month(
        *context.connection, utc_day_of(facts.now_ms()), context.invocation.months, style.currency_code);
    if (!spending)
        return report(context, spending, tr("the licences could not be read"));
    const Outcome<ConversionRates> rates = conversion_rates(*context.connection, style.currency_code);
    if (!rates)
        return report(context, rates, tr("the exchange rates could not be read"));
    // When convert_spending gives nothing, the converted columns and the two total lines are left
    // out.
    const std::optional<ConvertedSpending> converted = convert_spending(spending.value(), rates.value());
    if (context.invocation.json) {
        print_costs_json(context, spending.value(), converted);
        return 0;
    }
    std::ostream& out = context.environment.out;
    for (std::size_t i = 0; i < spending.value().size(); ++i) {
        const MonthSpending& month = spending.value()[i];
        std::vector<std::string> cells = {month.month, amounts_text(month.paid, style),
                                          amounts_text(month.due, style)};
        if (converted) {
            const std::string into = converted->paid_total.currency;
            // Each converted amount becomes a one-item amounts list, so it prints in the same
            // style as the other amounts.
            cells.push_back(amounts_text({{into, converted->paid[i]}}, style));
            cells.push_back(amounts_text({{into, converted->due[i]}}, style));
        }
        out << tab_line(cells) << '\n';
    }
    if (converted) {
        // The two totals lines start with "# Paid" or "# Due" and a tab, then the converted total
        // through single_line.
        out << "# Paid\t" << single_line(converted_total_text(converted->paid_total, style)) << '\n';
        out << "# Due\t" << single_line(converted_total_text(converted->due_total, style)) << '\n';
    }
    return 0;
}

} // namespace

// A data table: every command with its help text, in the order --help lists them.
std::span<const CommandSpec> command_table() { // NOLINT(readability-function-size)
    // N_ only marks these texts; help_text translates each one with tr when it prints the table.
    static constexpr const char* list_help =
        // TRANSLATORS: a command in tessaroll-cli --help: lines under 80 characters; option names stay
        N_("one line per licence in the list's order: the id, a tab, the row label; with\n"
           "--json an array of licences as show --json gives them, the key masked unless\n"
           "--reveal is given (fingerprint)");
    static constexpr const char* show_help =
        // TRANSLATORS: a command in tessaroll-cli --help: lines under 80 characters; option names stay
        N_("one \"column: value\" line per column; the licence key as ******** unless\n"
           "--reveal is given (fingerprint); with --json one object: the id and the columns");
    static constexpr const char* set_help =
        // TRANSLATORS: a command in tessaroll-cli --help: lines under 80 characters; option names stay
        N_("change columns of a licence and save it as the editor's Save Changes does,\n"
           "with its checks and messages (fingerprint); see Columns below. license_key and\n"
           "notes given alone are read from standard input. The calendar reminder of a\n"
           "ticked calendar_enabled is handed over only by the application");
    static constexpr const char* add_help =
        // TRANSLATORS: a command in tessaroll-cli --help: lines under 80 characters; option names stay
        N_("add a licence with the default values; prints its id");
    static constexpr const char* duplicate_help =
        // TRANSLATORS: a command in tessaroll-cli --help: lines under 80 characters; option names stay
        N_("copy a licence as \"... Copy\"; prints the copy's id");
    static constexpr const char* delete_help =
        // TRANSLATORS: a command in tessaroll-cli --help: lines under 80 characters; option names stay
        N_("delete a licence (fingerprint)");
    static constexpr const char* delete_all_help =
        // TRANSLATORS: a command in tessaroll-cli --help: lines under 80 characters; option names stay
        N_("delete every licence and compact the database (fingerprint); asks its\n"
           "question and goes on only with --yes");
    static constexpr const char* import_help =
        // TRANSLATORS: a command in tessaroll-cli --help: lines under 80 characters; option names stay
        N_("merge a Pellon app-scan CSV file into the register");
    static constexpr const char* import_csv_help =
        // TRANSLATORS: a command in tessaroll-cli --help: lines under 80 characters; option names stay
        N_("merge a CSV file that export-csv wrote into the register (fingerprint). A\n"
           "file whose licences carry identities merges as merge does: by identity, per\n"
           "field the later change wins, a licence deleted here since stays deleted, and\n"
           "each renewal is added once. In a file without them a licence with the same\n"
           "app name, version and publisher is updated, the others are added. A file that\n"
           "is no such export, or holds a licence Save would refuse, is refused, naming\n"
           "the line and column, and nothing of it is stored");
    static constexpr const char* import_json_help =
        // TRANSLATORS: a command in tessaroll-cli --help: lines under 80 characters; option names stay
        N_("the same for a JSON file that export-json wrote. Neither export carries the\n"
           "attachments: a licence keeps the one it has");
    static constexpr const char* csv_help =
        // TRANSLATORS: a command in tessaroll-cli --help: lines under 80 characters; option names stay
        N_("write every licence to a CSV file (fingerprint); after the 19 original\n"
           "columns come UUID, Change Stamps and Renewals");
    static constexpr const char* json_help =
        // TRANSLATORS: a command in tessaroll-cli --help: lines under 80 characters; option names stay
        N_("write every licence to a JSON file (fingerprint), each with its \"uuid\",\n"
           "\"stamps\" and \"renewals\"");
    static constexpr const char* backup_help =
        // TRANSLATORS: a command in tessaroll-cli --help: lines under 80 characters; option names stay
        N_("copy the database file to FILE (fingerprint)");
    static constexpr const char* restore_help =
        // TRANSLATORS: a command in tessaroll-cli --help: lines under 80 characters; option names stay
        N_("replace the database with the licences of the backup in FILE, copied column\n"
           "by column into a new register (fingerprint): nothing else of FILE is taken.\n"
           "The database as it was is kept beside it as\n"
           "tsr_licenses.db.before-restore-yyyyMMdd-HHmmss, and restoring that file\n"
           "undoes it. Works on a damaged database; a running application shows the\n"
           "restored licences");
    static constexpr const char* merge_help =
        // TRANSLATORS: a command in tessaroll-cli --help: lines under 80 characters; option names stay
        N_("merge another copy of the register (a backup, the copy of another machine, a\n"
           "conflict copy a sync program left) into this one, field by field: licences\n"
           "match by identity, or by app name, version and publisher when added apart;\n"
           "per field the later change wins; a deletion stays unless the other copy\n"
           "changed the licence after it; a value both copies changed since they last\n"
           "met is a conflict, kept in the register's history. One transaction, after\n"
           "keeping the database as tsr_licenses.db.before-merge-yyyyMMdd-HHmmss\n"
           "(fingerprint). Prints one line per licence added, updated (with its fields),\n"
           "deleted or revived and per conflict, then the counts; --dry-run only reports;\n"
           "--json gives {dry_run, added, updated, deleted, revived, conflicts,\n"
           "licenses, kept}");
    static constexpr const char* sync_help =
        // TRANSLATORS: a command in tessaroll-cli --help: lines under 80 characters; option names stay
        N_("one round with the sync folder (--folder DIR, remembered as the preference\n"
           "SyncFolder): merges, as merge does, every other machine's snapshot there (and\n"
           "the conflict copies sync programs leave) whose content changed since it was\n"
           "last merged, then writes this machine's encrypted snapshot\n"
           "tessaroll-<device id>.tsrsync when the register changed. The passphrase is\n"
           "asked on the terminal (twice for a new folder) or read as one line from\n"
           "--passphrase-fd N. Prints one line per file: written or unchanged, merged\n"
           "(with its counts), unchanged or refused (with why), a line per conflict,\n"
           "then the counts; --json gives {folder, snapshot, written, files, conflicts,\n"
           "licenses}. Fails when a snapshot was refused. --change-passphrase asks the\n"
           "current passphrase (unless the keyring holds its key) and the new one twice,\n"
           "or reads both as two lines from --passphrase-fd N; it merges under the old\n"
           "one, then writes this machine's snapshot under the new one, which must then\n"
           "be entered on the other machines (with --change-passphrase there too)");
    static constexpr const char* attach_help =
        // TRANSLATORS: a command in tessaroll-cli --help: lines under 80 characters; option names stay
        N_("attach FILE (1 byte to 1 MB) to a licence, replacing its attachment");
    static constexpr const char* detach_help =
        // TRANSLATORS: a command in tessaroll-cli --help: lines under 80 characters; option names stay
        N_("remove a licence's attachment");
    static constexpr const char* save_help =
        // TRANSLATORS: a command in tessaroll-cli --help: lines under 80 characters; option names stay
        N_("write a licence's attachment to FILE (fingerprint)");
    static constexpr const char* renew_help =
        // TRANSLATORS: a command in tessaroll-cli --help: lines under 80 characters; option names stay
        N_("record a renewal of a licence with an expiry date and move that date by one\n"
           "term of its interval (Monthly, Quarterly, Annually; 31 January + 1 month is\n"
           "the end of February), from the day of renewal when it had lapsed. --on is\n"
           "the day paid (today), --price and --currency what was paid (the licence's\n"
           "own; a new price becomes the licence's, the old one stays in the history);\n"
           "--until gives the new expiry date, as a licence without an interval needs.\n"
           "Prints the new expiry date, the price and the currency, separated by tabs");
    static constexpr const char* expired_help =
        // TRANSLATORS: a command in tessaroll-cli --help: lines under 80 characters; option names stay
        N_("one line per expired licence, oldest first: name, publisher and expiry\n"
           "date, separated by tabs; without any, the \"No Expired Licenses!\" message;\n"
           "with --json an array of {id, app_name, version, vendor, expiry_date}");
    static constexpr const char* expiring_help =
        // TRANSLATORS: a command in tessaroll-cli --help: lines under 80 characters; option names stay
        N_("one line per licence that expires within the next N days, today included,\n"
           "soonest first: name, publisher, expiry date and days left, separated by\n"
           "tabs; nothing without any. N is the ExpiryWarningDays preference (30 when it\n"
           "is not set, 0 for none); with --json an array as expired --json gives, each\n"
           "with days_left");
    static constexpr const char* analytics_help =
        // TRANSLATORS: a command in tessaroll-cli --help: lines under 80 characters; option names stay
        N_("for each breakdown a line \"# \" and its title, then one line per row\n"
           "(value, count, share, separated by tabs); then \"# Cost\" with the yearly\n"
           "cost per licence type, and the total line when a total is above 0. Amounts\n"
           "in different currencies are never added: each is given apart, joined by\n"
           "\" + \", the locale's currency first, then by code. With --json one\n"
           "object: each breakdown's title with an array of {value, count, share},\n"
           "\"Cost\" with an array of {value, count, yearly_cost}, \"total\", and\n"
           "\"totals\" with an array of {currency, amount}. When exchange rates are kept\n"
           "(see rate) and a total is in another currency, a last line gives the total\n"
           "converted, naming each rate and its date and the currencies left out for want\n"
           "of one; --json adds \"converted\" with {currency, amount, rates, left_out}");
    static constexpr const char* costs_help =
        // TRANSLATORS: a command in tessaroll-cli --help: lines under 80 characters; option names stay
        N_("what the licences cost month by month: N months back, this month included,\n"
           "and N ahead (12 when not given). One line a month: the month (yyyy-MM), what\n"
           "renewals recorded as paid in it, and what falls due in it from today on (each\n"
           "licence's expiry date and every term of its interval after it, at its price),\n"
           "separated by tabs; amounts per currency as analytics gives them. With --json\n"
           "an array of {month, paid, due}, each amount an array of {currency, amount}.\n"
           "When exchange rates are kept and an amount is in another currency, each line\n"
           "adds what was paid and what falls due converted, and two last lines \"# Paid\"\n"
           "and \"# Due\" give the converted totals with their rates; --json adds\n"
           "\"converted\" {currency, paid, due} to each month");
    static constexpr const char* rate_help =
        // TRANSLATORS: a command in tessaroll-cli --help: lines under 80 characters; option names stay
        N_("the exchange rates analytics and costs convert totals with, into one\n"
           "converted currency (the locale's until converted CODE chooses another). list\n"
           "(the default) prints \"# Converted into CODE\", then one line per rate: the\n"
           "currency, the rate of one unit, the converted currency and the date, separated\n"
           "by tabs; --json gives {converted_currency, rates: [{currency, rate, into,\n"
           "on}]}. set CODE RATE keeps RATE for the date --on DATE (today); delete CODE\n"
           "deletes its rates (only that of --on DATE when given). Codes are ISO 4217");
    // Built once on first call. The flags decide which options read_command_option accepts, while
    // .options is only the text the synopsis shows, so the two must name the same options. For
    // set, which has no .options, the synopsis is "set ID COLUMN=VALUE...".
    static const CommandSpec commands[] = {
        {.name = "list",
         .filters = true,
         .reveal = Reveal::with_json,
         .json = true,
         .options = "[--search TEXT] [--category V | --license-type V | --app-type V] [--json [--reveal]]",
         .description = list_help,
         .run = list},
        {.name = "show",
         .operand = Operand::id,
         .reveal = Reveal::yes,
         .json = true,
         .options = "[--reveal] [--json]",
         .description = show_help,
         .run = show},
        {.name = "set",
         .operand = Operand::id_and_assignments,
         .access = Access::writes,
         .description = set_help,
         .run = set},
        {.name = "add", .access = Access::writes, .description = add_help, .run = add},
        {.name = "duplicate",
         .operand = Operand::id,
         .access = Access::writes,
         .description = duplicate_help,
         .run = duplicate},
        {.name = "delete",
         .operand = Operand::id,
         .access = Access::writes,
         .description = delete_help,
         .run = delete_one},
        {.name = "delete-all",
         .yes = true,
         .access = Access::writes,
         .options = "[--yes]",
         .description = delete_all_help,
         .run = delete_all},
        {.name = "import-scan",
         .operand = Operand::file,
         .access = Access::writes,
         .description = import_help,
         .run = import_scan},
        {.name = "import-csv",
         .operand = Operand::file,
         .access = Access::writes,
         .description = import_csv_help,
         .run = [](const CommandContext& c) { return import_export(c, ExportFormat::csv); }},
        {.name = "import-json",
         .operand = Operand::file,
         .access = Access::writes,
         .description = import_json_help,
         .run = [](const CommandContext& c) { return import_export(c, ExportFormat::json); }},
        {.name = "export-csv",
         .operand = Operand::file,
         .description = csv_help,
         .run = [](const CommandContext& c) { return export_to(c, export_csv_from); }},
        {.name = "export-json",
         .operand = Operand::file,
         .description = json_help,
         .run = [](const CommandContext& c) { return export_to(c, export_json_from); }},
        {.name = "backup",
         .operand = Operand::file,
         .access = Access::copies,
         .description = backup_help,
         .run = backup},
        {.name = "restore",
         .operand = Operand::file,
         .access = Access::copies,
         .description = restore_help,
         .run = restore},
        {.name = "merge",
         .operand = Operand::file,
         .json = true,
         .dry_run = true,
         .access = Access::writes,
         .options = "[--dry-run] [--json]",
         .description = merge_help,
         .run = merge},
        {.name = "sync",
         .json = true,
         .sync = true,
         .access = Access::writes,
         .options = "[--folder DIR] [--json] [--passphrase-fd N] [--change-passphrase]",
         .description = sync_help,
         .run = sync_command},
        {.name = "attach",
         .operand = Operand::id_and_file,
         .access = Access::writes,
         .description = attach_help,
         .run = attach},
        {.name = "detach",
         .operand = Operand::id,
         .access = Access::writes,
         .description = detach_help,
         .run = detach},
        {.name = "save-attachment",
         .operand = Operand::id_and_file,
         .description = save_help,
         .run = save_attachment_to_file},
        {.name = "renew",
         .operand = Operand::id,
         .renewal = true,
         .access = Access::writes,
         .options = "[--on DATE] [--price AMOUNT] [--currency CODE] [--until DATE]",
         .description = renew_help,
         .run = renew},
        {.name = "expired", .json = true, .options = "[--json]", .description = expired_help, .run = expired},
        {.name = "expiring",
         .json = true,
         .days = true,
         .options = "[--days N] [--json]",
         .description = expiring_help,
         .run = expiring},
        {.name = "analytics",
         .json = true,
         .options = "[--json]",
         .description = analytics_help,
         .run = analytics},
        {.name = "rate",
         .operand = Operand::words,
         .json = true,
         .rate_day = true,
         .access = Access::writes,
         .options = "[list | set CODE RATE | delete CODE | converted [CODE]] [--on DATE] [--json]",
         .description = rate_help,
         .run = rate_command},
        {.name = "costs",
         .json = true,
         .months = true,
         .options = "[--months N] [--json]",
         .description = costs_help,
         .run = costs},
    };
    // The span views a static array that lives until the program ends, so the pointers
    // find_command returns stay valid.
    return commands;
}

// With this table the result is "set, add, duplicate, delete, delete-all, import-scan, import-csv,
// import-json, merge, sync, attach, detach, renew, rate"; backup and restore are copies and are
// not named.
std::string writing_command_names() {
    std::string names;
    for (const CommandSpec& command : command_table()) {
        if (command.access == Access::writes)
            names += (names.empty() ? "" : ", ") + std::string(command.name);
    }
    return names;
}

// A linear search with an exact, case-sensitive match on the name; nullptr for any other text,
// which parse_command_line reports as an unknown command.
const CommandSpec* find_command(std::string_view name) {
    for (const CommandSpec& command : command_table()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

} // namespace tessaroll
