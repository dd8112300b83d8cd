#pragma once

#include "app/update_check.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tessaroll {

// The custom event that says the silent check's version file has arrived.
inline constexpr int version_file_arrived_event = 69619;

// The silent check at start-up, off the window's thread, so that a slow or silent server never
// holds the window: the fetched file is kept and ARRIVED called on the check's own thread (the
// window posts version_file_arrived_event); the window's thread then evaluates it
// (evaluate_arrived_version_file). Ending it cancels a pending fetch at once.
class BackgroundUpdateCheck {
  public:
    BackgroundUpdateCheck(std::function<void()> arrived, std::string url, FetchLimits limits = {});
    ~BackgroundUpdateCheck();
    BackgroundUpdateCheck(const BackgroundUpdateCheck&) = delete;
    BackgroundUpdateCheck& operator=(const BackgroundUpdateCheck&) = delete;

    // The version file, once; nothing before it arrived or when the fetch failed.
    std::optional<std::string> take_version_file();

  private:
    FetchCanceller canceller_;
    std::mutex mutex_;
    std::optional<std::string> body_;
    std::thread thread_;
};

// On version_file_arrived_event: applies the arrived file to STATE as the start-up check does and
// returns the custom event to post (0: none).
int evaluate_arrived_version_file(BackgroundUpdateCheck& check, UpdateState& state,
                                  bool report_when_current = false);

// The window's update checks, the silent one at start-up and those asked for from the menu, all
// beside the window so that a slow server never holds it; one at a time: a new check ends one still
// waiting. ARRIVED is called on the check's thread (the window posts version_file_arrived_event).
class UpdateChecks {
  public:
    UpdateChecks(std::function<void()> arrived, UpdateState& state)
        : arrived_(std::move(arrived)), state_(state) {}

    // REPORT_WHEN_CURRENT: whether an up-to-date answer is told too (the menu's check).
    void start(bool report_when_current);
    bool started() const { return check_.has_value(); }
    // On version_file_arrived_event: the custom event to post (0: none).
    int evaluate_arrived();

  private:
    std::function<void()> arrived_;
    UpdateState& state_;
    bool report_when_current_ = false;
    std::optional<BackgroundUpdateCheck> check_;
};

} // namespace tessaroll
