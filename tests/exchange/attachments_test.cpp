#include "exchange/attachments.h"
#include "exchange/digest.h"
#include "exchange_fixture.h"

#include <filesystem>
#include <random>

namespace tessaroll::testing {
namespace {

TEST(AttachmentExtension, TextAfterTheLastFullStop) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"report.final.pdf", "pdf"}, {"README", ""},    {".profile", ""},       {"notes.old version", ""},
        {"archive.tar.gz", "gz"},    {"trailing.", ""}, {"..hidden", "hidden"}, {"a b.txt", "txt"},
    };
    for (const auto& [name, extension] : cases)
        EXPECT_EQ(attachment_extension(name), extension) << name;
}

TEST(Digest, Md5AndBase64MatchTheStandardVectors) {
    EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xff", 2), "AP8="},
    };
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(base64_encode(bytes), text);
        EXPECT_EQ(base64_decode(text), bytes) << text; // padding is not decoded as zero bytes
    }
    EXPECT_EQ(base64_decode("@@@@"), std::nullopt);
    EXPECT_EQ(base64_decode("Zm9"), std::nullopt);
}

class AttachmentTest : public ExchangeTest {
  protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        exec("INSERT INTO licenses (id, app_name) VALUES (5, 'Tool')");
    }

    std::optional<std::string> attach(const std::string& name, const std::string& bytes) {
        const std::string path = dir.file(name);
        write_file(path, bytes);
        fake.dialogs.answers.push_back(path);
        return attach_file(db, 5, platform);
    }

    Rows attachment_columns() {
        return rows("SELECT attachment_blob, attachment_extension, attachment_checksum, attachment_filename "
                    "FROM licenses WHERE id=5");
    }

    std::string saved_bytes() {
        const std::string out = dir.file("saved.out");
        std::filesystem::remove(out);
        fake.dialogs.answers.push_back(out);
        save_attachment(db, 5, platform);
        return std::filesystem::exists(out) ? read_file(out) : "<not saved>";
    }

    static ShownMessage too_large() {
        return {"Error!", "The attachment is too large (a max of 1 MB is allowed).\n", IconKind::stop};
    }
};

TEST_F(AttachmentTest, AttachStoresBase64AndChecksumThenSavesTheSameBytes) {
    EXPECT_EQ(attach("abc.txt", "abc"), "abc.txt (0 KB)");
    EXPECT_EQ(attachment_columns(), (Rows{{"YWJj", "txt", "900150983cd24fb0d6963f7d28e17f72", "abc.txt"}}));
    ASSERT_EQ(fake.dialogs.calls.size(), 1u);
    EXPECT_EQ(fake.dialogs.calls[0].title, "Select File");
    ASSERT_EQ(fake.dialogs.calls[0].filters.size(), 1u);
    EXPECT_EQ(fake.dialogs.calls[0].filters[0].label, "All Files");
    EXPECT_EQ(fake.dialogs.calls[0].filters[0].pattern, "*.*");
    EXPECT_EQ(shown(), (std::vector<ShownMessage>{
                           {"Success", "The file was successfully attached.\n", IconKind::app}}));

    fake.messages.shown.clear();
    EXPECT_EQ(saved_bytes(), "abc");
    EXPECT_EQ(fake.dialogs.calls.back().title, "Save Attachment As");
    EXPECT_EQ(fake.dialogs.calls.back().proposed_name, "abc.txt");
    EXPECT_EQ(shown(), (std::vector<ShownMessage>{
                           {"Success!", "File was saved: " + dir.file("saved.out") + "\n", IconKind::app}}));
}

TEST_F(AttachmentTest, SizeLimits) {
    std::string all_bytes;
    for (int i = 0; i < 256; ++i)
        all_bytes.push_back(static_cast<char>(i));
    std::string largest(max_attachment_size, '\0');
    std::mt19937 random(42);
    for (char& c : largest)
        c = static_cast<char>(random());

    EXPECT_EQ(attach("one", "\x01"), "one (0 KB)");
    EXPECT_EQ(saved_bytes(), "\x01");
    EXPECT_EQ(attach("two.bin", std::string("\0\xff", 2)), "two.bin (0 KB)");
    EXPECT_EQ(saved_bytes(), std::string("\0\xff", 2));
    EXPECT_EQ(attach("all.bin", all_bytes), "all.bin (0 KB)");
    EXPECT_EQ(saved_bytes(), all_bytes);
    EXPECT_EQ(attach("receipt.pdf", std::string(500, 'r')), "receipt.pdf (0 KB)");
    EXPECT_EQ(attach("big.bin", largest), "big.bin (1024 KB)");
    EXPECT_EQ(single("SELECT length(attachment_blob) FROM licenses WHERE id=5"), "1398104");
    EXPECT_EQ(saved_bytes(), largest);

    fake.messages.shown.clear();
    EXPECT_EQ(attach("empty", ""), std::nullopt);
    EXPECT_EQ(attach("huge.bin", largest + "x"), std::nullopt);
    fake.dialogs.answers = {dir.file("missing"), dir.path().string()};
    EXPECT_EQ(attach_file(db, 5, platform), std::nullopt);
    EXPECT_EQ(attach_file(db, 5, platform), std::nullopt);
    EXPECT_EQ(shown(), (std::vector<ShownMessage>{too_large(), too_large(), too_large(), too_large()}));
    // The refused files left the last attachment in place.
    EXPECT_EQ(single("SELECT attachment_filename FROM licenses WHERE id=5"), "big.bin");
}

TEST_F(AttachmentTest, FailedStatementReportsTheEnginesTextAndKeepsTheOldAttachment) {
    ASSERT_TRUE(attach("abc.txt", "abc"));
    exec("CREATE TRIGGER refuse BEFORE UPDATE ON licenses BEGIN SELECT RAISE(ABORT, 'row is locked'); END");
    fake.messages.shown.clear();
    EXPECT_EQ(attach("other.txt", "other"), std::nullopt);
    EXPECT_EQ(shown(), (std::vector<ShownMessage>{
                           {"Error!", "The attachment failed: row is locked\n", IconKind::stop}}));
    EXPECT_EQ(single("SELECT attachment_filename FROM licenses WHERE id=5"), "abc.txt");

    fake.messages.shown.clear();
    EXPECT_EQ(detach_file(db, 5, platform), std::nullopt); // a failed removal says nothing
    EXPECT_TRUE(shown().empty());
}

TEST_F(AttachmentTest, DetachWritesNulls) {
    ASSERT_TRUE(attach("abc.txt", "abc"));
    fake.messages.shown.clear();
    EXPECT_EQ(detach_file(db, 5, platform), "No file attached");
    EXPECT_EQ(attachment_columns(), (Rows{{"<null>", "<null>", "<null>", "<null>"}}));
    EXPECT_EQ(shown(),
              (std::vector<ShownMessage>{{"Success!", "The file attachment was removed.\n", IconKind::app}}));
}

TEST_F(AttachmentTest, NoRecordOrCancelDoesNothing) {
    EXPECT_EQ(attach_file(db, -1, platform), std::nullopt);
    EXPECT_EQ(detach_file(db, -1, platform), std::nullopt);
    save_attachment(db, -1, platform);
    EXPECT_TRUE(fake.dialogs.calls.empty());
    fake.dialogs.answers = {""};
    EXPECT_EQ(attach_file(db, 5, platform), std::nullopt);
    EXPECT_TRUE(shown().empty());
}

TEST_F(AttachmentTest, SaveProposalsAndStoredDataProblems) {
    exec("UPDATE licenses SET attachment_blob='YWJj', attachment_extension='pdf', attachment_filename='' "
         "WHERE id=5");
    fake.dialogs.answers = {""};
    save_attachment(db, 5, platform);
    EXPECT_EQ(fake.dialogs.calls.at(0).proposed_name, "Attachment.pdf");
    EXPECT_TRUE(shown().empty());

    // Nothing stored: no dialog, no message.
    exec("UPDATE licenses SET attachment_blob=NULL WHERE id=5");
    save_attachment(db, 5, platform);
    save_attachment(db, 99, platform);
    EXPECT_EQ(fake.dialogs.calls.size(), 1u);

    exec("UPDATE licenses SET attachment_blob='@@@@' WHERE id=5");
    save_attachment(db, 5, platform);
    EXPECT_EQ(fake.dialogs.calls.size(), 1u);
    EXPECT_EQ(shown(),
              (std::vector<ShownMessage>{{"Error!", "Failed to decode Base64 data.\n", IconKind::stop}}));

    // A file that cannot be created ends silently.
    exec("UPDATE licenses SET attachment_blob='YWJj' WHERE id=5");
    fake.messages.shown.clear();
    fake.dialogs.answers = {dir.file("no-such-folder/x")};
    save_attachment(db, 5, platform);
    EXPECT_TRUE(shown().empty());
    if (std::filesystem::exists("/dev/full")) {
        fake.dialogs.answers = {"/dev/full"};
        save_attachment(db, 5, platform); // only a regular file is replaced
        EXPECT_EQ(shown(),
                  (std::vector<ShownMessage>{{"Error!", "Could not write file: /dev/full", IconKind::stop}}));
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    }
}

} // namespace
} // namespace tessaroll::testing
