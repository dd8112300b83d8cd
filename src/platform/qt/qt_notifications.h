#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <string>

namespace tessaroll {

// Desktop notifications through org.freedesktop.Notifications on the session bus. Calls never
// wait; without a bus or a notification service nothing happens.
class DesktopNotifications final : public QObject {
    Q_OBJECT

  public:
    void notify(const std::string& summary, const std::string& body, std::function<void()> on_click);

  private slots:
    void action_invoked(uint id, const QString& action);
    void closed(uint id, uint reason);

  private:
    void send(const QString& summary, const QString& body, bool markup, std::function<void()> on_click);

    bool listening_ = false;
    std::map<uint, std::function<void()>> clicks_; // by the id the service gave
};

} // namespace tessaroll
