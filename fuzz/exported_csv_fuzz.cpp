// Any bytes through the reader of our own CSV export: a refusal names a place inside the file and
// reads no licence; what it takes (identities, change stamps and renewals too) comes back the same
// through the export's own line writer; and
// licences of any bytes written by that writer are read back byte for byte.

#include "exchange/csv_export.h"
#include "exchange/csv_import.h"
#include "exchange/export_identity.h"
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

// The file Export CSV writes for LICENSES, with the attachment names given (none when empty).
std::string exported(const std::vector<ExportedLicense>& licenses,
                     const std::vector<std::string>& attachments) {
    std::string text = std::string(csv_export_header) + "\n";
    for (std::size_t i = 0; i < licenses.size(); ++i) {
        std::array<std::string, 18> columns;
        std::copy(licenses[i].begin(), licenses[i].end(), columns.begin());
        columns[17] = i < attachments.size() ? attachments[i] : std::string();
        text += csv_export_line(columns);
    }
    return text;
}

// The file Export CSV writes for READ with its identity columns: each licence's UUID, change stamps
// and renewals.
std::string exported_with_identities(const ExportRead& read) {
    std::string text = std::string(csv_export_header) + csv_identity_header + "\n";
    for (std::size_t i = 0; i < read.licenses.size(); ++i) {
        std::array<std::string, 18> columns;
        std::copy(read.licenses[i].begin(), read.licenses[i].end(), columns.begin());
        const std::string extra[] = {read.identities[i].uuid, stamps_text(read.identities[i]),
                                     renewals_text(read.renewals[i])};
        text += csv_export_line(columns, extra);
    }
    return text;
}

// No licence text holds a NUL: the reader refuses one.
std::string without_nul(std::string text) {
    std::erase(text, '\0');
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ExportRead read = read_exported_csv(text);
    if (read.error) {
        check(read.licenses.empty(), "a refused file gave licences");
        check_refusal_place(*read.error, text);
    } else {
        const ExportRead again = read_exported_csv(exported(read.licenses, {}));
        check(!again.error && again.licenses == read.licenses, "licences read differ once written again");
        // Identities, stamps and renewals come back the same through the identity columns.
        const ExportRead whole = read_exported_csv(exported_with_identities(read));
        check(!whole.error && whole.licenses == read.licenses && whole.identities == read.identities &&
                  whole.renewals == read.renewals,
              "identities, stamps or renewals differ once written again");
    }

    FuzzedDataProvider provider(data, size);
    std::vector<ExportedLicense> made(provider.ConsumeIntegralInRange(0, 3));
    std::vector<std::string> attachments;
    for (ExportedLicense& license : made) {
        for (std::string& column : license)
            column = without_nul(provider.ConsumeRandomLengthString(32));
        attachments.push_back(without_nul(provider.ConsumeRandomLengthString(16)));
    }
    const ExportRead back = read_exported_csv(exported(made, attachments));
    check(!back.error, "an export refused: " + (back.error ? back.error->what : std::string()));
    check(back.licenses == made, "an export does not give its licences back");
    return 0;
}
