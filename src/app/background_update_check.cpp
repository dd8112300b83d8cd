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

int evaluate_arrived_version_file(BackgroundUpdateCheck& check, UpdateState& state) {
    const std::optional<std::string> body = check.take_version_file();
    return body ? evaluate_version_file(state, *body, false) : 0;
}

} // namespace tessaroll
