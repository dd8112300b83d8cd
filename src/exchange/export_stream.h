#pragma once

#include "exchange/exported_license.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessaroll {

// Up to ROOM bytes of a file into INTO: how many (0 at its end), or nothing when it cannot be
// read.
using ByteSource = std::function<std::optional<std::size_t>(char* into, std::size_t room)>;

// The longest licence any export of ours holds: every text at its ceiling, every byte escaped.
inline constexpr std::size_t max_licence_record_bytes = 4u << 20;

// One of our exports (CSV or JSON) read a licence at a time from SOURCE: it holds one licence's
// text and a piece of the file, never the whole file, so a file of any size is read in the same
// memory. Errors name their line and column in the whole file.
class ExportStream {
  public:
    ExportStream(bool json, ByteSource source);

    // The next licence; nothing at the end of the file or at its first error.
    std::optional<ParsedLicense> next();
    const std::optional<ReadError>& error() const { return error_; }
    // Why the file could not be read, when that was the error.
    const std::optional<std::string>& read_failure() const { return read_failure_; }
    // Makes WHAT at byte OFFSET of the last licence's text the error.
    void fail_in_licence(std::size_t offset, std::string what);

  private:
    bool more();
    bool available(std::size_t bytes);
    void consume(std::size_t bytes);
    void skip_space();
    void fail_here(std::string what);
    void fail_in_record(const ReadError& relative);
    std::optional<std::size_t> record_end(bool json);
    bool take_record(bool json);
    std::optional<ParsedLicense> next_csv();
    std::optional<ParsedLicense> next_json();
    template <typename Parse> std::optional<ParsedLicense> parsed(Parse parse);

    bool json_;
    ByteSource source_;
    std::string buffer_;
    std::size_t at_ = 0; // in buffer_
    bool at_end_ = false;
    int line_ = 1;   // of buffer_[at_] in the file
    int column_ = 1; // in characters
    std::string record_;
    int record_line_ = 1;
    int record_column_ = 1;
    enum class Stage { start, licences, finished } stage_ = Stage::start;
    bool csv_identified_ = false; // the CSV's header has the identity columns
    std::optional<ReadError> error_;
    std::optional<std::string> read_failure_;
};

// Every licence of TEXT, as the whole-file readers give them.
ExportRead read_whole_export(std::string_view text, bool json);

} // namespace tessaroll
