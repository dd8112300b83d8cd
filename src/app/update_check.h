#pragma once

#include "app/version_file.h"
#include "build_config.h"
#include "platform/services.h"

#include <mutex>
#include <optional>
#include <string>

namespace tessaroll {

class Messages;

inline constexpr Sound update_sound_id = Sound::notice;

struct FetchLimits {
    long connect_timeout_seconds = 30;
    // A transfer below 1 byte per second for this long is abandoned.
    long stall_seconds = 30;
    // Bodies larger than this are not version files; the transfer is abandoned.
    long long max_body_bytes = 1024 * 1024;
};

// TESSAROLL_VERSION_URL when set and not empty, else the maker's address.
std::string version_file_url();

// Lets another thread end a fetch at once, whatever the fetch is waiting for.
class FetchCanceller {
  public:
    void cancel(); // from any thread
    bool cancelled() const;

  private:
    friend class FetchInProgress;
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    void* multi_ = nullptr; // the transfer to wake, while one runs
};

// The body of an HTTP GET of URL, whatever the status code; nothing when the transfer failed or
// was cancelled.
std::optional<std::string> fetch_version_file(const std::string& url, const FetchLimits& limits = {},
                                              FetchCanceller* canceller = nullptr);

// Fetches URL and evaluates it; the caller posts the returned event (0: none).
int check_for_update(UpdateState& state, bool report_when_current, const std::string& url,
                     const FetchLimits& limits = {});
int check_for_update(UpdateState& state, bool report_when_current);

// Handlers of the two custom events.
void handle_update_available(UpdateState& state, Messages& messages, Services& services);
void handle_up_to_date(Messages& messages, Services& services);

// Hands ADDRESS to the desktop's default handler; an invalid address does nothing.
void open_web_link(Services& services, const std::string& address);

} // namespace tessaroll
