#include "cli/value_input.h"

#include "base/core_dumps.h"

#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace tessaroll {

namespace {

// What a signal handler needs to give the terminal its echo back before the signal ends the program.
int echo_fd = -1;
termios echo_settings{};
constexpr std::array<int, 4> ending_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void restore_and_end(int signal_number) {
    tcsetattr(echo_fd, TCSAFLUSH, &echo_settings);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Echo off for its lifetime (the line feed still shows, so the cursor moves on), on a terminal only.
class HiddenTyping {
  public:
    explicit HiddenTyping(int fd) {
        if (tcgetattr(fd, &echo_settings) != 0)
            return;
        echo_fd = fd;
        struct sigaction action = {};
        action.sa_handler = restore_and_end;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < ending_signals.size(); ++i)
            sigaction(ending_signals[i], &action, &previous_[i]);
        termios hidden = echo_settings;
        hidden.c_lflag &= ~tcflag_t(ECHO);
        hidden.c_lflag |= ECHONL;
        tcsetattr(fd, TCSAFLUSH, &hidden);
    }
    ~HiddenTyping() {
        if (echo_fd < 0)
            return;
        tcsetattr(echo_fd, TCSAFLUSH, &echo_settings);
        for (std::size_t i = 0; i < ending_signals.size(); ++i)
            sigaction(ending_signals[i], &previous_[i], nullptr);
        echo_fd = -1;
    }
    HiddenTyping(const HiddenTyping&) = delete;
    HiddenTyping& operator=(const HiddenTyping&) = delete;

  private:
    std::array<struct sigaction, ending_signals.size()> previous_{};
};

// Byte by byte, so that nothing after the line feed is taken from the next value's line.
std::optional<std::string> read_line(int fd) {
    std::string line;
    // Room for the longest value at once: a growing text would leave copies of a key behind.
    line.reserve(longest_input_value);
    bool got_any = false;
    for (;;) {
        char byte = 0;
        const ssize_t n = ::read(fd, &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            forget_secret(line);
            return std::nullopt;
        }
        if (n == 0)
            break;
        got_any = true;
        if (byte == '\n')
            break;
        if (line.size() == longest_input_value) {
            forget_secret(line);
            return std::nullopt;
        }
        line += byte;
    }
    if (!got_any)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

std::optional<std::string> read_value_line(int fd, std::ostream& prompt_out, const std::string& prompt) {
    if (!isatty(fd))
        return read_line(fd);
    prompt_out << prompt << std::flush;
    const HiddenTyping hidden(fd);
    return read_line(fd);
}

} // namespace tessaroll
