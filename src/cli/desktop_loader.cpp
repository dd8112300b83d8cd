#include "cli/desktop_loader.h"

#include "base/translation.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <optional>

#ifndef TESSAROLL_DESKTOP_MODULE
#error "TESSAROLL_DESKTOP_MODULE: where the desktop module is installed, from the program's folder"
#endif

namespace tessaroll {

namespace {

constexpr const char* module_name = "tessaroll-cli-desktop.so";

// The running program's folder, with its slash; empty when that cannot be told.
std::string program_folder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    const std::string program(path, std::size_t(length));
    return program.substr(0, program.rfind('/') + 1);
}

// A preferences file none of whose values can be read.
class UnreadableSettings final : public Settings {
  public:
    explicit UnreadableSettings(std::string path) : path_(std::move(path)) {}
    bool exists() const override { return true; }
    std::optional<std::string> unreadable() const override {
        // TRANSLATORS: said of the preferences file
        return tr("cannot be read without the desktop module");
    }
    std::optional<std::string> read_text(const std::string&) const override { return std::string(); }
    void write_int(const std::string&, int) override {}
    void write_text(const std::string&, const std::string&) override {}
    bool sync() override { return false; }
    std::string location() const override { return path_; }

  private:
    std::string path_;
};

class NoReader final : public Authenticator {
  public:
    bool available() override { return false; }
    Verdict evaluate(const std::string&) override {
        return {.accepted = false, .why = tr("the fingerprint check cannot be loaded")};
    }
};

} // namespace

DesktopLoader::DesktopLoader(std::string settings_path, std::ostream& err)
    : settings_path_(std::move(settings_path)), err_(err) {}

DesktopAccess* DesktopLoader::access() {
    if (tried_)
        return access_.get();
    tried_ = true;
    // TRANSLATORS: why the desktop module cannot be used: its file is missing
    std::string why = tr("not found");
    // Beside the program in a build tree; where it is installed, from the installed program.
    const std::string folder = program_folder();
    for (const std::string& path : {folder + module_name, folder + TESSAROLL_DESKTOP_MODULE}) {
        if (folder.empty() || ::access(path.c_str(), F_OK) != 0)
            continue;
        // Never unloaded: the process ends with it.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        const auto open =
            module ? reinterpret_cast<OpenDesktopAccess>(dlsym(module, open_desktop_access_symbol)) : nullptr;
        if (open != nullptr) {
            access_.reset(open(settings_path_.c_str()));
            return access_.get();
        }
        const char* error = dlerror();
        // TRANSLATORS: why the desktop module cannot be used
        why = error != nullptr ? error : tr("cannot be loaded");
    }
    // TRANSLATORS: %1 is the module's file name, %2 why it cannot be used
    const char* unreachable = tr("the preferences and the fingerprint reader cannot be reached (%1: %2)");
    err_ << "tessaroll-cli: " << fill(unreachable, {module_name, why}) << '\n';
    unreadable_settings_ = std::make_unique<UnreadableSettings>(settings_path_);
    no_reader_ = std::make_unique<NoReader>();
    return nullptr;
}

Settings& DesktopLoader::settings() {
    DesktopAccess* loaded = access();
    return loaded ? loaded->settings() : *unreadable_settings_;
}

Keyring& DesktopLoader::keyring() {
    DesktopAccess* loaded = access();
    return loaded ? loaded->keyring() : no_keyring_;
}

Authenticator& DesktopLoader::authenticator() {
    DesktopAccess* loaded = access();
    return loaded ? loaded->authenticator() : *no_reader_;
}

} // namespace tessaroll
