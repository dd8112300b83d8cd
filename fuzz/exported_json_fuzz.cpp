// Any bytes through the reader of our own JSON export: a refusal names a place inside the file and
// reads no licence; what it takes (identities, change stamps and renewals too) comes back the same
// through the export's own object writer; and
// licences of any bytes written by that writer are read back as the export meant them (each byte
// that is not UTF-8 as U+FFFD).

#include "base/utf8.h"
#include "exchange/json_export.h"
#include "exchange/json_import.h"
#include "fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace tessaroll;
using namespace tessaroll::fuzzing;

namespace {

// The document Export JSON writes for LICENSES, with the ids and attachment names given.
std::string exported(const std::vector<ExportedLicense>& licenses, const std::vector<int>& ids,
                     const std::vector<std::string>& attachments) {
    std::string document = "[";
    for (std::size_t i = 0; i < licenses.size(); ++i) {
        std::array<std::string_view, 18> columns;
        std::copy(licenses[i].begin(), licenses[i].end(), columns.begin());
        columns[17] = i < attachments.size() ? std::string_view(attachments[i]) : std::string_view();
        document += i == 0 ? "\n" : ",\n";
        append_json_export_object(document, i < ids.size() ? ids[i] : 1, columns);
    }
    return document + "\n]";
}

// The document Export JSON writes for READ, each licence with its identity and renewals.
std::string exported_with_identities(const ExportRead& read) {
    std::string document = "[";
    for (std::size_t i = 0; i < read.licenses.size(); ++i) {
        std::array<std::string_view, 18> columns;
        std::copy(read.licenses[i].begin(), read.licenses[i].end(), columns.begin());
        document += i == 0 ? "\n" : ",\n";
        append_json_export_object(document, 1, columns, read.renewals[i], &read.identities[i]);
    }
    return document + "\n]";
}

std::string with_replacements(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto character = utf8_character_at(text, i);
        out += character ? text.substr(i, character->length) : "\xEF\xBF\xBD";
        i += character ? character->length : 1;
    }
    return out;
}

// No licence text holds a NUL: the reader refuses one.
std::string without_nul(std::string text) {
    std::erase(text, '\0');
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ExportRead read = read_exported_json(text);
    if (read.error) {
        check(read.licenses.empty(), "a refused file gave licences");
        check_refusal_place(*read.error, text);
    } else {
        const ExportRead again = read_exported_json(exported(read.licenses, {}, {}));
        check(!again.error && again.licenses == read.licenses, "licences read differ once written again");
        // Identities, stamps and renewals come back the same.
        const ExportRead whole = read_exported_json(exported_with_identities(read));
        check(!whole.error && whole.licenses == read.licenses && whole.identities == read.identities &&
                  whole.renewals == read.renewals,
              "identities, stamps or renewals differ once written again");
    }

    FuzzedDataProvider provider(data, size);
    std::vector<ExportedLicense> made(provider.ConsumeIntegralInRange(0, 3));
    std::vector<int> ids;
    std::vector<std::string> attachments;
    for (ExportedLicense& license : made) {
        for (std::string& column : license)
            column = without_nul(provider.ConsumeRandomLengthString(32));
        ids.push_back(provider.ConsumeIntegral<int>());
        attachments.push_back(without_nul(provider.ConsumeRandomLengthString(16)));
    }
    const ExportRead back = read_exported_json(exported(made, ids, attachments));
    check(!back.error, "an export refused: " + (back.error ? back.error->what : std::string()));
    for (ExportedLicense& license : made) {
        for (std::string& column : license)
            column = with_replacements(column);
    }
    check(back.licenses == made, "an export does not give its licences back");
    return 0;
}
