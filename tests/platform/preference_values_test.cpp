// How the preferences file's values read, for the window and the command line alike.

#include "platform/preference_values.h"
#include "platform/touch_id_gate.h"

#include "fake_platform.h"

#include <gtest/gtest.h>

#include <limits>

namespace tessaroll::testing {
namespace {

TEST(PreferenceValues, FlagsReadAsPeopleAndQSettingsWriteThem) {
    // Case and surrounding spaces are ignored; only 1, true, yes, on and 0, false, no, off count,
    // so "01", "y" or any other number gives no value.
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {"1", true},
        {"true", true},
        {"TRUE", true},
        {"Yes", true},
        {"on", true},
        {" oN ", true},
        {"0", false},
        {"false", false},
        {"False", false},
        {"no", false},
        {"NO", false},
        {"off", false},
        {"2", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"yes please", std::nullopt},
        {"01", std::nullopt},
        {"y", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(flag_value(text), expected) << '"' << text << '"';
}

TEST(PreferenceValues, CountsAreWholeNumbersZeroOrMore) {
    // Leading zeros and surrounding spaces are allowed, and values above the limit, however large,
    // are clamped to it, e.g. "101" gives 100; any sign (even "-0"), fraction or suffix gives no
    // value.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"0", 0},
        {"30", 30},
        {" 7 ", 7},
        {"007", 7},
        {"100", 100}, // the limit itself
        {"101", 100},
        {"99999999999999999999999", 100},
        {"-5", std::nullopt},
        {"-0", std::nullopt},
        {"+5", std::nullopt},
        {"5s", std::nullopt},
        {"1.5", std::nullopt},
        {"", std::nullopt},
        {"soon", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(count_value(text, 100), expected) << '"' << text << '"';

    FakeSettings settings;
    // The settings file is marked as present, so the key lookup itself is what is tested.
    settings.file_exists = true;
    EXPECT_EQ(read_count(settings, "ClipboardClearSeconds", 30, 1000), 30); // absent
    // Unreadable values fall back to the default of 30, while 0 is kept as a real value.
    for (const auto& [text, expected] : {std::pair{"-5", 30}, {"never", 30}, {"0", 0}, {"12", 12}}) {
        settings.texts["ClipboardClearSeconds"] = text;
        EXPECT_EQ(read_count(settings, "ClipboardClearSeconds", 30, 1000), expected) << text;
    }
}

TEST(PreferenceValues, TheGateStaysOnForAValueItDoesNotUnderstand) {
    FakeSettings settings;
    // Without a file, or without the key, the gate is off.
    EXPECT_FALSE(touch_id_preference(settings).on); // no file: a first run
    settings.file_exists = true;
    EXPECT_FALSE(touch_id_preference(settings).on); // no key

    // Understood values set the gate and leave no complaint.
    const std::pair<const char*, bool> understood[] = {{"1", true},  {"true", true}, {"yes", true},
                                                       {"ON", true}, {"0", false},   {"off", false}};
    for (const auto& [text, on] : understood) {
        settings.texts["TouchID"] = text;
        const TouchIdPreference read = touch_id_preference(settings);
        EXPECT_EQ(read.on, on) << text;
        EXPECT_EQ(read.not_understood, "") << text;
    }
    // Anything else leaves the gate on and yields a one-line complaint that starts with the key
    // and names the settings file, even when the value itself holds a newline.
    for (const char* text : {"abc", "2", "", "yes\nno"}) {
        settings.texts["TouchID"] = text;
        const TouchIdPreference read = touch_id_preference(settings);
        EXPECT_TRUE(read.on) << text;
        EXPECT_EQ(read.not_understood.find('\n'), std::string::npos) << text;
        EXPECT_TRUE(read.not_understood.starts_with("TouchID=")) << read.not_understood;
        EXPECT_NE(read.not_understood.find(" in /home/jane/.config/com.ovel.Tessaroll.conf "),
                  std::string::npos)
            << read.not_understood;
    }
}

} // namespace
} // namespace tessaroll::testing
