#pragma once

#include "base/translation.h"
#include "platform/authenticator.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace tessaroll {

// The two ordinary refusals: a finger that does not match, and a person who gave up.
inline constexpr const char* fingerprint_not_accepted = N_("the fingerprint was not accepted");
inline constexpr const char* fingerprint_check_cancelled = N_("the fingerprint check was cancelled");

// The outcome of one verification, handed from the bus's delivery to whoever waits for it. It
// comes once: the reader's final status, the service leaving the bus, the reader staying silent
// for the limit, or the waiting side giving up, whichever is first.
class VerifyListener : public QObject {
    Q_OBJECT
  public:
    explicit VerifyListener(std::chrono::milliseconds silence_limit);
    std::optional<Verdict> result();
    // Starts counting the silence; every status the reader sends starts it again.
    void start_listening();
    // The user ended the wait (Cancel, Ctrl+C): WHY is the refusal's reason.
    void give_up(const std::string& why);

  public slots:
    void on_status(const QString& status, bool done);
    void on_service_owner_changed();

  signals:
    void finished();

  private:
    void finish(Verdict verdict);
    std::chrono::milliseconds silence_limit_;
    QTimer silence_;
    std::mutex mutex_;
    std::optional<Verdict> result_;
};

// fprintd (net.reactivated.Fprint) on the system bus, through QtDBus: it needs a
// QCoreApplication, never a display.

// A default reader with at least one finger enrolled for this user.
bool fprintd_available();

// Claims the default reader and verifies any enrolled finger. WAIT runs once verification has
// started and returns when the listener has a result or the user gave up; accepted only for a
// match, and always released again.
Verdict fprintd_verify(std::chrono::milliseconds silence_limit,
                       const std::function<void(VerifyListener&)>& wait);

} // namespace tessaroll
