/*
 * Reads a CSV or JSON export one licence at a time from a ByteSource. buffer_ grows by 64 KiB
 * pieces as it is needed, and at_ marks how much of it is taken. consume advances at_ while
 * keeping line_ and column_ for error positions. next() calls next_csv or next_json, which check
 * the framing (the header line, or the brackets and commas). They cut each licence's text into
 * record_ with record_end and hand it to the format's record parser. That parser's errors are
 * relative to the record, and fail_in_record shifts them to the whole file. Only the first error
 * is kept; after it, next gives nothing.
 */
#include "exchange/export_stream.h"

#include "base/translation.h"
#include "exchange/csv_import.h"
#include "exchange/json_import.h"

#include <algorithm>
#include <cstring>

namespace tessaroll {

namespace {

constexpr std::size_t piece_bytes = 1u << 16;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

ExportStream::ExportStream(bool json, ByteSource source) : json_(json), source_(std::move(source)) {}

// Reads another piece; false at the end of the file or when it cannot be read.
bool ExportStream::more() {
    if (at_end_)
        return false;
    // What was taken already goes, so the buffer holds at most one licence and one piece.
    if (at_ > 0) {
        // Taken bytes are dropped before the buffer grows. This moves every index: at_ becomes 0.
        buffer_.erase(0, at_);
        at_ = 0;
    }
    const std::size_t had = buffer_.size();
    buffer_.resize(had + piece_bytes);
    const std::optional<std::size_t> got = source_(buffer_.data() + had, piece_bytes);
    // The buffer shrinks to what the source gave; a failure counts as 0 bytes.
    buffer_.resize(had + got.value_or(0));
    // The first failure sets both the reason and an error at the current position. It also ends
    // the stream below.
    if (!got && !read_failure_) {
        read_failure_ = tr("the file cannot be read");
        fail_here(tr("the file cannot be read here"));
    }
    if (!got || *got == 0)
        at_end_ = true;
    return got && *got > 0;
}

bool ExportStream::available(std::size_t bytes) {
    while (buffer_.size() - at_ < bytes) {
        if (!more())
            return false;
    }
    return true;
}

// Moves past BYTES, counting lines and characters (a byte that continues a UTF-8 character is
// not one of its own).
void ExportStream::consume(std::size_t bytes) {
    for (std::size_t i = at_; i < at_ + bytes; ++i) {
        const auto c = static_cast<unsigned char>(buffer_[i]);
        if (c == '\n') {
            ++line_;
            column_ = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column_;
        }
    }
    at_ += bytes;
}

void ExportStream::skip_space() {
    while (available(1) && is_space(buffer_[at_]))
        consume(1);
}

void ExportStream::fail_here(std::string what) {
    if (!error_)
        error_ = ReadError{.line = line_, .column = column_, .what = std::move(what)};
}

void ExportStream::fail_in_record(const ReadError& relative) {
    if (error_)
        return;
    error_ = relative;
    // Only the record's first line starts mid-line, so only there is the column shifted. For a
    // record at 5:3, a relative 1:4 becomes 5:6 and a relative 2:4 becomes 6:4.
    error_->line += record_line_ - 1;
    if (relative.line == 1)
        error_->column += record_column_ - 1;
}

void ExportStream::fail_in_licence(std::size_t offset, std::string what) {
    fail_in_record(error_at(record_, offset, std::move(what)));
}

// Where the record that begins at at_ ends (one past it): a CSV line, quotes paired, or a JSON
// object, braces paired outside strings; nothing when it is longer than any licence.
std::optional<std::size_t> ExportStream::record_end(bool json) {
    bool quoted = false;
    bool escaped = false;
    int depth = 0;
    for (std::size_t i = at_;; ++i) {
        if (i - at_ >= max_licence_record_bytes)
            return std::nullopt;
        if (i == buffer_.size()) {
            // The offset is kept because more() erases the taken bytes and moves at_, so i is
            // rebuilt from it.
            const std::size_t offset = i - at_;
            if (!more())
                return buffer_.size();
            i = at_ + offset;
        }
        const char c = buffer_[i];
        if (!json) {
            // A doubled quote inside a field toggles twice and leaves the state as it was. A line
            // end inside quotes belongs to the field.
            if (c == '"')
                quoted = !quoted;
            else if (c == '\n' && !quoted)
                return i + 1;
        } else if (quoted) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return i + 1;
        }
    }
}

// The record at at_ into record_; false (with the error) when it is longer than any licence.
bool ExportStream::take_record(bool json) {
    record_line_ = line_;
    record_column_ = column_;
    const std::optional<std::size_t> end = record_end(json);
    // A record that is too long is still taken, up to the limit, so the stream moves past it.
    const std::size_t length = end ? *end - at_ : std::min(buffer_.size() - at_, max_licence_record_bytes);
    record_.assign(buffer_, at_, length);
    consume(length);
    return end.has_value();
}

template <typename Parse> std::optional<ParsedLicense> ExportStream::parsed(Parse parse) {
    if (!take_record(json_)) {
        fail_in_licence(0, tr("a licence longer than any Tessaroll export holds"));
        return std::nullopt;
    }
    auto result = parse(std::string_view(record_));
    if (const ReadError* wrong = std::get_if<ReadError>(&result)) {
        fail_in_record(*wrong);
        return std::nullopt;
    }
    return std::get<ParsedLicense>(std::move(result));
}

std::optional<ParsedLicense> ExportStream::next_csv() {
    if (stage_ == Stage::start) {
        stage_ = Stage::licences;
        // The first record is the header. Whether it has the identity columns decides how every
        // licence line is read.
        take_record(false);
        if (const auto wrong = read_csv_header_record(record_, &csv_identified_)) {
            fail_in_record(*wrong);
            return std::nullopt;
        }
    }
    // Nothing left after the header or the last line is the end of the file.
    if (!available(1))
        return std::nullopt;
    return parsed(
        [this](std::string_view record) { return read_csv_licence_record(record, csv_identified_); });
}

std::optional<ParsedLicense> ExportStream::next_json() {
    if (stage_ == Stage::start) {
        skip_space();
        if (!available(1) || buffer_[at_] != '[') {
            fail_here(tr("a Tessaroll JSON export begins with ["));
            return std::nullopt;
        }
        consume(1);
        skip_space();
        // "[]" is an export without licences.
        if (available(1) && buffer_[at_] == ']') {
            consume(1);
            stage_ = Stage::finished;
        } else {
            stage_ = Stage::licences;
        }
    } else if (stage_ == Stage::licences) {
        skip_space();
        if (!available(1) || (buffer_[at_] != ',' && buffer_[at_] != ']')) {
            fail_here(tr("a licence is followed by , or ]"));
            return std::nullopt;
        }
        const bool last = buffer_[at_] == ']';
        consume(1);
        skip_space();
        if (last)
            stage_ = Stage::finished;
    }
    if (stage_ == Stage::finished) {
        skip_space();
        // Anything other than space after the closing "]" is an error.
        if (available(1))
            fail_here(tr("there is more after the end of the export"));
        return std::nullopt;
    }
    if (!available(1) || buffer_[at_] != '{') {
        fail_here(tr("each licence is an object, beginning with {"));
        return std::nullopt;
    }
    return parsed(read_json_licence_record);
}

std::optional<ParsedLicense> ExportStream::next() {
    if (error_)
        return std::nullopt;
    std::optional<ParsedLicense> license = json_ ? next_json() : next_csv();
    // Checked again, so that no licence is given together with an error.
    if (error_)
        return std::nullopt;
    return license;
}

ExportRead read_whole_export(std::string_view text, bool json) {
    // The source copies TEXT from a position that only moves forward. Once all of it is taken it
    // gives 0, which ends the stream.
    ExportStream stream(json, [text, at = std::size_t{0}](char* into, std::size_t room) mutable {
        const std::size_t taken = std::min(room, text.size() - at);
        std::memcpy(into, text.data() + at, taken);
        at += taken;
        return std::optional<std::size_t>(taken);
    });
    ExportRead read;
    while (std::optional<ParsedLicense> license = stream.next()) {
        read.licenses.push_back(std::move(license->values));
        read.renewals.push_back(std::move(license->renewals));
        read.identities.push_back(std::move(license->identity));
    }
    read.error = stream.error();
    // On an error every licence is dropped, so the caller gets all of them or none.
    if (read.error) {
        read.licenses.clear();
        read.renewals.clear();
        read.identities.clear();
    }
    return read;
}

} // namespace tessaroll
