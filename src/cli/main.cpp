#include "cli/cli.h"
#include "cli/value_input.h"
#include "exchange/output_file.h"
#include "platform/qt/console_authenticator.h"
#include "platform/qt/qt_settings.h"
#include "platform/system_facts.h"
#include "store/schema.h"

#include <clocale>
#include <iostream>
#include <optional>
#include <unistd.h>

using namespace tessaroll;

namespace {

// The preference file is read only by the commands that consult it: those behind the
// fingerprint gate, and expiring without --days.
class OnDemandSettings final : public Settings {
  public:
    bool exists() const override { return settings().exists(); }
    std::optional<std::string> read_text(const std::string& key) const override {
        return settings().read_text(key);
    }
    void write_int(const std::string& key, int value) override { settings().write_int(key, value); }
    bool sync() override { return settings().sync(); }
    std::string location() const override { return settings().location(); }

  private:
    QtSettings& settings() const {
        if (!settings_)
            settings_.emplace(settings_path_from_environment());
        return *settings_;
    }
    mutable std::optional<QtSettings> settings_;
};

} // namespace

int main(int argc, char** argv) {
    ignore_file_size_signal();
    // Numbers are always written with a full stop, as in the application.
    if (!std::setlocale(LC_ALL, "en_US.UTF-8"))
        std::setlocale(LC_ALL, "C.UTF-8");
    std::setlocale(LC_NUMERIC, "C");

    SystemFacts facts;
    OnDemandSettings settings;
    ConsoleAuthenticator authenticator;
    CliEnvironment environment{facts,     settings, authenticator, database_path_from_environment(),
                               std::cout, std::cerr};
    environment.read_value = [](const std::string& prompt) {
        return read_value_line(STDIN_FILENO, std::cerr, prompt);
    };
    const int status = run_cli(std::vector<std::string>(argv + 1, argv + argc), environment);
    std::cout.flush();
    return std::cout ? status : 1;
}
