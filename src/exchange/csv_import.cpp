/*
 * Reads back the CSV that the export writes and refuses anything else, giving the offset where it
 * stops matching. CsvReader walks one record and keeps only the first error and its offset.
 * read_csv_header_record checks the header and tells whether the identity columns follow.
 * read_csv_licence_record then reads each record with that answer, checks HasAttachment, and for
 * identified files parses the UUID, change stamps and renewals; cells pass through unguarded_cell
 * before use.
 */
#include "exchange/csv_import.h"

#include "base/translation.h"
#include "exchange/csv_export.h"
#include "exchange/export_identity.h"
#include "exchange/export_stream.h"
#include "exchange/spreadsheet_guard.h"

#include <algorithm>

namespace tessaroll {

namespace {

// 17 texts, HasAttachment and the attachment name; files with the identity columns add UUID,
// stamps and renewals, making 22.
constexpr std::size_t spec_fields_per_line = 19;
constexpr std::size_t identified_fields_per_line = 22;
constexpr std::size_t has_attachment_field = 17;
constexpr std::size_t uuid_field = 19;
constexpr std::size_t stamps_field = 20;
constexpr std::size_t renewals_field = 21;
constexpr const char* nul_refusal = N_("a NUL character, which no licence text holds");

// Walks the file one field at a time and keeps the first place where it is not ours.
class CsvReader {
  public:
    CsvReader(std::string_view text, bool identified)
        : text_(text), fields_per_line_(identified ? identified_fields_per_line : spec_fields_per_line) {}

    const std::optional<ReadError>& error() const {
        return error_;
    }
    std::size_t at() const {
        return at_;
    }
    // True while text remains and no error has been kept.
    bool going() const {
        return !error_ && at_ < text_.size();
    }

    // The header line exactly as the export writes it, with or without the identity columns;
    // true with them.
    bool header() {
        // Matches byte by byte so the error can point at the first byte that differs from the
        // expected header.
        const std::string_view expected = csv_export_header;
        while (at_ < expected.size() && at_ < text_.size() && text_[at_] == expected[at_])
            ++at_;
        const std::string_view identity = csv_identity_header;
        // The identity columns count only when the whole spec header matched first.
        const bool identified = at_ == expected.size() && text_.substr(at_, identity.size()) == identity;
        if (identified)
            at_ += identity.size();
        // The error offset is the first mismatch, clamped to the header's length when only the
        // line end is wrong.
        if (at_ < expected.size() || !line_end())
            fail_at(identified ? at_ : std::min(at_, expected.size()),
                    tr("this is not the header of a Tessaroll CSV export"));
        return identified;
    }

    // The fields of one line, each with the offset where it begins.
    std::vector<std::pair<std::string, std::size_t>> line() {
        std::vector<std::pair<std::string, std::size_t>> fields;
        while (!error_) {
            // With 19 fields per line, a comma after field 19 reaches here on the next pass, and
            // the error points just after that comma.
            if (fields.size() == fields_per_line_) {
                fail_at(at_, fill(trn("a line has more than %1 fields", "a line has more than %1 fields",
                                      fields_per_line_),
                                  {std::to_string(fields_per_line_)}));
                break;
            }
            const std::size_t start = at_;
            fields.emplace_back(at_ < text_.size() && text_[at_] == '"' ? quoted() : bare(), start);
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            const std::size_t end = at_;
            // bare stops only at a comma, a line end or an error, so text left here follows a
            // closing quote, as in "ab"c.
            if (!error_ && !line_end())
                fail_at(at_, tr("a field goes on after its closing double quote"));
            else if (fields.size() < fields_per_line_)
                fail_at(end, fill(tr("a line ends after field %1 of %2"),
                                  {std::to_string(fields.size()), std::to_string(fields_per_line_)}));
            break;
        }
        return fields;
    }

    void fail_at(std::size_t offset, std::string what) {
        // Only the first error is kept, so later calls cannot move the reported place.
        if (!error_)
            error_ = error_at(text_, offset, std::move(what));
    }

  private:
    // LF, CR LF or the end of the file.
    bool line_end() {
        if (at_ == text_.size())
            return true;
        // A lone CR is not a line end; bare refuses it.
        const std::size_t length = text_[at_] == '\n' ? 1 : text_.substr(at_, 2) == "\r\n" ? 2 : 0;
        at_ += length;
        return length > 0;
    }

    std::string bare() {
        const std::size_t start = at_;
        for (; at_ < text_.size() && text_[at_] != ',' && text_[at_] != '\n'; ++at_) {
            if (text_.substr(at_, 2) == "\r\n")
                break;
            if (text_[at_] == '\0') {
                fail_at(at_, tr(nul_refusal));
                break;
            }
            if (text_[at_] == '"' || text_[at_] == '\r') {
                // The export quotes every field that holds either.
                fail_at(at_, text_[at_] == '"' ? tr("a double quote in a field that does not begin with one")
                                               : tr("a carriage return in a field that does not begin with a "
                                                    "double quote"));
                break;
            }
        }
        return std::string(text_.substr(start, at_ - start));
    }

    std::string quoted() {
        const std::size_t opening = at_++;
        std::string field;
        for (;;) {
            // Line breaks inside quotes belong to the field, so the next double quote is searched
            // for across them.
            const std::size_t quote = text_.find('"', at_);
            if (quote == std::string_view::npos) {
                at_ = text_.size();
                fail_at(opening, tr("the double quote that begins this field is never closed"));
                return field;
            }
            const std::string_view piece = text_.substr(at_, quote - at_);
            if (const std::size_t nul = piece.find('\0'); nul != std::string_view::npos) {
                at_ += nul;
                fail_at(at_, tr(nul_refusal));
                return field;
            }
            field.append(piece);
            at_ = quote + 1;
            // Two double quotes in a row stand for one: "a""b" reads as a"b, and reading goes on
            // after the second quote.
            if (at_ == text_.size() || text_[at_] != '"')
                return field;
            field += '"';
            ++at_;
        }
    }

    std::string_view text_;
    std::size_t fields_per_line_;
    std::size_t at_ = 0;
    std::optional<ReadError> error_;
};

// The identity, stamps and renewals of an identified line into LICENSE; false with the error.
bool read_identity_fields(CsvReader& reader, const std::vector<std::pair<std::string, std::size_t>>& fields,
                          ParsedLicense& license) {
    const std::string uuid = unguarded_cell(fields[uuid_field].first);
    const std::string stamps = unguarded_cell(fields[stamps_field].first);
    // An empty UUID is allowed; a non-empty one must parse and is stored in the form
    // uuid_from_text returns.
    if (!uuid.empty()) {
        const std::optional<std::string> canonical = uuid_from_text(uuid);
        if (!canonical) {
            reader.fail_at(fields[uuid_field].second, tr("the UUID is not one"));
            return false;
        }
        license.identity.uuid = *canonical;
    }
    if (uuid.empty() && !stamps.empty()) {
        reader.fail_at(fields[stamps_field].second, tr("change stamps without the UUID they belong to"));
        return false;
    }
    // stamps_from_text and renewals_from_text return the reason text when the cell is wrong and
    // nothing when it reads.
    if (const auto wrong = stamps_from_text(stamps, license.identity.stamps)) {
        reader.fail_at(fields[stamps_field].second, *wrong);
        return false;
    }
    if (const auto wrong =
            renewals_from_text(unguarded_cell(fields[renewals_field].first), license.renewals)) {
        reader.fail_at(fields[renewals_field].second, *wrong);
        return false;
    }
    return true;
}

} // namespace

std::optional<ReadError> read_csv_header_record(std::string_view record, bool* identified) {
    // Built for the spec count; header() decides which layout the file has, and the count below
    // only shapes the message.
    CsvReader reader(record, false);
    const bool with_identity = reader.header();
    if (identified != nullptr)
        *identified = with_identity;
    const std::size_t fields = with_identity ? identified_fields_per_line : spec_fields_per_line;
    // Anything after the header's line end means the record holds more than the header.
    if (!reader.error() && reader.going())
        reader.fail_at(reader.at(),
                       fill(trn("a line has more than %1 fields", "a line has more than %1 fields", fields),
                            {std::to_string(fields)}));
    return reader.error();
}

std::variant<ParsedLicense, ReadError> read_csv_licence_record(std::string_view record, bool identified) {
    CsvReader reader(record, identified);
    const auto fields = reader.line();
    if (!reader.error()) {
        // With no error the reader returned exactly fields_per_line_ fields, so indexes 17 to 21
        // are in range.
        const auto& [has_attachment, where] = fields[has_attachment_field];
        if (has_attachment != "0" && has_attachment != "1")
            reader.fail_at(where, tr("HasAttachment is neither 0 nor 1"));
    }
    ParsedLicense license;
    // The identity fields are parsed only when HasAttachment passed; their failure is kept in the
    // reader and returned below.
    if (!reader.error() && identified)
        read_identity_fields(reader, fields, license);
    if (reader.error())
        return *reader.error();
    // Each value keeps its field's offset so later checks can point at the place in the file.
    for (std::size_t i = 0; i < license.values.size(); ++i) {
        license.values[i] = unguarded_cell(fields[i].first);
        license.offsets[i] = fields[i].second;
    }
    return license;
}

ExportRead read_exported_csv(std::string_view text) {
    return read_whole_export(text, false);
}

} // namespace tessaroll
