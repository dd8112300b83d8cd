#include "cli/command_line.h"
#include "base/text.h"
#include "base/translation.h"

#include "cli/command_table.h"
#include "reports/expiring.h"
#include "store/sql_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace tessaroll {

namespace {

constexpr std::size_t max_line_length = 96;
// Where --help's descriptions start.
constexpr std::size_t description_column = 17;
// Ten years each way is as far as spending looks.
constexpr int longest_spending_months = 120;

bool looks_like_option(const std::string& argument) {
    return argument.size() > 1 && argument[0] == '-' && !is_ascii_digit(argument[1]);
}

bool all_digits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool takes_id(Operand operand) {
    return operand == Operand::id || operand == Operand::id_and_file ||
           operand == Operand::id_and_assignments;
}

std::optional<std::int64_t> parse_id(const std::string& text) {
    if (!all_digits(text))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Walks the arguments, splitting "--name=value" and taking a separate value when one is needed.
class ArgumentReader {
  public:
    explicit ArgumentReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    bool done() const { return index_ >= arguments_.size(); }
    const std::string& peek() const { return arguments_[index_]; }
    std::string take() { return arguments_[index_++]; }

    // For an option that takes a value: the text after "=" or the next argument.
    std::optional<std::string> value(const std::string& option_text) {
        const auto equals = option_text.find('=');
        if (equals != std::string::npos)
            return option_text.substr(equals + 1);
        if (done())
            return std::nullopt;
        return take();
    }

  private:
    const std::vector<std::string>& arguments_;
    std::size_t index_ = 0;
};

std::string option_name(const std::string& option_text) {
    return option_text.substr(0, option_text.find('='));
}

// A whole number of days; more than the longest warning reads as the longest.
std::optional<int> parse_days(const std::string& text) {
    if (!all_digits(text))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range || value > longest_expiry_warning_days)
        return longest_expiry_warning_days;
    return static_cast<int>(value);
}

// The assignments of set, each column at most once.
std::optional<UsageError> read_assignments(const std::vector<std::string>& operands, std::size_t from,
                                           std::vector<Assignment>& assignments) {
    if (from >= operands.size())
        return UsageError{tr("set needs at least one COLUMN=VALUE")};
    for (std::size_t i = from; i < operands.size(); ++i) {
        std::string why;
        auto assignment = parse_assignment(operands[i], why);
        if (!assignment)
            return UsageError{why};
        for (const Assignment& earlier : assignments) {
            if (earlier.column == assignment->column)
                // TRANSLATORS: %1 is a column name such as app_name
                return UsageError{fill(tr("%1 is given more than once"), {assignment->column})};
        }
        assignments.push_back(std::move(*assignment));
    }
    return std::nullopt;
}

// The options before the command: --db, or --help and --version, which end the reading.
std::optional<UsageError> read_leading_options(ArgumentReader& reader, Invocation& invocation) {
    while (!reader.done() && looks_like_option(reader.peek())) {
        const std::string option = reader.take();
        const std::string name = option_name(option);
        if (name == "--help" || name == "-h") {
            invocation.help = true;
            return std::nullopt;
        }
        if (name == "--version") {
            invocation.version = true;
            return std::nullopt;
        }
        if (name != "--db")
            // TRANSLATORS: %1 is what was typed as an option
            return UsageError{fill(tr("unknown option %1"), {name})};
        const auto path = reader.value(option);
        if (!path || path->empty())
            return UsageError{tr("--db needs a database path")};
        invocation.database_path = *path;
    }
    return std::nullopt;
}

// One of --category, --license-type and --app-type; FILTER_OPTION holds the one given before.
std::optional<UsageError> read_filter_option(ArgumentReader& reader, const std::string& argument,
                                             std::string& filter_option, Invocation& invocation) {
    const std::string name = option_name(argument);
    if (!filter_option.empty())
        return UsageError{tr("only one of --category, --license-type and --app-type can be given")};
    filter_option = name;
    const auto value = reader.value(argument);
    if (!value)
        // TRANSLATORS: %1 is an option such as --category
        return UsageError{fill(tr("%1 needs a value"), {name})};
    invocation.filter_segment = name == "--category"       ? FilterSegment::category
                                : name == "--license-type" ? FilterSegment::license_type
                                                           : FilterSegment::app_type;
    invocation.filter_value = *value;
    return std::nullopt;
}

// --on, --price, --currency or --until with its value.
std::optional<UsageError> read_renewal_option(ArgumentReader& reader, const std::string& argument,
                                              Invocation& invocation) {
    const std::string name = option_name(argument);
    const std::optional<std::string> value = reader.value(argument);
    if (!value || value->empty())
        // TRANSLATORS: %1 is an option such as --category
        return UsageError{fill(tr("%1 needs a value"), {name})};
    if (name == "--price") {
        const std::optional<double> price = whole_text_to_cost(*value);
        if (!price || !std::isfinite(*price))
            return UsageError{fill(tr("--price must be a number such as 12.50: %1"), {*value})};
        invocation.price = *price;
    } else if (name == "--currency") {
        invocation.currency = *value;
    } else if (name == "--on") {
        invocation.renewed_on = *value;
    } else {
        invocation.until = *value;
    }
    return std::nullopt;
}

// --folder DIR or --passphrase-fd N of sync.
std::optional<UsageError> read_sync_option(ArgumentReader& reader, const std::string& argument,
                                           Invocation& invocation) {
    const std::string name = option_name(argument);
    const auto value = reader.value(argument);
    if (name == "--folder") {
        if (!value || value->empty())
            return UsageError{tr("--folder needs a folder")};
        invocation.folder = *value;
        return std::nullopt;
    }
    int fd = -1;
    const char* end = value ? value->data() + value->size() : nullptr;
    if (!value || value->empty() || std::from_chars(value->data(), end, fd).ptr != end || fd < 0)
        return UsageError{tr("--passphrase-fd needs a file descriptor number")};
    invocation.passphrase_fd = fd;
    return std::nullopt;
}

// An option after the command, as far as the command DEF takes it.
std::optional<UsageError> read_command_option(ArgumentReader& reader, const std::string& argument,
                                              const CommandSpec& def, std::string& filter_option,
                                              Invocation& invocation) {
    const std::string name = option_name(argument);
    if (def.reveal != Reveal::no && argument == "--reveal") {
        invocation.reveal = true;
    } else if (def.json && argument == "--json") {
        invocation.json = true;
    } else if (def.days && name == "--days") {
        const auto value = reader.value(argument);
        const auto days = value ? parse_days(*value) : std::nullopt;
        if (!days)
            return UsageError{tr("--days needs a whole number of days, 0 or more")};
        invocation.days = *days;
    } else if (def.renewal &&
               (name == "--on" || name == "--price" || name == "--currency" || name == "--until")) {
        return read_renewal_option(reader, argument, invocation);
    } else if (def.rate_day && name == "--on") {
        const auto value = reader.value(argument);
        if (!value || value->empty())
            return UsageError{tr("--on needs a date")};
        invocation.renewed_on = *value;
    } else if (def.months && name == "--months") {
        const auto value = reader.value(argument);
        const auto months = value ? parse_days(*value) : std::nullopt;
        if (!months || *months < 1 || *months > longest_spending_months)
            return UsageError{fill(tr("--months needs a whole number from 1 to %1"),
                                   {std::to_string(longest_spending_months)})};
        invocation.months = *months;
    } else if (def.sync && argument == "--change-passphrase") {
        invocation.change_passphrase = true;
    } else if (def.sync && (name == "--folder" || name == "--passphrase-fd")) {
        return read_sync_option(reader, argument, invocation);
    } else if (def.dry_run && argument == "--dry-run") {
        invocation.dry_run = true;
    } else if (def.yes && argument == "--yes") {
        invocation.yes = true;
    } else if (def.filters && name == "--search") {
        const auto text = reader.value(argument);
        if (!text)
            return UsageError{tr("--search needs a text")};
        invocation.search = *text;
    } else if (def.filters && (name == "--category" || name == "--license-type" || name == "--app-type")) {
        return read_filter_option(reader, argument, filter_option, invocation);
    } else {
        // TRANSLATORS: %1 is what was typed as an option, %2 the command
        return UsageError{fill(tr("unknown option %1 for %2"), {name, invocation.command})};
    }
    return std::nullopt;
}

// The rest of the line after the command: its options, and its operands into OPERANDS. --help
// ends the reading.
std::optional<UsageError> read_command_arguments(ArgumentReader& reader, const CommandSpec& def,
                                                 Invocation& invocation, std::vector<std::string>& operands) {
    bool options_ended = false;
    std::string filter_option;
    while (!reader.done()) {
        const std::string argument = reader.take();
        if (options_ended || !looks_like_option(argument)) {
            operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        const std::string name = option_name(argument);
        if (name == "--help" || name == "-h") {
            invocation.help = true;
            return std::nullopt;
        }
        if (const auto error = read_command_option(reader, argument, def, filter_option, invocation))
            return error;
    }
    return std::nullopt;
}

// The command's operands in the order DEF names them: an id, a file, assignments.
std::optional<UsageError> read_operands(const CommandSpec& def, const std::vector<std::string>& operands,
                                        Invocation& invocation) {
    std::size_t next = 0;
    if (takes_id(def.operand)) {
        if (next >= operands.size())
            // TRANSLATORS: %1 is a command such as show
            return UsageError{fill(tr("%1 needs a licence ID"), {invocation.command})};
        const auto id = parse_id(operands[next]);
        if (!id)
            return UsageError{fill(tr("not a licence ID: %1"), {operands[next]})};
        invocation.id = *id;
        ++next;
    }
    if (def.operand == Operand::file || def.operand == Operand::id_and_file) {
        if (next >= operands.size())
            // TRANSLATORS: %1 is a command such as backup; FILE names its operand in the synopsis
            return UsageError{fill(tr("%1 needs a FILE"), {invocation.command})};
        if (operands[next].empty())
            return UsageError{tr("the FILE name is empty")};
        invocation.file = operands[next];
        ++next;
    }
    if (def.operand == Operand::words) {
        invocation.words.assign(operands.begin() + static_cast<std::ptrdiff_t>(next), operands.end());
        next = operands.size();
    }
    if (def.operand == Operand::id_and_assignments) {
        if (const auto error = read_assignments(operands, next, invocation.assignments))
            return error;
        next = operands.size();
    }
    if (next < operands.size())
        // TRANSLATORS: %1 is the argument left over
        return UsageError{fill(tr("unexpected argument %1"), {operands[next]})};
    return std::nullopt;
}

} // namespace

std::variant<Invocation, UsageError> parse_command_line(const std::vector<std::string>& arguments) {
    Invocation invocation;
    ArgumentReader reader(arguments);
    if (const auto error = read_leading_options(reader, invocation))
        return *error;
    if (invocation.help || invocation.version)
        return invocation;
    if (reader.done())
        return UsageError{tr("no command given")};

    invocation.command = reader.take();
    const CommandSpec* def = find_command(invocation.command);
    if (!def)
        // TRANSLATORS: %1 is what was typed as the command
        return UsageError{fill(tr("unknown command %1"), {invocation.command})};

    std::vector<std::string> operands;
    if (const auto error = read_command_arguments(reader, *def, invocation, operands))
        return *error;
    if (invocation.help)
        return invocation;
    if (const auto error = read_operands(*def, operands, invocation))
        return *error;
    if (def->reveal == Reveal::with_json && invocation.reveal && !invocation.json)
        // TRANSLATORS: %1 is the command
        return UsageError{fill(tr("--reveal needs --json for %1"), {invocation.command})};
    return invocation;
}

std::string synopsis(const CommandSpec& command) {
    std::string text(command.name);
    if (takes_id(command.operand))
        text += " ID";
    if (command.operand == Operand::file || command.operand == Operand::id_and_file)
        text += " FILE";
    if (command.operand == Operand::id_and_assignments)
        text += " COLUMN=VALUE...";
    if (!command.options.empty())
        text += " " + std::string(command.options);
    return text;
}

namespace {

// TEXT broken at spaces into lines of at most max_line_length characters, each ended.
std::string wrapped(const std::string& text) {
    std::string lines;
    std::string line;
    std::size_t word_start = 0;
    while (word_start <= text.size()) {
        const std::size_t word_end = std::min(text.find(' ', word_start), text.size());
        const std::string word = text.substr(word_start, word_end - word_start);
        if (!line.empty() && line.size() + 1 + word.size() > max_line_length) {
            lines += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        word_start = word_end + 1;
    }
    return lines + line + "\n";
}

} // namespace

std::string usage_text() {
    // TRANSLATORS: the synopsis tessaroll-cli prints after a usage error; the names of options stay
    std::string usage = std::string(tr("Usage: tessaroll-cli [--db PATH] COMMAND [ARGUMENTS]")) + "\n";
    // TRANSLATORS: a heading; the command synopses follow it on the same line
    usage += tr("Commands:");
    std::size_t line_length = usage.size() - usage.rfind('\n') - 1;
    const auto commands = command_table();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string entry = synopsis(commands[i]) + (i + 1 < commands.size() ? "," : "\n");
        if (line_length + 1 + entry.size() > max_line_length) {
            usage += "\n  ";
            line_length = 2;
        } else {
            usage += ' ';
            ++line_length;
        }
        usage += entry;
        line_length += entry.size();
    }
    return usage + tr("Run 'tessaroll-cli --help' for details.") + "\n";
}

namespace {

// TERM indented by two, then each line of DESCRIPTION from description_column: a short term
// shares its first line with the description, a longer one stands alone.
std::string help_entry(const std::string& term, std::string_view description) {
    const std::string entry = "  " + term;
    std::string text = entry;
    std::size_t start = 0;
    for (bool first = true; start <= description.size(); first = false) {
        const std::size_t end = std::min(description.find('\n', start), description.size());
        if (first && entry.size() + 2 <= description_column)
            text += std::string(description_column - entry.size(), ' ');
        else
            text += (first ? "\n" : "") + std::string(description_column, ' ');
        text.append(description.substr(start, end - start)) += '\n';
        start = end + 1;
    }
    return text;
}

// The start of --help: the synopsis, what the program does, and its own options.
std::string help_introduction() {
    std::string help = tr("Usage: tessaroll-cli [--db PATH] COMMAND [ARGUMENTS]");
    // TRANSLATORS: %1 lists the command names that write, such as "set, add, delete"
    const char* introduction = tr("The Tessaroll licence register from the command line. The commands "
                                  "that change it (%1) first prepare the database as the application's "
                                  "start-up does (create or migrate it, check its integrity); the others "
                                  "read it as it is and report any damage they meet.");
    help += "\n\n" + wrapped(fill(introduction, {writing_command_names()})) + "\n";
    // TRANSLATORS: a heading in tessaroll-cli --help, the option list follows
    help += tr("Options:");
    help += "\n";
    // TRANSLATORS: lines under 64 characters; the variable and the paths stay
    const char* database = tr("the database file (default: the application's own,\n"
                              "$XDG_DATA_HOME/tsr_licenses.db or ~/.local/share/tsr_licenses.db)");
    help += help_entry("--db PATH", database);
    // TRANSLATORS: what the option --help does
    help += help_entry("--help", tr("show this text"));
    // TRANSLATORS: what the option --version does
    help += help_entry("--version", tr("show the version"));
    help += "\n";
    // TRANSLATORS: a heading in tessaroll-cli --help, the command list follows
    help += tr("Commands:");
    return help + "\n";
}

// What set does with a type's date, and how it reads the key; then the exit status.
std::string help_set_rules() {
    std::string help = tr("A licence of any other type is saved without a date and unticked, as in the "
                          "editor.\nUnlike the editor, a new type leaves license_interval as it is: give "
                          "both to change both.\nA column that set does not take, a value that does not "
                          "read as above, or an assignment\nthe licence's type does not allow is a usage "
                          "error, and nothing is saved.");
    help += "\n\n";
    // TRANSLATORS: the two prompts quoted here are those set prints ("License key: ", "Notes: ")
    help += tr("license_key or notes given alone, without \"=\", take their value from the next line "
               "of\nstandard input, without its line feed; on a terminal set asks \"License key: \" "
               "or\n\"Notes: \" on standard error and does not echo the typing. A key is taken only this "
               "way\n(license_key= alone clears it): the command line of a running program can be read "
               "by\nevery user of the computer, and the shell keeps it in its history.");
    help += "\n\n";
    // TRANSLATORS: "Exit status:" heads a section of --help
    help += tr("Exit status: 0 success, 1 failure (its message printed), 2 usage error.");
    return help + "\n";
}

// The end of --help: how the commands print and what set takes.
std::string help_details() {
    std::string help = "\n";
    // TRANSLATORS: the quoted name is the setting's as the application's preferences show it
    help += tr("(fingerprint): with \"Use Touch ID to access sensitive data\" switched on in "
               "the\napplication, the command first asks for a fingerprint and is refused without one.");
    help += "\n\n";
    help += tr("Messages the application shows in a box are printed as their title line and text: "
               "errors\non standard error, the rest on standard output. Values are printed on one line "
               "each:\nbackslashes and control characters in them are written as \\\\, \\n, \\r, \\t or "
               "\\xHH, C1\ncontrols and bidi overrides as \\uHHHH, and bytes that are not UTF-8 as \\xHH.");
    help += "\n\n";
    help += tr("With --json, standard output holds one JSON document and nothing else, in UTF-8 "
               "(bytes\nthat are not UTF-8 as U+FFFD): keys are the column names; ids, counts, days left, "
               "prices\nand calendar_enabled are numbers; messages go to standard error.");
    help += "\n\n";
    // TRANSLATORS: "Columns:" heads a section of --help; the column names stay
    help += tr("Columns: set takes the columns the application's editor edits, each at most once. "
               "The\ntext columns vendor, category, app_name (required), version, licensee, license_key, "
               "notes,\ntype, support_contact, app_type, platform, os_version, license_interval, "
               "architecture and\ncurrency_code are saved as the editor saves them; the others take:");
    help += "\n";
    // TRANSLATORS: lines under 80 characters; the type names are those the editor offers
    const char* expiry = tr("a day yyyy-MM-dd after 1970-01-01, 2038-01-01 for none; only the\ntypes "
                            "Subscription, Site/Enterprise and Single version have one, and a\nSubscription "
                            "needs one");
    help += help_entry("expiry_date", expiry);
    help += help_entry("cost", tr("the price, a number such as 12.50; below 0 is refused"));
    // TRANSLATORS: the quoted name is the check box's as the editor shows it
    const char* calendar = tr("1 to tick \"Add expiration to Calendar\", 0 to clear it; only with a\ntype "
                              "that has an expiry date");
    help += help_entry("calendar_enabled", calendar);
    return help + "\n" + help_set_rules();
}

} // namespace

std::string help_text() {
    std::string help = help_introduction();
    for (const CommandSpec& command : command_table())
        help += help_entry(synopsis(command), tr(command.description));
    return help + help_details();
}

} // namespace tessaroll
