// The update check's evaluation of whatever the server sends.

#include "app/version_file.h"
#include "build_config.h"
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace tessaroll;
using namespace tessaroll::fuzzing;

// Evaluates one input, its first byte as settings and the rest as the server's body, then checks
// the event and what it did to the state.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no settings byte to read.
    if (size == 0)
        return 0;
    // The first byte chooses what the run already knows and whether the user asked.
    const bool report_when_current = (data[0] & 1) != 0;
    UpdateState state;
    // Bit 2 presets an announced version and bit 4 earlier notes; a first byte of 7 thus reports
    // when current and starts with both.
    if ((data[0] & 2) != 0)
        state.announced_version = "1.04";
    if ((data[0] & 4) != 0)
        state.release_notes = "earlier note\n";
    // A copy taken before evaluation, against which every later check compares.
    const UpdateState before = state;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);

    const int event = evaluate_version_file(state, body, report_when_current);
    check(event == 0 || event == update_available_event || event == up_to_date_event, "an unknown event");
    // Anything but an update must leave both fields as they were.
    if (event != update_available_event) {
        check(state.announced_version == before.announced_version &&
                  state.release_notes == before.release_notes,
              "the state changed without an update");
        check(event != up_to_date_event || report_when_current, "up to date reported unasked");
    } else {
        // The text up to a NUL, its first line stripped of spaces, names the product.
        const std::string text = body.substr(0, body.find('\0'));
        const std::string first_line = text.substr(0, text.find('\n'));
        const auto start = first_line.find_first_not_of(' ');
        check(start != std::string::npos && first_line.compare(start, 9, "Tessaroll") == 0,
              "an update from a file that does not name the product");
        // An offered version must differ from the running build's and from the one already
        // announced.
        check(state.announced_version != app_version && state.announced_version != before.announced_version,
              "the running or the announced version offered again");
        check(state.announced_version.find_first_of(" \n") == std::string::npos, "a version with a space");
        check(state.release_notes.empty() || state.release_notes.ends_with("\n"),
              "a note without its line end");
        // Notes must be whole non-empty lines: no blank line inside and none at the start.
        check(state.release_notes.find("\n\n") == std::string::npos && !state.release_notes.starts_with("\n"),
              "an empty note");
    }
    return 0;
}
