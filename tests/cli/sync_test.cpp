/*
 * Drives the sync command through the CLI fixture: a first run given a folder and a passphrase on
 * a pipe, later runs that take the folder from the SyncFolder setting and the key from the fake
 * keyring, a wrong passphrase, a folder that holds the register, and a passphrase change. SetUp
 * creates the Sync folder before each test, and snapshot() reads back the file sync wrote there,
 * so a test can compare its bytes before and after a run.
 */
#include "cli_fixture.h"

#include <unistd.h>

#include <filesystem>

namespace tessaroll::testing {
namespace {

// The passphrase on a pipe, as --passphrase-fd reads it.
class Passphrase {
  public:
    // The words are short enough to sit in the pipe until sync reads them, and closing the write
    // end lets the reader see end of file after the last line instead of waiting.
    explicit Passphrase(const std::string& words) {
        EXPECT_EQ(pipe(fds_), 0);
        const std::string line = words + "\n";
        EXPECT_EQ(write(fds_[1], line.data(), line.size()), ssize_t(line.size()));
        close(fds_[1]);
    }
    // Only the read end stays open, closed here, so each Passphrase must outlive the run that
    // reads its fd().
    ~Passphrase() { close(fds_[0]); }
    // The descriptor number as text, the form --passphrase-fd takes on the command line.
    std::string fd() const { return std::to_string(fds_[0]); }

  private:
    // pipe() fills fds_[0] with the read end and fds_[1] with the write end.
    int fds_[2] = {-1, -1};
};

class CliSync : public CliTest {
  protected:
    std::string folder = dir.file("Sync");
    void SetUp() override {
        CliTest::SetUp();
        std::filesystem::create_directory(folder);
    }
    // Directory iteration order is unspecified, so this reads a definite file only while the
    // folder holds one; an empty folder gives an empty string.
    std::string snapshot() {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            return read_file(entry.path().string());
        return {};
    }
};

TEST_F(CliSync, TheFolderIsRememberedAndTheKeyringSparesThePassphrase) {
    // With no --folder and no SyncFolder setting yet, sync fails with status 1.
    const CliResult none = run({"sync"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no sync folder yet"), std::string::npos);

    const Passphrase words("correct horse");
    const CliResult first = run({"sync", "--folder", folder, "--passphrase-fd", words.fd()});
    ASSERT_EQ(first.status, 0) << first.err;
    // Tab-separated output: the outcome word, then the path of the file written, whose name starts
    // with tessaroll-.
    EXPECT_TRUE(first.out.starts_with("written\t" + folder + "/tessaroll-")) << first.out;
    EXPECT_EQ(settings.texts.at("SyncFolder"), folder);
    ASSERT_EQ(keyring.keys.size(), 1u);
    // The keyring holds the stretched key, not the passphrase.
    EXPECT_EQ(keyring.keys.begin()->second.size(), 64u);
    // The app name does not appear as plain text in the written file.
    EXPECT_EQ(snapshot().find("Photoshop"), std::string::npos);

    // The folder from the preference, the key from the keyring: nothing is asked.
    exec("UPDATE licenses SET notes = 'changed' WHERE id = 1");
    // The change to row 1 makes this run write; the run after it, with nothing changed, reports
    // unchanged.
    const CliResult second = run({"sync", "--json"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("\"written\": true"), std::string::npos) << second.out;
    EXPECT_NE(run({"sync"}).out.find("unchanged\t"), std::string::npos);
}

TEST_F(CliSync, AWrongPassphraseWritesNothingAndTheRegisterStaysOutOfTheFolder) {
    const Passphrase words("correct horse");
    ASSERT_EQ(run({"sync", "--folder", folder, "--passphrase-fd", words.fd()}).status, 0);
    // The bytes written with the right passphrase, to show that the refused run leaves them
    // untouched.
    const std::string before = snapshot();
    exec("UPDATE licenses SET notes = 'changed' WHERE id = 1");
    const Passphrase wrong("correct horse battery");
    // No --folder here: the folder comes from the setting the first run stored.
    const CliResult refused = run({"sync", "--passphrase-fd", wrong.fd()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("passphrase is wrong"), std::string::npos) << refused.err;
    EXPECT_EQ(snapshot(), before);

    const Passphrase again("correct horse");
    // Using the fixture's own directory as the folder is refused with status 1, with an error
    // saying the register lies in it.
    const CliResult inside = run({"sync", "--folder", dir.path().string(), "--passphrase-fd", again.fd()});
    EXPECT_EQ(inside.status, 1);
    EXPECT_NE(inside.err.find("lies in the sync folder itself"), std::string::npos) << inside.err;
    // A descriptor that is not a number is a usage error, status 2, unlike the failures above,
    // which return 1.
    EXPECT_EQ(run({"sync", "--passphrase-fd", "x"}).status, 2);
}

TEST_F(CliSync, AChangedPassphraseReencryptsTheSnapshotAndReplacesTheKey) {
    const Passphrase words("old words");
    ASSERT_EQ(run({"sync", "--folder", folder, "--passphrase-fd", words.fd()}).status, 0);
    const std::string before = snapshot();
    // The current passphrase, then the new one, each a line.
    const Passphrase change("old words\nnew words");
    const CliResult changed = run({"sync", "--change-passphrase", "--passphrase-fd", change.fd()});
    ASSERT_EQ(changed.status, 0) << changed.err;
    EXPECT_NE(changed.err.find("Enter the new passphrase on each of the other machines"), std::string::npos)
        << changed.err;
    // Only the first 40 bytes are compared; they differ once the file is encrypted with the new
    // key.
    EXPECT_NE(snapshot().substr(0, 40), before.substr(0, 40));
    // After the change the fake keyring holds two keys.
    EXPECT_EQ(keyring.keys.size(), 2u);

    const Passphrase old_words("old words");
    const CliResult refused = run({"sync", "--passphrase-fd", old_words.fd()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("passphrase is wrong"), std::string::npos) << refused.err;
    const Passphrase new_words("new words");
    EXPECT_EQ(run({"sync", "--passphrase-fd", new_words.fd()}).status, 0);
    // The keyring's new key opens the folder without asking.
    const CliResult quiet = run({"sync"});
    EXPECT_EQ(quiet.status, 0) << quiet.err;

    // A wrong current passphrase on the first line fails the change with status 1.
    const Passphrase wrong("other words\nnew words");
    EXPECT_EQ(run({"sync", "--change-passphrase", "--passphrase-fd", wrong.fd()}).status, 1);
    // --change-passphrase is accepted only by sync; given to add it is a usage error, status 2.
    EXPECT_EQ(run({"add", "--change-passphrase"}).status, 2);
}

} // namespace
} // namespace tessaroll::testing
