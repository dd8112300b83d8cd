// The licence key: the Touch ID gate before it is shown, copied or saved, and its masking.

#include "editor_fixture.h"

#include <optional>

namespace tessaroll::testing {
namespace {

// With Touch ID on, saving, both delete paths, copying the key and the reveal shortcut each take
// one refused answer. Every refusal leaves the database, clipboard and masking unchanged, with no
// message or sound.
TEST_F(Editor, TheGateGuardsSaveDeleteCopyKeyAndReveal) {
    insert({});
    build();
    state.touch_id = true;
    fake.auth.answers = {false, false, false, false, false};
    // A changed name makes any save that got through visible in the database.
    controls.set_text(ids::AppNameField, "Changed");
    click(ids::SaveChangesButton);
    click(ids::DeleteLicenseButton);
    menu(commands::DeleteKey);
    click(ids::CopyKeyButton);
    user_key(controls, window_ids::MainWindow, "Ctrl+M");
    serve(table);
    EXPECT_TRUE(fake.auth.answers.empty()) << "each guarded command asked once";
    EXPECT_EQ(fetch_license(state.database_path, 1)->app_name, "Editor");
    EXPECT_EQ(count("SELECT COUNT(*) FROM licenses"), 1);
    EXPECT_EQ(fake.services.clipboard, "");
    EXPECT_EQ(fake.services.secret_clear_seconds, -1);
    EXPECT_TRUE(controls.masked(ids::LicenseKeyField));
    EXPECT_TRUE(fake.messages.shown.empty());
    EXPECT_TRUE(fake.services.sounds.empty());

    // The owner is copied without asking; the key after a successful authentication.
    click(ids::CopyOwnerButton);
    EXPECT_EQ(fake.services.clipboard, "Jane");
    // One answer for the key copy and one for the reveal below.
    fake.auth.answers = {true, true};
    click(ids::CopyKeyButton);
    EXPECT_EQ(fake.services.clipboard, "KEY-123");
    // A done sound for each copy, the owner's included.
    EXPECT_EQ(fake.services.sounds, (std::vector<Sound>{Sound::done, Sound::done}));
    menu(commands::ToggleKeyVisibilityKey);
    EXPECT_FALSE(controls.masked(ids::LicenseKeyField));
}

// The key goes on the clipboard as a secret to be cleared after the preference's seconds; the
// owner as an ordinary copy.
TEST_F(Editor, CopiedKeyIsASecretForThePreferredSeconds) {
    insert({});
    build();
    click(ids::CopyOwnerButton);
    EXPECT_EQ(fake.services.clipboard, "Jane");
    EXPECT_EQ(fake.services.secret_clear_seconds, -1);

    struct Case {
        std::optional<int> stored;
        int seconds;
    };
    // Absent or negative stored seconds fall back to 30; zero and positive values are passed on as
    // they are.
    for (const Case& c : {Case{std::nullopt, 30}, Case{1, 1}, Case{0, 0}, Case{-5, 30}, Case{86400, 86400}}) {
        if (c.stored)
            fake.settings.values[clipboard_clear_seconds_key] = *c.stored;
        else
            fake.settings.values.erase(clipboard_clear_seconds_key);
        fake.services.clipboard.clear();
        click(ids::CopyKeyButton);
        EXPECT_EQ(fake.services.clipboard, "KEY-123");
        EXPECT_EQ(fake.services.secret_clear_seconds, c.seconds) << "stored " << c.stored.value_or(-99);
    }
    // Six sounds: the owner copy plus five key copies.
    EXPECT_EQ(fake.services.sounds, (std::vector<Sound>(6, Sound::done)));
}

// Revealing is kept across loads: opening a licence leaves the key unmasked until the menu command
// masks it again.
TEST_F(Editor, TheRevealedKeyStaysRevealedForTheNextLicence) {
    insert({});
    Row second;
    second.app_name = "Second";
    second.license_key = "SECOND-KEY";
    insert(second);
    build();
    user_key(controls, window_ids::MainWindow, "Ctrl+M");
    serve(table);
    EXPECT_FALSE(controls.masked(ids::LicenseKeyField));
    open(1);
    EXPECT_EQ(controls.text(ids::LicenseKeyField), "KEY-123");
    EXPECT_FALSE(controls.masked(ids::LicenseKeyField));
    menu(commands::ToggleKeyVisibilityKey);
    EXPECT_TRUE(controls.masked(ids::LicenseKeyField));
}

} // namespace
} // namespace tessaroll::testing
