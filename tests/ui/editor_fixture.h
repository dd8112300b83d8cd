/*
 * Gives UI tests a main window whose command table holds the main window's commands and then the
 * editor's. It also gives helpers that insert licences by SQL, build the window and act as a user
 * would, each action followed by serving the table. SetUp points the ui's load_license_form at the
 * editor form loader for this fixture's ui. Row's defaults describe one complete licence, so a
 * test changes only the fields it needs.
 */
#pragma once

// The main window with the editor's commands in its dispatch, and licences to load into it.

#include "store/records.h"
#include "ui/editor_commands.h"
#include "ui/editor_form.h"
#include "ui/editor_view.h"
#include "ui/license_list.h"
#include "ui/main_window.h"
#include "ui_fixture.h"

#include <cstdint>
#include <string>

namespace tessaroll::testing {

// Every column the editor shows, one licence per call.
struct Row {
    std::string vendor = "Acme";
    std::string category = "Developer Tools";
    std::string app_name = "Editor";
    std::string version = "2.1";
    std::string licensee = "Jane";
    std::string license_key = "KEY-123";
    std::string notes = "first\nsecond";
    std::string type = "Subscription";
    std::string expiry_date = "2036-03-15"; // not expired: no list of expired licences at start-up
    std::string support_contact = "https://acme.example.com/store";
    std::string app_type = "Menu Bar App";
    std::string attachment_filename = "manual.pdf";
    // cost and calendar_enabled are written into the SQL unquoted, so they must stay valid numeric
    // literals.
    std::string cost = "12.5";
    std::string platform = "Linux";
    std::string os_version = "12.4";
    std::string license_interval = "Annually";
    std::string architecture = "ARM64";
    std::string calendar_enabled = "1";
    std::string currency_code = "EUR";
};

// Doubles each single quote for SQL, so O'Neil becomes 'O''Neil'.
inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

class Editor : public UiTest {
  protected:
    void SetUp() override {
        ui.load_license_form = [this](std::int64_t id) { load_license_form(ui, id); };
        table = main_window_commands(ui);
        add_editor_commands(ui, table);
    }

    void insert(const Row& r) {
        sql("INSERT INTO licenses (vendor, category, app_name, version, licensee, license_key, notes, type, "
            "expiry_date, support_contact, app_type, attachment_filename, cost, platform, os_version, "
            "license_interval, architecture, calendar_enabled, currency_code) VALUES (" +
            quoted(r.vendor) + "," + quoted(r.category) + "," + quoted(r.app_name) + "," + quoted(r.version) +
            "," + quoted(r.licensee) + "," + quoted(r.license_key) + "," + quoted(r.notes) + "," +
            quoted(r.type) + "," + quoted(r.expiry_date) + "," + quoted(r.support_contact) + "," +
            quoted(r.app_type) + "," + quoted(r.attachment_filename) + "," + r.cost + "," +
            quoted(r.platform) + "," + quoted(r.os_version) + "," + quoted(r.license_interval) + "," +
            quoted(r.architecture) + "," + r.calendar_enabled + "," + quoted(r.currency_code) + ")");
    }

    void build() { ASSERT_TRUE(build_main_window(ui)); }

    // As a click on the licence's row does.
    void open(std::int64_t id) {
        // Chooses every row whose record id is ID. serve then runs the queued events, and the
        // assertion fails when no row had that id.
        for (std::size_t row = 0; row < state.record_ids.size(); ++row)
            if (state.record_ids[row] == id)
                user_choose(controls, ids::LicenseList, int(row));
        serve(table);
        ASSERT_EQ(state.current_record_id, id);
    }

    void click(int id) {
        user_click(controls, id);
        serve(table);
    }
    void menu(int command) {
        // Dispatches a menu event straight to the table, not through a menu item's action, so it
        // runs whether or not the item is enabled.
        dispatch_event(table, {EventKind::menu, command, EventSub::plain, window_ids::MainWindow});
    }

    // The form as a user would leave it before Save Changes.
    void fill_valid_form() {
        controls.set_text(ids::AppNameField, "Editor");
        controls.set_text(ids::PriceField, "1.00");
        user_choose(controls, ids::LicenseTypePopup, 2); // Lifetime: no date needed
        serve(table);
    }

    CommandTable table;
};

} // namespace tessaroll::testing
