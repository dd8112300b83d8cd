#include "cli/cli.h"
#include "cli/console_seams.h"
#include "exchange/output_file.h"
#include "platform/qt/fprintd_authenticator.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_services.h"
#include "platform/system_facts.h"
#include "store/schema.h"

#include <clocale>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>

using namespace tessaroll;

namespace {

// The Qt application, started on first need only: most commands never touch the desktop.
class DesktopOnDemand {
  public:
    // The fingerprint prompt is a window; without a display it stays unseen and the
    // reason printed on the terminal stands for it.
    bool start() {
        if (application_)
            return true;
        if (tried_)
            return false;
        tried_ = true;
        std::string why;
        if (std::getenv("QT_QPA_PLATFORM") == nullptr && !display_reachable(why))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // An unseen prompt's complaints about window hints mean nothing on a terminal.
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (platform && std::string_view(platform).starts_with("offscreen"))
            setenv("QT_LOGGING_RULES", "default.warning=false", 0);
        std::string error;
        application_ = QtApplication::start(argc_, argv_, error);
        if (!application_)
            std::cerr << "tessaroll-cli: " << error << '\n';
        return application_ != nullptr;
    }

  private:
    // Qt sees only the program name, never the command's own arguments.
    char name_[14] = "tessaroll-cli";
    char* argv_[2] = {name_, nullptr};
    int argc_ = 1;
    bool tried_ = false;
    std::unique_ptr<QtApplication> application_;
};

class OnDemandSettings final : public Settings {
  public:
    bool exists() const override { return settings().exists(); }
    int read_int(const std::string& key) const override { return settings().read_int(key); }
    void write_int(const std::string& key, int value) override { settings().write_int(key, value); }
    void sync() override { settings().sync(); }

  private:
    QtSettings& settings() const {
        if (!settings_)
            settings_.emplace(settings_path_from_environment());
        return *settings_;
    }
    mutable std::optional<QtSettings> settings_;
};

class OnDemandAuthenticator final : public Authenticator {
  public:
    explicit OnDemandAuthenticator(DesktopOnDemand& desktop) : desktop_(desktop) {}
    bool available() override { return desktop_.start() && fprintd_.available(); }
    bool evaluate(const std::string& reason) override {
        return desktop_.start() && fprintd_.evaluate(reason);
    }

  private:
    DesktopOnDemand& desktop_;
    FprintdAuthenticator fprintd_;
};

} // namespace

int main(int argc, char** argv) {
    ignore_file_size_signal();
    // Numbers are always written with a full stop, as in the application.
    if (!std::setlocale(LC_ALL, "en_US.UTF-8"))
        std::setlocale(LC_ALL, "C.UTF-8");
    std::setlocale(LC_NUMERIC, "C");

    DesktopOnDemand desktop;
    SystemFacts facts;
    HeadlessServices services;
    OnDemandSettings settings;
    OnDemandAuthenticator authenticator(desktop);
    CliEnvironment environment{services,  facts,    settings, authenticator, database_path_from_environment(),
                               std::cout, std::cerr};
    const int status = run_cli(std::vector<std::string>(argv + 1, argv + argc), environment);
    std::cout.flush();
    return std::cout ? status : 1;
}
