// The desktop module of the command line: the preferences file and the fingerprint reader on QtCore
// and QtDBus, loaded by tessaroll-cli only when a command needs them.

#include "platform/desktop_access.h"
#include "platform/qt/console_authenticator.h"
#include "platform/qt/qt_settings.h"
#include "platform/qt/secret_keyring.h"

#include <string>

namespace tessaroll {

namespace {

class QtDesktopAccess final : public DesktopAccess {
  public:
    explicit QtDesktopAccess(std::string settings_path) : settings_(std::move(settings_path)) {}
    Settings& settings() override { return settings_; }
    Authenticator& authenticator() override { return authenticator_; }
    Keyring& keyring() override { return keyring_; }

  private:
    QtSettings settings_;
    ConsoleAuthenticator authenticator_;
    SecretKeyring keyring_;
};

} // namespace

} // namespace tessaroll

extern "C" __attribute__((visibility("default"))) tessaroll::DesktopAccess*
tessaroll_open_desktop_access(const char* settings_path) {
    return new tessaroll::QtDesktopAccess(settings_path);
}
