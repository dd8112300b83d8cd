#pragma once

#include <memory>
#include <string>

namespace tessaroll {

class Controls;

// Whether the desktop the environment names can be reached; WHY says what is missing.
bool display_reachable(std::string& why);

// The Qt application object and the process-wide desktop set-up around it.
class QtApplication {
  public:
    // Nothing when no display can be reached; ERROR then holds a one-line reason.
    static std::unique_ptr<QtApplication> start(int& argc, char** argv, std::string& error);
    ~QtApplication();
    QtApplication(const QtApplication&) = delete;
    QtApplication& operator=(const QtApplication&) = delete;

    // SIGTERM, SIGINT, SIGHUP and the session manager's quit request arrive as this menu command,
    // and every box, dialog and nested wait open at the time gives way to it (request_quit).
    void route_quit_requests(Controls& controls, int quit_command);

    // The folder of the running executable.
    std::string executable_dir() const;

  private:
    struct Impl;
    explicit QtApplication(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace tessaroll
