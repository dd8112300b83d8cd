#include "base/core_dumps.h"
#include "base/file_size_signal.h"
#include "base/translation.h"
#include "cli/cli.h"
#include "cli/desktop_loader.h"
#include "cli/value_input.h"
#include "platform/system_facts.h"
#include "store/schema.h"

#include <clocale>
#include <iostream>
#include <unistd.h>

using namespace tessaroll;

int main(int argc, char** argv) {
    keep_memory_out_of_core_dumps();
    ignore_file_size_signal();
    // Numbers are always written with a full stop, as in the application.
    if (!std::setlocale(LC_ALL, "en_US.UTF-8"))
        std::setlocale(LC_ALL, "C.UTF-8");
    std::setlocale(LC_NUMERIC, "C");
    start_translations(catalogue_directory());

    SystemFacts facts;
    // The preferences file and the fingerprint reader come with the desktop's libraries, which only
    // the commands that consult them load.
    DesktopLoader desktop(settings_path_from_environment(), std::cerr);
    LoadedSettings settings(desktop);
    LoadedAuthenticator authenticator(desktop);
    LoadedKeyring keyring(desktop);
    CliEnvironment environment{facts,     settings, authenticator, database_path_from_environment(),
                               std::cout, std::cerr};
    environment.keyring = &keyring;
    environment.read_value = [](const std::string& prompt) {
        return read_value_line(STDIN_FILENO, std::cerr, prompt);
    };
    const int status = run_cli(std::vector<std::string>(argv + 1, argv + argc), environment);
    std::cout.flush();
    return std::cout ? status : 1;
}
