#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tessaroll {

// One running application per session: the first start owns the well-known name
// "com.ovel.Tessaroll" on the session bus and answers org.freedesktop.Application.Activate there;
// a later start asks it to come to the front instead of opening a window of its own.
class SingleInstance {
  public:
    enum class Role {
        first,         // the name is ours: go on starting
        other_running, // another start owns it and was asked to come to the front
        other_silent,  // another start owns it but did not answer (WHY says how)
        no_bus,        // no session bus: start as a lone application
    };

    // Needs the Qt application object. RAISE runs when a later start asks for the front.
    static std::unique_ptr<SingleInstance> claim(std::function<void()> raise, Role& role, std::string& why);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

  private:
    struct Impl;
    explicit SingleInstance(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace tessaroll
