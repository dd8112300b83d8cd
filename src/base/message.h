#pragma once

#include <string>

namespace tessaroll {

// What a message tells. The window chooses its icon, its sound and whether the application comes
// to the front from this alone; the command line prints a failure on standard error.
enum class MessageKind {
    information,          // a result or a notice
    announcement,         // a backup or a restore done
    import_complete,      // every line of an import stored
    import_incomplete,    // an import that left lines out
    caution,              // an import stopped at the record limit
    failure,              // an operation refused or failed
    failure_in_place,     // the same, told without bringing the application forward
    rejected_file,        // a file that is not what the import reads
    question,             // a question before a change
    destructive_question, // a question before a change that cannot be undone
};

// Whether a message of KIND tells of a failure.
constexpr bool tells_failure(MessageKind kind) {
    return kind == MessageKind::failure || kind == MessageKind::failure_in_place ||
           kind == MessageKind::rejected_file;
}

// A message box as the application shows it, and as the command line prints it.
struct Message {
    std::string title;
    std::string text;
    MessageKind kind = MessageKind::information;
    bool operator==(const Message&) const = default;
};

} // namespace tessaroll
