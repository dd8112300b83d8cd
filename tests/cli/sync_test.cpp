#include "cli_fixture.h"

#include <unistd.h>

#include <filesystem>

namespace tessaroll::testing {
namespace {

// The passphrase on a pipe, as --passphrase-fd reads it.
class Passphrase {
  public:
    explicit Passphrase(const std::string& words) {
        EXPECT_EQ(pipe(fds_), 0);
        const std::string line = words + "\n";
        EXPECT_EQ(write(fds_[1], line.data(), line.size()), ssize_t(line.size()));
        close(fds_[1]);
    }
    ~Passphrase() { close(fds_[0]); }
    std::string fd() const { return std::to_string(fds_[0]); }

  private:
    int fds_[2] = {-1, -1};
};

class CliSync : public CliTest {
  protected:
    std::string folder = dir.file("Sync");
    void SetUp() override {
        CliTest::SetUp();
        std::filesystem::create_directory(folder);
    }
    std::string snapshot() {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            return read_file(entry.path().string());
        return {};
    }
};

TEST_F(CliSync, TheFolderIsRememberedAndTheKeyringSparesThePassphrase) {
    const CliResult none = run({"sync"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no sync folder yet"), std::string::npos);

    const Passphrase words("correct horse");
    const CliResult first = run({"sync", "--folder", folder, "--passphrase-fd", words.fd()});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(first.out.starts_with("written\t" + folder + "/tessaroll-")) << first.out;
    EXPECT_EQ(settings.texts.at("SyncFolder"), folder);
    ASSERT_EQ(keyring.keys.size(), 1u);
    // The keyring holds the stretched key, not the passphrase.
    EXPECT_EQ(keyring.keys.begin()->second.size(), 64u);
    EXPECT_EQ(snapshot().find("Photoshop"), std::string::npos);

    // The folder from the preference, the key from the keyring: nothing is asked.
    exec("UPDATE licenses SET notes = 'changed' WHERE id = 1");
    const CliResult second = run({"sync", "--json"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("\"written\": true"), std::string::npos) << second.out;
    EXPECT_NE(run({"sync"}).out.find("unchanged\t"), std::string::npos);
}

TEST_F(CliSync, AWrongPassphraseWritesNothingAndTheRegisterStaysOutOfTheFolder) {
    const Passphrase words("correct horse");
    ASSERT_EQ(run({"sync", "--folder", folder, "--passphrase-fd", words.fd()}).status, 0);
    const std::string before = snapshot();
    exec("UPDATE licenses SET notes = 'changed' WHERE id = 1");
    const Passphrase wrong("correct horse battery");
    const CliResult refused = run({"sync", "--passphrase-fd", wrong.fd()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("passphrase is wrong"), std::string::npos) << refused.err;
    EXPECT_EQ(snapshot(), before);

    const Passphrase again("correct horse");
    const CliResult inside = run({"sync", "--folder", dir.path().string(), "--passphrase-fd", again.fd()});
    EXPECT_EQ(inside.status, 1);
    EXPECT_NE(inside.err.find("lies in the sync folder itself"), std::string::npos) << inside.err;
    EXPECT_EQ(run({"sync", "--passphrase-fd", "x"}).status, 2);
}

} // namespace
} // namespace tessaroll::testing
