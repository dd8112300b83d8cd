/*
 * Fakes of the platform interfaces: each one answers from queues or fields the test fills
 * beforehand, and records every call in public vectors or counters for later checks. Questions,
 * alerts, file dialogs and fingerprint checks take their answers from the front of a deque. They
 * throw std::logic_error when it runs dry, so a test that did not expect a prompt fails at once.
 * FakePlatform holds one of each fake and hands them out together through platform().
 */
#pragma once

// Test doubles of the platform seams: scripted answers, recorded effects.
// Each test owns its own FakePlatform, so nothing leaks between tests.

#include "base/message.h"
#include "platform/keyring.h"
#include "platform/platform.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessaroll {

// Failed expectations show the message as it read.
inline void PrintTo(const Message& message, std::ostream* out) {
    *out << "{" << message.title << " | " << message.text << " | kind " << static_cast<int>(message.kind)
         << "}";
}

} // namespace tessaroll

namespace tessaroll::testing {

// Defaulted == compares title, text and icon, so tests can compare whole vectors of shown boxes.
struct ShownMessage {
    std::string title;
    std::string text;
    IconKind icon;
    bool operator==(const ShownMessage&) const = default;
};

// Failed expectations show the box as it read.
inline void PrintTo(const ShownMessage& box, std::ostream* out) {
    *out << "{" << box.title << " | " << box.text << " | icon " << static_cast<int>(box.icon) << "}";
}

// Records every box and answers questions and alerts from their queues in order, using each answer
// once.
class FakeMessages final : public Messages {
  public:
    std::vector<ShownMessage> shown;                     // every box, questions and alerts included
    std::deque<bool> yes_no_answers;                     // a question with no scripted answer fails the test
    std::deque<int> alert_answers;                       // likewise for alert_with_buttons
    std::vector<std::vector<std::string>> alert_buttons; // first, second, default as text

    void show_message(const std::string& title, const std::string& text, IconKind icon) override {
        shown.push_back({title, text, icon});
    }
    bool ask_yes_no(const std::string& title, const std::string& text, IconKind icon) override {
        // Recorded before the answer is taken, so an unscripted question still appears in shown.
        shown.push_back({title, text, icon});
        if (yes_no_answers.empty())
            throw std::logic_error("unscripted question: " + title);
        const bool answer = yes_no_answers.front();
        yes_no_answers.pop_front();
        return answer;
    }
    int alert_with_buttons(const std::string& title, const std::string& text, int default_button,
                           const std::string& first_button, const std::string& second_button) override {
        // Alerts take no icon and are recorded with IconKind::app.
        shown.push_back({title, text, IconKind::app});
        // Example: default_button 2 with buttons Save and Cancel records {"Save", "Cancel", "2"}.
        alert_buttons.push_back({first_button, second_button, std::to_string(default_button)});
        if (alert_answers.empty())
            throw std::logic_error("unscripted alert: " + title);
        const int answer = alert_answers.front();
        alert_answers.pop_front();
        return answer;
    }
};

struct DialogCall {
    std::string title;
    std::string proposed_name; // empty for open dialogs
    std::vector<FileFilter> filters;
};

// Each open or save call is recorded first and then takes the next queued path.
class FakeDialogs final : public FileDialogs {
  public:
    std::deque<std::string> answers; // paths to return; "" is a cancel
    std::vector<DialogCall> calls;

    std::string open_file(const std::string& title, const std::vector<FileFilter>& filters) override {
        // Open dialogs have no proposed name, so it is left empty.
        calls.push_back({title, {}, filters});
        return next();
    }
    std::string save_file(const std::string& title, const std::string& proposed_name,
                          const std::vector<FileFilter>& filters) override {
        calls.push_back({title, proposed_name, filters});
        return next();
    }

  private:
    // Shared by both kinds of dialog, so one queue scripts opens and saves in the order they
    // happen.
    std::string next() {
        if (answers.empty())
            throw std::logic_error("unscripted file dialog");
        std::string path = answers.front();
        answers.pop_front();
        return path;
    }
};

struct Launch {
    std::string program;
    std::vector<std::string> arguments;
};

// Records sounds, URLs, launches, notifications and clipboard writes instead of carrying them out.
class FakeServices final : public Services {
  public:
    std::vector<Sound> sounds;
    std::string clipboard;
    std::vector<std::string> opened_urls;
    std::vector<Launch> launches;
    bool launches_start = true; // false: no program can be started
    int brought_to_front = 0;

    void play_system_sound(Sound sound) override { sounds.push_back(sound); }
    void set_clipboard_text(const std::string& text) override { clipboard = text; }
    // Returns whatever either clipboard setter stored last.
    std::string clipboard_text() override { return clipboard; }
    void open_url(const std::string& url) override { opened_urls.push_back(url); }
    bool launch_detached(const std::string& program, const std::vector<std::string>& arguments) override {
        launches.push_back({program, arguments});
        // The launch is recorded even when launches_start makes it fail.
        return launches_start;
    }
    void bring_to_front() override { ++brought_to_front; }

    struct Notification {
        std::string summary;
        std::string body;
        // Kept so a test can call it to act as a click on the notification.
        std::function<void()> on_click;
    };
    std::vector<Notification> notifications;
    void notify(const std::string& summary, const std::string& body,
                std::function<void()> on_click) override {
        notifications.push_back({summary, body, std::move(on_click)});
    }

    // The time to clearing of the last copy marked secret; -1 before any.
    int secret_clear_seconds = -1;
    int secret_clears = 0;

    void set_secret_clipboard_text(const std::string& text, int clear_after_seconds) override {
        // A secret copy lands on the same clipboard as a plain one; only its clear delay is kept
        // apart.
        clipboard = text;
        secret_clear_seconds = clear_after_seconds;
    }
    // Only counts the request; clipboard keeps its text.
    void clear_secret_clipboard() override { ++secret_clears; }
};

// Fixed answers for every fact, each a public field a test may change before the code reads it.
class FakeFacts final : public Facts {
  public:
    std::string user_name = "Jane Appleseed";
    std::string os_version = "Version 14.6.1 (Build 23G93)";
    std::string locale = "en_US";
    std::string currency = "USD";
    std::string symbol = "$";
    std::string decimal = ".";
    std::string zone = "UTC";
    std::string machine = "x86_64";
    std::int64_t now = 1738332309000; // 2025-01-31 14:05:09 UTC

    std::string full_user_name() const override { return user_name; }
    std::string os_version_string() const override { return os_version; }
    std::string locale_identifier() const override { return locale; }
    std::string currency_code() const override { return currency; }
    std::string currency_symbol() const override { return symbol; }
    std::string decimal_separator() const override { return decimal; }
    std::string time_zone() const override { return zone; }
    std::string processor() const override { return machine; }
    std::int64_t now_ms() const override { return now; }
};

class FakeAuthenticator final : public Authenticator {
  public:
    bool is_available = true;
    std::deque<bool> answers; // an evaluation with no scripted answer fails the test
    std::vector<std::string> reasons;
    std::function<void()> while_waiting; // what happens while the user reaches for the reader

    bool available() override { return is_available; }
    Verdict evaluate(const std::string& reason) override {
        reasons.push_back(reason);
        // Runs after the reason is recorded and before an answer is taken, so a test can change
        // state while the prompt is open.
        if (while_waiting)
            while_waiting();
        if (answers.empty())
            throw std::logic_error("unscripted authentication");
        const bool answer = answers.front();
        answers.pop_front();
        // An accepted verdict carries an empty why.
        return {.accepted = answer, .why = answer ? "" : "the fingerprint was not accepted"};
    }
};

class FakeKeyring final : public Keyring {
  public:
    std::map<std::string, std::string> keys; // by salt
    std::optional<std::string> sync_key(const std::string& salt) override {
        const auto found = keys.find(salt);
        return found == keys.end() ? std::nullopt : std::optional(found->second);
    }
    // Overwrites any key kept under the same salt and always reports success.
    bool keep_sync_key(const std::string& salt, const std::string& key) override {
        keys[salt] = key;
        return true;
    }
};

class FakeSettings final : public Settings {
  public:
    bool file_exists = false;
    bool writable = true; // false: a sync writes nothing
    std::map<std::string, int> values;
    std::map<std::string, std::string> texts;     // values as a hand-edited file holds them; before VALUES
    std::optional<std::string> unreadable_reason; // a file that is there but cannot be read
    int syncs = 0;

    bool exists() const override { return file_exists; }
    std::optional<std::string> unreadable() const override { return unreadable_reason; }
    // Example: with values["width"] = 3 and no texts entry the answer is "3"; a texts entry for
    // the same key wins over it.
    std::optional<std::string> read_text(const std::string& key) const override {
        if (const auto text = texts.find(key); text != texts.end())
            return text->second;
        const auto found = values.find(key);
        return found == values.end() ? std::nullopt : std::optional(std::to_string(found->second));
    }
    void write_int(const std::string& key, int value) override { values[key] = value; }
    void write_text(const std::string& key, const std::string& value) override { texts[key] = value; }
    bool sync() override {
        ++syncs;
        // The file comes to exist on the first sync while writable, and stays existing after
        // writable turns false.
        file_exists = file_exists || writable;
        return writable;
    }
    std::string location() const override { return "/home/jane/.config/com.ovel.Tessaroll.conf"; }
};

struct FakePlatform {
    FakeMessages messages;
    FakeDialogs dialogs;
    FakeServices services;
    FakeFacts facts;
    FakeAuthenticator auth;
    FakeSettings settings;

    // Built on each call from the members above; the fakes themselves hold the scripted answers
    // and recorded calls.
    Platform platform() { return Platform{messages, dialogs, services, facts, auth, settings}; }
};

} // namespace tessaroll::testing
