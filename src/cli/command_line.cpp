#include "cli/command_line.h"

#include <array>
#include <charconv>
#include <optional>
#include <string_view>

namespace tessaroll {

namespace {

enum class Operand { none, id, file, id_and_file };

struct CommandSpec {
    std::string_view name;
    Operand operand;
    bool filters; // list: --search and one filter
    bool reveal;  // show: --reveal
    bool yes;     // delete-all: --yes
};

constexpr std::array<CommandSpec, 15> commands = {{
    {"list", Operand::none, true, false, false},
    {"show", Operand::id, false, true, false},
    {"add", Operand::none, false, false, false},
    {"duplicate", Operand::id, false, false, false},
    {"delete", Operand::id, false, false, false},
    {"delete-all", Operand::none, false, false, true},
    {"import-scan", Operand::file, false, false, false},
    {"export-csv", Operand::file, false, false, false},
    {"export-json", Operand::file, false, false, false},
    {"backup", Operand::file, false, false, false},
    {"attach", Operand::id_and_file, false, false, false},
    {"detach", Operand::id, false, false, false},
    {"save-attachment", Operand::id_and_file, false, false, false},
    {"expired", Operand::none, false, false, false},
    {"analytics", Operand::none, false, false, false},
}};

const CommandSpec* find_command(std::string_view name) {
    for (const CommandSpec& def : commands) {
        if (def.name == name)
            return &def;
    }
    return nullptr;
}

bool looks_like_option(const std::string& argument) {
    return argument.size() > 1 && argument[0] == '-' && !(argument[1] >= '0' && argument[1] <= '9');
}

std::optional<std::int64_t> parse_id(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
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

} // namespace

std::variant<Invocation, UsageError> parse_command_line(const std::vector<std::string>& arguments) {
    Invocation invocation;
    ArgumentReader reader(arguments);

    while (!reader.done() && looks_like_option(reader.peek())) {
        const std::string option = reader.take();
        const std::string name = option_name(option);
        if (name == "--help" || name == "-h") {
            invocation.help = true;
            return invocation;
        }
        if (name == "--version") {
            invocation.version = true;
            return invocation;
        }
        if (name != "--db")
            return UsageError{"unknown option " + name};
        const auto path = reader.value(option);
        if (!path || path->empty())
            return UsageError{"--db needs a database path"};
        invocation.database_path = *path;
    }
    if (reader.done())
        return UsageError{"no command given"};

    invocation.command = reader.take();
    const CommandSpec* def = find_command(invocation.command);
    if (!def)
        return UsageError{"unknown command " + invocation.command};

    std::vector<std::string> operands;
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
            return invocation;
        }
        if (def->reveal && argument == "--reveal") {
            invocation.reveal = true;
        } else if (def->yes && argument == "--yes") {
            invocation.yes = true;
        } else if (def->filters && name == "--search") {
            const auto text = reader.value(argument);
            if (!text)
                return UsageError{"--search needs a text"};
            invocation.search = *text;
        } else if (def->filters &&
                   (name == "--category" || name == "--license-type" || name == "--app-type")) {
            if (!filter_option.empty())
                return UsageError{"only one of --category, --license-type and --app-type can be given"};
            filter_option = name;
            const auto value = reader.value(argument);
            if (!value)
                return UsageError{name + " needs a value"};
            invocation.filter_segment = name == "--category"       ? FilterSegment::category
                                        : name == "--license-type" ? FilterSegment::license_type
                                                                   : FilterSegment::app_type;
            invocation.filter_value = *value;
        } else {
            return UsageError{"unknown option " + name + " for " + invocation.command};
        }
    }

    const bool wants_id = def->operand == Operand::id || def->operand == Operand::id_and_file;
    const bool wants_file = def->operand == Operand::file || def->operand == Operand::id_and_file;
    std::size_t next = 0;
    if (wants_id) {
        if (next >= operands.size())
            return UsageError{invocation.command + " needs a licence ID"};
        const auto id = parse_id(operands[next]);
        if (!id)
            return UsageError{"not a licence ID: " + operands[next]};
        invocation.id = *id;
        ++next;
    }
    if (wants_file) {
        if (next >= operands.size())
            return UsageError{invocation.command + " needs a FILE"};
        if (operands[next].empty())
            return UsageError{"the FILE name is empty"};
        invocation.file = operands[next];
        ++next;
    }
    if (next < operands.size())
        return UsageError{"unexpected argument " + operands[next]};
    return invocation;
}

const std::string& usage_text() {
    static const std::string text =
        "Usage: tessaroll-cli [--db PATH] COMMAND [ARGUMENTS]\n"
        "Commands: list [--search TEXT] [--category V | --license-type V | --app-type V],\n"
        "  show ID [--reveal], add, duplicate ID, delete ID, delete-all [--yes], import-scan FILE,\n"
        "  export-csv FILE, export-json FILE, backup FILE, attach ID FILE, detach ID,\n"
        "  save-attachment ID FILE, expired, analytics\n"
        "Run 'tessaroll-cli --help' for details.\n";
    return text;
}

const std::string& help_text() {
    static const std::string text =
        "Usage: tessaroll-cli [--db PATH] COMMAND [ARGUMENTS]\n"
        "\n"
        "The Tessaroll licence register from the command line. Every command first prepares the\n"
        "database as the application's start-up does (creates or migrates it, checks its integrity).\n"
        "\n"
        "Options:\n"
        "  --db PATH      the database file (default: the application's own,\n"
        "                 $XDG_DATA_HOME/tsr_licenses.db or ~/.local/share/tsr_licenses.db)\n"
        "  --help         show this text\n"
        "  --version      show the version\n"
        "\n"
        "Commands:\n"
        "  list [--search TEXT] [--category V | --license-type V | --app-type V]\n"
        "                 one line per licence in the list's order: the id, a tab, the row label\n"
        "  show ID [--reveal]\n"
        "                 one \"column: value\" line per column; the licence key as ******** unless\n"
        "                 --reveal is given (fingerprint)\n"
        "  add            add a licence with the default values; prints its id\n"
        "  duplicate ID   copy a licence as \"... Copy\"; prints the copy's id\n"
        "  delete ID      delete a licence (fingerprint)\n"
        "  delete-all [--yes]\n"
        "                 delete every licence and compact the database (fingerprint); asks its\n"
        "                 question and goes on only with --yes\n"
        "  import-scan FILE\n"
        "                 merge a Pellon app-scan CSV file into the register\n"
        "  export-csv FILE   write every licence to a CSV file (fingerprint)\n"
        "  export-json FILE  write every licence to a JSON file (fingerprint)\n"
        "  backup FILE       copy the database file to FILE (fingerprint)\n"
        "  attach ID FILE    attach FILE (1 byte to 1 MB) to a licence, replacing its attachment\n"
        "  detach ID         remove a licence's attachment\n"
        "  save-attachment ID FILE\n"
        "                 write a licence's attachment to FILE (fingerprint)\n"
        "  expired        one line per expired licence, oldest first: name, publisher and expiry\n"
        "                 date, separated by tabs; without any, the \"No Expired Licenses!\" message\n"
        "  analytics      for each breakdown a line \"# \" and its title, then one line per row\n"
        "                 (value, count, share, separated by tabs); then \"# Cost\" with the yearly\n"
        "                 cost per licence type, and the total line when the total is above 0\n"
        "\n"
        "(fingerprint): with \"Use Touch ID to access sensitive data\" switched on in the\n"
        "application, the command first asks for a fingerprint and is refused without one.\n"
        "\n"
        "Messages the application shows in a box are printed as their title line and text: errors\n"
        "on standard error, the rest on standard output. Values are printed on one line each:\n"
        "backslashes and control characters in them are written as \\\\, \\n, \\r, \\t or \\xHH, C1\n"
        "controls and bidi overrides as \\uHHHH, and bytes that are not UTF-8 as \\xHH.\n"
        "\n"
        "Exit status: 0 success, 1 failure (its message printed), 2 usage error.\n";
    return text;
}

} // namespace tessaroll
