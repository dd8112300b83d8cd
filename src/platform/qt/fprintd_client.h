#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace tessaroll {

// The outcome of one verification, handed from the bus's delivery to whoever waits for it.
class VerifyListener : public QObject {
    Q_OBJECT
  public:
    std::optional<bool> result();

  public slots:
    void on_status(const QString& status, bool done);

  signals:
    void finished();

  private:
    std::mutex mutex_;
    std::optional<bool> result_;
};

// fprintd (net.reactivated.Fprint) on the system bus, through QtDBus: it needs a
// QCoreApplication, never a display.

// A default reader with at least one finger enrolled for this user.
bool fprintd_available();

// Claims the default reader and verifies any enrolled finger. WAIT runs once verification has
// started and returns when the listener has a result or the user gave up; true only for a match.
bool fprintd_verify(const std::function<void(VerifyListener&)>& wait);

} // namespace tessaroll
