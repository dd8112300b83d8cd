/*
 * Handles the rate subcommand: rate_command checks the words and the --on date, then dispatches to
 * list, set, delete or converted. Every failure prints one escaped line starting "tessaroll-cli: "
 * on the error stream and returns 2 for bad usage or 1 for storage trouble. Store calls that
 * return an Outcome go through rate_report, which shows any message the store gave and turns the
 * outcome into a status.
 */
#include "cli/rate_command.h"

#include "base/text.h"
#include "base/translation.h"
#include "cli/commands.h"
#include "cli/output_json.h"
#include "cli/output_text.h"
#include "platform/facts.h"
#include "platform/locale_facts.h"
#include "reports/converted_total.h"
#include "reports/costs.h"
#include "store/connection.h"
#include "store/exchange_rates.h"
#include "store/sql_text.h"

#include <charconv>
#include <cmath>

namespace tessaroll {

namespace {

// The message passes through single_line, so a typed code cannot split the line. The status
// defaults to 1, and callers pass 2 for usage errors.
int rate_fail(const CommandContext& context, const std::string& message, int status = 1) {
    context.environment.err << "tessaroll-cli: " << single_line(message) << '\n';
    return status;
}

// MESSAGE, then the reason the engine gave.
std::string with_reason_text(const char* message, const std::string& reason) {
    // TRANSLATORS: %1 is what failed, %2 the reason the database engine gave
    return fill(tr("%1: %2"), {message, reason});
}

template <typename T> int rate_report(const CommandContext& context, const Outcome<T>& outcome) {
    // In JSON mode every message goes to the error stream, which leaves standard output for the
    // machine-readable result alone.
    if (outcome.message())
        print_message(context.invocation.json ? context.environment.err : context.environment.out,
                      context.environment.err, *outcome.message());
    if (outcome)
        return 0;
    // When the store already explained the failure in a message, only status 1 is left to return;
    // otherwise the engine's reason is printed through rate_fail.
    return outcome.message()
               ? 1
               : rate_fail(context, with_reason_text(tr("the exchange rates could not be stored"),
                                                     outcome.reason().text));
}

// The rate exactly as kept, so that a script reads back what it set.
std::string rate_number(double rate) {
    char buffer[32];
    // Without a format argument, to_chars gives the shortest text that reads back to the same
    // double, so 0.92 prints as "0.92" and not as a padded or rounded form.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, rate);
    return std::string(buffer, written.ptr);
}

// A code as the user typed it, upper-cased; nothing when ICU knows no such currency.
std::optional<std::string> typed_code(const std::string& text) {
    const std::string code = ascii_upper(trim_spaces(text));
    // Only a code the lookup accepts leaves here, and every caller treats nothing as a usage error
    // with status 2.
    return known_currency_code(code) ? std::optional<std::string>(code) : std::nullopt;
}

int list_rates(const CommandContext& context) {
    const std::optional<Connection> connection = Connection::open(context.database_path);
    if (!connection)
        return rate_fail(context, tr("the exchange rates could not be read"));
    const Outcome<ConversionRates> used =
        conversion_rates(*connection, context.environment.facts.currency_code());
    const Outcome<std::vector<ExchangeRate>> rates = exchange_rates(*connection);
    // Both the converted currency and the stored rates must load; if either fails, the
    // connection's last error message is given as the reason.
    if (!used || !rates)
        return rate_fail(context, with_reason_text(tr("the exchange rates could not be read"),
                                                   connection->error_message()));
    std::ostream& out = context.environment.out;
    if (context.invocation.json) {
        std::vector<std::string> objects;
        // A rate stored without a value shows as 0, in both the JSON and the text form.
        for (const ExchangeRate& rate : rates.value())
            objects.push_back(json_object({{"currency", json_string(rate.currency_code)},
                                           {"rate", rate_number(rate.rate.value_or(0))},
                                           {"into", json_string(rate.into_code)},
                                           {"on", json_string(rate.rated_on)}}));
        out << json_object_lines(
            {{"converted_currency", json_string(used.value().into)}, {"rates", json_inline_array(objects)}});
        return 0;
    }
    // The text form starts with a "#" line naming the target currency, followed by one tab line
    // per rate: code, rate, target and date.
    out << "# Converted into " << used.value().into << '\n';
    for (const ExchangeRate& rate : rates.value())
        out << tab_line(
                   {rate.currency_code, rate_number(rate.rate.value_or(0)), rate.into_code, rate.rated_on})
            << '\n';
    return 0;
}

int set_rate(const CommandContext& context, const std::vector<std::string>& words) {
    if (words.size() != 3)
        return rate_fail(context, tr("rate set needs CODE RATE"), 2);
    const std::optional<std::string> code = typed_code(words[1]);
    if (!code)
        return rate_fail(context, fill(tr("not an ISO 4217 currency code: %1"), {words[1]}), 2);
    const std::optional<double> rate = whole_text_to_cost(words[2]);
    // Zero, negative values, infinities and NaN are all refused: "0", "-1" and "inf" fail, while
    // "0.92" passes.
    if (!rate || !std::isfinite(*rate) || !(*rate > 0))
        return rate_fail(context, fill(tr("RATE must be a number above 0 such as 0.92: %1"), {words[2]}), 2);
    // If the database cannot be opened here, into stays empty and is passed on to
    // set_exchange_rate as is.
    std::string into;
    if (const std::optional<Connection> connection = Connection::open(context.database_path)) {
        const Outcome<ConversionRates> used =
            conversion_rates(*connection, context.environment.facts.currency_code());
        into = used.value().into;
    }
    const Outcome<ExchangeRate> kept =
        set_exchange_rate(context.database_path, *code, *rate, context.invocation.renewed_on, into);
    if (kept)
        context.environment.out << tab_line({kept.value().currency_code, rate_number(*kept.value().rate),
                                             kept.value().into_code, kept.value().rated_on})
                                << '\n';
    return rate_report(context, kept);
}

int converted(const CommandContext& context, const std::vector<std::string>& words) {
    // With no code given, only the current target currency is printed. An unopenable database is
    // turned into a failed Outcome, so both kinds of failure end in the same message.
    if (words.size() == 1) {
        const std::optional<Connection> connection = Connection::open(context.database_path);
        const Outcome<ConversionRates> used =
            connection ? conversion_rates(*connection, context.environment.facts.currency_code())
                       : Outcome<ConversionRates>(refusal());
        if (!used)
            return rate_fail(context, tr("the exchange rates could not be read"));
        context.environment.out << used.value().into << '\n';
        return 0;
    }
    // Two or more codes, or one code the lookup rejects, all end in the same usage error.
    const std::optional<std::string> code = words.size() == 2 ? typed_code(words[1]) : std::nullopt;
    if (!code)
        return rate_fail(context, tr("rate converted takes one ISO 4217 currency code"), 2);
    return rate_report(context, set_converted_currency(context.database_path, *code));
}

} // namespace

int rate_command(const CommandContext& context) {
    const std::vector<std::string>& words = context.invocation.words;
    const std::string action = words.empty() ? "list" : words[0];
    // --on is accepted only with set and delete; any other action with a date is refused before
    // dispatch.
    const bool dated = !context.invocation.renewed_on.empty();
    if (dated && action != "set" && action != "delete")
        return rate_fail(context, tr("--on is taken by rate set and rate delete"), 2);
    // No words at all mean list, while "list" followed by anything falls through to the final
    // usage error.
    if (action == "list" && words.size() <= 1)
        return list_rates(context);
    if (action == "set")
        return set_rate(context, words);
    if (action == "converted")
        return converted(context, words);
    // delete takes exactly one code. The --on date, empty when not given, goes to the store along
    // with the code, and the number of rates removed is printed before the status.
    if (action == "delete" && words.size() == 2) {
        const std::optional<std::string> code = typed_code(words[1]);
        if (!code)
            return rate_fail(context, fill(tr("not an ISO 4217 currency code: %1"), {words[1]}), 2);
        const Outcome<int> deleted =
            delete_exchange_rates(context.database_path, *code, context.invocation.renewed_on);
        if (deleted)
            // TRANSLATORS: %1 counts the exchange rates deleted
            context.environment.out << fill(trn("%1 deleted", "%1 deleted",
                                                static_cast<unsigned long>(deleted.value())),
                                            {std::to_string(deleted.value())})
                                    << '\n';
        return rate_report(context, deleted);
    }
    return rate_fail(context, tr("rate takes list, set CODE RATE, delete CODE or converted [CODE]"), 2);
}

} // namespace tessaroll
