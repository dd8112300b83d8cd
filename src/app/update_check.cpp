/*
 * Fetches the version file with libcurl and turns its answer into the update boxes.
 * fetch_version_file sets up an easy handle with size, connect and stall limits. perform then
 * drives it through a multi handle, so that FetchCanceller, whose state FetchInProgress shares
 * under the same mutex, can wake the wait from another thread. check_for_update passes the body to
 * evaluate_version_file, whose event the caller posts. handle_update_available and
 * handle_up_to_date answer those events.
 */
#include "app/update_check.h"

#include "base/translation.h"
#include "build_config.h"
#include "platform/messages.h"
#include "platform/services.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>

namespace tessaroll {

namespace {

constexpr const char* user_agent = "Mozilla/5.0 Gecko/41.0 Firefox/41.0";
// A redirect loop would otherwise keep the check going for ever.
constexpr long max_redirects = 20;

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

struct Download {
    std::string body;
    std::size_t limit = 0;
};

// Appends each chunk while the total stays within the limit. With the 1 MiB default, 1,048,000
// bytes held plus a 1,000-byte chunk makes 1,049,000, which is over 1,048,576, so nothing is kept.
std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& download = *static_cast<Download*>(user);
    const std::size_t bytes = size * count;
    if (download.body.size() + bytes > download.limit)
        return 0; // libcurl then ends the transfer with a write error
    download.body.append(data, bytes);
    return bytes;
}

void ensure_curl_initialised() {
    // A function-local static runs curl_global_init only once, even when several threads fetch at
    // the same time.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initialised;
}

} // namespace

std::string version_file_url() {
    const char* overridden = std::getenv("TESSAROLL_VERSION_URL");
    // An empty variable counts as unset.
    return overridden != nullptr && *overridden != '\0' ? overridden : version_file_address;
}

void FetchCanceller::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    // Wakes a transfer blocked in curl_multi_poll, so the loop in perform sees the flag at once
    // rather than after its poll timeout.
    if (multi_ != nullptr)
        curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

bool FetchCanceller::cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

// A transfer the canceller can wake while it waits; registered for its lifetime.
class FetchInProgress {
  public:
    // Publishes the multi handle to the canceller under its mutex, and the destructor withdraws
    // it, so cancel() only wakes a handle while its transfer is registered.
    FetchInProgress(FetchCanceller* canceller, CURLM* multi) : canceller_(canceller) {
        if (canceller_ != nullptr) {
            std::lock_guard lock(canceller_->mutex_);
            canceller_->multi_ = multi;
        }
    }
    ~FetchInProgress() {
        if (canceller_ != nullptr) {
            std::lock_guard lock(canceller_->mutex_);
            canceller_->multi_ = nullptr;
        }
    }
    FetchInProgress(const FetchInProgress&) = delete;
    FetchInProgress& operator=(const FetchInProgress&) = delete;

  private:
    FetchCanceller* canceller_;
};

namespace {

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

// Runs the transfer of HANDLE to its end, or until CANCELLER cancels it; its result.
CURLcode perform(CURL* handle, FetchCanceller* canceller) {
    MultiHandle multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), handle) != CURLM_OK)
        return CURLE_FAILED_INIT;
    // Starts as an abort, so that a cancel, or a failed perform or poll with no finished message,
    // still reports failure.
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    {
        // The inner block unregisters the multi handle before the easy handle is removed and the
        // multi handle is cleaned up.
        const FetchInProgress in_progress(canceller, multi.get());
        for (int running = 1; running != 0;) {
            if (canceller != nullptr && canceller->cancelled())
                break;
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
                break;
            // Waits at most 1000 ms for activity; the cancel flag is checked again before each
            // curl_multi_perform.
            if (running != 0 && curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK)
                break;
        }
        int left = 0;
        // Takes the result of the finished transfer; when the loop was left early there may be
        // none.
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
            if (message->msg == CURLMSG_DONE)
                result = message->data.result;
        }
    }
    curl_multi_remove_handle(multi.get(), handle);
    return result;
}

} // namespace

std::optional<std::string> fetch_version_file(const std::string& url, const FetchLimits& limits,
                                              FetchCanceller* canceller) {
    ensure_curl_initialised();
    CurlHandle curl(curl_easy_init());
    if (!curl)
        return std::nullopt;
    Download download;
    download.limit = static_cast<std::size_t>(limits.max_body_bytes);
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent);
    // Redirects are followed only over http and https, and at most max_redirects times.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, max_redirects);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, limits.connect_timeout_seconds);
    // There is no total time limit: a slow transfer that keeps moving may go on, while one below 1
    // byte per second for stall_seconds is abandoned.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 0L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, limits.stall_seconds);
    // A declared size over the limit is refused before the body arrives; collect_body enforces the
    // same limit on what actually arrives.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body_bytes));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &download);
    if (perform(handle, canceller) != CURLE_OK)
        return std::nullopt;
    return download.body;
}

int check_for_update(UpdateState& state, bool report_when_current, const std::string& url,
                     const FetchLimits& limits) {
    const std::optional<std::string> body = fetch_version_file(url, limits);
    // A failed fetch posts nothing, even when report_when_current is set.
    if (!body)
        return 0;
    return evaluate_version_file(state, *body, report_when_current);
}

int check_for_update(UpdateState& state, bool report_when_current) {
    return check_for_update(state, report_when_current, version_file_url());
}

void handle_update_available(UpdateState& state, Messages& messages, Services& services) {
    services.bring_to_front();
    services.play_system_sound(update_sound_id);
    const std::string message =
        // TRANSLATORS: %1 is the newest version, %2 the one running.
        fill(tr("The latest Tessaroll is %1\nYou have version %2"), {state.announced_version, app_version}) +
        "\n\r" + state.release_notes + "\n";
    const int answer = messages.alert_with_buttons(tr("A new version is available!"), message, 1,
                                                   // TRANSLATORS: a button of the new version's box.
                                                   tr("Download Now"),
                                                   // TRANSLATORS: a button of the new version's box.
                                                   tr("No Thanks!"));
    // Answer 1 opens the download address; answer 2 sets announced_version to app_version; any
    // other answer changes nothing.
    if (answer == 1)
        open_web_link(services, download_address);
    else if (answer == 2)
        state.announced_version = app_version;
}

void handle_up_to_date(Messages& messages, Services& services) {
    services.bring_to_front();
    // TRANSLATORS: %1 is the version running.
    messages.alert_with_buttons("Tessaroll", fill(tr("You have the latest version %1!\n"), {app_version}), 1,
                                // TRANSLATORS: a button that closes the box.
                                tr("Ok"), "");
}

void open_web_link(Services& services, const std::string& address) {
    services.open_url(address);
}

} // namespace tessaroll
