/*
 * Fetches the version file on a thread of its own and passes the body to the window's thread
 * through a mutex-guarded slot that is emptied when taken. UpdateChecks keeps one such check at a
 * time and evaluates its body against the shared UpdateState.
 */
#include "app/background_update_check.h"

#include <utility>

namespace tessaroll {

BackgroundUpdateCheck::BackgroundUpdateCheck(std::function<void()> arrived, std::string url,
                                             FetchLimits limits)
    : thread_([this, arrived = std::move(arrived), url = std::move(url), limits] {
          std::optional<std::string> body = fetch_version_file(url, limits, &canceller_);
          if (!body)
              return;
          {
              std::lock_guard lock(mutex_);
              body_ = std::move(body);
          }
          arrived();
      }) {}

BackgroundUpdateCheck::~BackgroundUpdateCheck() {
    canceller_.cancel();
    thread_.join();
}

std::optional<std::string> BackgroundUpdateCheck::take_version_file() {
    std::lock_guard lock(mutex_);
    return std::exchange(body_, std::nullopt);
}

int evaluate_arrived_version_file(BackgroundUpdateCheck& check, UpdateState& state,
                                  bool report_when_current) {
    const std::optional<std::string> body = check.take_version_file();
    return body ? evaluate_version_file(state, *body, report_when_current) : 0;
}

void UpdateChecks::start(bool report_when_current) {
    // Destroying the old check cancels and joins its thread before the new one begins.
    check_.reset();
    report_when_current_ = report_when_current;
    check_.emplace(arrived_, version_file_url());
}

int UpdateChecks::evaluate_arrived() {
    return check_ ? evaluate_arrived_version_file(*check_, state_, report_when_current_) : 0;
}

} // namespace tessaroll
