// Values read from standard input: a pipe as scripts give them, a terminal as a person types them.

#include "cli/value_input.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace tessaroll {
namespace {

std::optional<std::string> read_from_pipe(const std::string& bytes, std::string* rest = nullptr) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    // More than a pipe holds is written while the line is read.
    std::thread writer([&] {
        EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
        close(ends[1]);
    });
    std::ostringstream prompt;
    const std::optional<std::string> line = read_value_line(ends[0], prompt, "License key: ");

    EXPECT_EQ(prompt.str(), ""); // a script is not asked
    std::string left;
    char buffer[65536];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
        left.append(buffer, std::size_t(n));
    writer.join();
    close(ends[0]);
    if (rest)
        *rest = left;
    return line;
}

TEST(ValueInput, OneLineFromAPipe) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"ABC-123\n", "ABC-123"},
        {"ABC-123", "ABC-123"},     // the last line without its line feed
        {"ABC-123\r\n", "ABC-123"}, // written on another system
        {" a b \n", " a b "},       // spaces are the value's (the save trims them)
        {"\n", ""},                 // an empty line clears
        {"", std::nullopt},         // no line at all
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(read_from_pipe(bytes), expected) << bytes;

    std::string rest;
    EXPECT_EQ(read_from_pipe("first\nsecond\n", &rest), "first");
    EXPECT_EQ(rest, "second\n"); // left for the next value
    EXPECT_EQ(read_from_pipe(std::string(longest_input_value + 1, 'k')), std::nullopt);
    EXPECT_EQ(read_from_pipe(std::string(longest_input_value, 'k') + "\n")->size(), longest_input_value);
}

bool echoing(int fd) {
    termios settings{};
    tcgetattr(fd, &settings);
    return (settings.c_lflag & ECHO) != 0;
}

TEST(ValueInput, ATerminalIsAskedAndDoesNotEchoTheKey) {
    int terminal = -1;
    int typist = -1;
    ASSERT_EQ(openpty(&typist, &terminal, nullptr, nullptr, nullptr), 0);
    ASSERT_TRUE(echoing(terminal));
    std::ostringstream prompt;
    std::optional<std::string> line;
    std::thread reader([&] { line = read_value_line(terminal, prompt, "License key: "); });
    // Type only once the echo is off: a terminal echoes what it receives, when it receives it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (echoing(terminal) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(echoing(terminal));
    ASSERT_EQ(write(typist, "SECRET-KEY\n", 11), 11);
    reader.join();

    EXPECT_EQ(line, "SECRET-KEY");
    EXPECT_EQ(prompt.str(), "License key: ");
    EXPECT_TRUE(echoing(terminal)); // given back
    fcntl(typist, F_SETFL, O_NONBLOCK);
    char shown[64] = {};
    const ssize_t n = read(typist, shown, sizeof shown);
    const std::string screen = n > 0 ? std::string(shown, std::size_t(n)) : "";
    EXPECT_EQ(screen.find("SECRET"), std::string::npos) << screen;
    close(terminal);
    close(typist);
}

} // namespace
} // namespace tessaroll
