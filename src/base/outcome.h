#pragma once

#include "base/message.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tessaroll {

// What stood in the way, in the core's own words, for a caller that acts on it rather than on the
// engine's codes: the licence is gone; another writer changed what this one was about to write; a
// licence with the same unique columns exists already; the register is damaged (the engine's
// verdict: corrupt, or no database at all); the licence under an id is another one than was read
// (a restore put another in its place).
enum class Problem { other, not_found, conflict, duplicate, damaged, replaced };

// Why an operation failed: what stood in the way, and the engine's or the system's own words (a
// file that cannot be read, a folder that cannot be made).
struct Reason {
    Problem problem = Problem::other;
    std::string text;
    bool operator==(const Reason&) const = default;
};

// Refused: the operation began no work and changed nothing (no licence, a limit, a file or a
// register it will not touch, one it cannot open). Failed: it began and could not finish (a
// statement or a write failed).
enum class OutcomeKind { done, refused, failed };

// An operation that did not do its work: the box the application shows for it, or none where it
// ends quietly, and why, for a caller that tells every failure.
struct Failure {
    OutcomeKind kind = OutcomeKind::failed;
    std::optional<Message> message;
    Reason reason;
};

inline Failure refusal(std::optional<Message> message = std::nullopt, Reason reason = {}) {
    return {OutcomeKind::refused, std::move(message), std::move(reason)};
}

inline Failure failure(Reason reason, std::optional<Message> message = std::nullopt) {
    return {OutcomeKind::failed, std::move(message), std::move(reason)};
}

// What an operation did: done with its value, and the box that tells the success where the
// application shows one; or a Failure. The window and the command line each present it their own
// way; neither learns the outcome from what was shown.
template <typename T = std::monostate> class Outcome {
  public:
    Outcome(T value = T(), std::optional<Message> message = std::nullopt)
        : value_(std::move(value)), message_(std::move(message)) {}
    Outcome(Failure failure)
        : kind_(failure.kind), message_(std::move(failure.message)), reason_(std::move(failure.reason)) {}

    OutcomeKind kind() const { return kind_; }
    explicit operator bool() const { return kind_ == OutcomeKind::done; }
    // T() unless done.
    const T& value() const { return value_; }
    T& value() { return value_; }
    const std::optional<Message>& message() const { return message_; }
    const Reason& reason() const { return reason_; }
    Problem problem() const { return reason_.problem; }
    // The failure alone, to pass on as another operation's outcome.
    Failure failure() const { return {kind_, message_, reason_}; }

  private:
    OutcomeKind kind_ = OutcomeKind::done;
    T value_{};
    std::optional<Message> message_;
    Reason reason_;
};

} // namespace tessaroll
