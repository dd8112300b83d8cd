#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tessaroll {

// One running application per register: the first start on a register owns a name on the session
// bus made from the register's path ("com.ovel.Tessaroll.Register_" and a digest of it) and
// answers org.freedesktop.Application.Activate there; a later start on the same register asks it
// to come to the front instead of opening a window of its own. A start on another register owns
// another name and opens its own window.
class SingleInstance {
  public:
    enum class Role {
        first,         // the name is ours: go on starting
        other_running, // another start owns it and was asked to come to the front
        other_silent,  // another process owns it but did not answer within a second (WHY says how):
                       // go on starting without the name
        no_bus,        // no session bus: start as a lone application
    };

    // Needs the Qt application object. RAISE runs when a later start asks for the front.
    static std::unique_ptr<SingleInstance> claim(const std::string& register_path,
                                                 std::function<void()> raise, Role& role, std::string& why);
    // The bus name of the register at REGISTER_PATH (made absolute and without "." or "..").
    static std::string bus_name_for(const std::string& register_path);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

  private:
    struct Impl;
    explicit SingleInstance(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace tessaroll
