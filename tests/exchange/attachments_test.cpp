/*
 * Checks the attachment path from end to end. First, attachment_extension and the MD5 and Base64
 * helpers run on fixed inputs. Then AttachmentTest works on licence 5 of a fresh register:
 * attach_file stores the bytes as Base64 text with a checksum, an extension and a name,
 * stored_attachment decodes them back with a proposed save name, write_attachment writes them to a
 * file, and detach_file clears the columns. The failure cases check which OutcomeKind each path
 * returns and which message the window would get. They also check that a refused or failed attach
 * leaves the earlier attachment in place.
 */
#include "exchange/attachments.h"
#include "exchange/digest.h"
#include "exchange_fixture.h"
#include "fault_injection.h"
#include "store/records.h"

#include <filesystem>
#include <random>

namespace tessaroll::testing {
namespace {

// The extension is empty in four cases: when the name has no full stop, when it ends in one, when
// its only full stop is its first character, or when the text after the last full stop holds a
// space. A space before the last full stop, as in 'a b.txt', does not matter, and '..hidden' keeps
// 'hidden' because its last full stop is not the first character.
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
    // Each pair is checked in both directions, so encoding must pad to a multiple of four
    // characters and decoding must drop that padding again: one byte 'f' gives two characters plus
    // '=='.
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(base64_encode(bytes), text);
        EXPECT_EQ(base64_decode(text), bytes) << text; // padding is not decoded as zero bytes
    }
    // '@' is not in the Base64 alphabet, and 'Zm9' is three characters rather than a whole group
    // of four, so both give nullopt instead of partial bytes.
    EXPECT_EQ(base64_decode("@@@@"), std::nullopt);
    EXPECT_EQ(base64_decode("Zm9"), std::nullopt);
}

// SetUp inserts licence id 5 after the base fixture has bootstrapped the register, so every helper
// below reads or writes that one row.
class AttachmentTest : public ExchangeTest {
  protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        exec("INSERT INTO licenses (id, app_name) VALUES (5, 'Tool')");
    }

    // The file is written under NAME in the temporary folder, so the name stored for the
    // attachment is NAME itself.
    Outcome<std::string> attach(const std::string& name, const std::string& bytes) {
        const std::string path = dir.file(name);
        write_file(path, bytes);
        return attach_file(db, 5, path);
    }

    Rows attachment_columns() {
        return rows("SELECT attachment_blob, attachment_extension, attachment_checksum, attachment_filename "
                    "FROM licenses WHERE id=5");
    }

    // Removes any earlier output first, so a write that does nothing cannot pass by leaving old
    // bytes behind. The two bracketed strings show whether decoding or writing was the step that
    // failed.
    std::string saved_bytes() {
        const std::string out = dir.file("saved.out");
        std::filesystem::remove(out);
        const auto stored = stored_attachment(db, 5);
        if (!stored)
            return "<nothing stored>";
        write_attachment(db, stored.value().bytes, out);
        return std::filesystem::exists(out) ? read_file(out) : "<not saved>";
    }

    // Builds the plain failure message that every refused or failed attach below is compared with.
    static Message error(const std::string& text) {
        return {.title = "Error!", .text = text, .kind = MessageKind::failure};
    }
    static Message too_large() { return error("The attachment is too large (a max of 1 MB is allowed).\n"); }
};

// Both 3 bytes here and 500 bytes below are shown as '0 KB', and the largest file as '1024 KB',
// which fits whole kilobytes rounded down. The checksum column holds the MD5 hex of the raw bytes,
// the same value as the 'abc' vector in the Digest test.
TEST_F(AttachmentTest, AttachStoresBase64AndChecksumThenSavesTheSameBytes) {
    const auto attached = attach("abc.txt", "abc");
    EXPECT_EQ(attached.value(), "abc.txt (0 KB)");
    EXPECT_EQ(attached.message(),
              (Message{.title = "Success", .text = "The file was successfully attached.\n"}));
    EXPECT_EQ(attachment_columns(), (Rows{{"YWJj", "txt", "900150983cd24fb0d6963f7d28e17f72", "abc.txt"}}));

    const auto stored = stored_attachment(db, 5);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored.value().proposed_name, "abc.txt");
    const std::string out = dir.file("saved.out");
    const Outcome<> saved = write_attachment(db, stored.value().bytes, out);
    EXPECT_EQ(saved.message(), (Message{.title = "Success!", .text = "File was saved: " + out + "\n"}));
    EXPECT_EQ(read_file(out), "abc");
}

// The largest buffer is exactly max_attachment_size pseudo-random bytes from a fixed seed, so the
// biggest accepted file is the same on each run.
TEST_F(AttachmentTest, SizeLimits) {
    std::string all_bytes;
    for (int i = 0; i < 256; ++i)
        all_bytes.push_back(static_cast<char>(i));
    std::string largest(max_attachment_size, '\0');
    std::mt19937 random(42);
    for (char& c : largest)
        c = static_cast<char>(random());

    EXPECT_EQ(attach("one", "\x01").value(), "one (0 KB)");
    EXPECT_EQ(saved_bytes(), "\x01");
    EXPECT_EQ(attach("two.bin", std::string("\0\xff", 2)).value(), "two.bin (0 KB)");
    EXPECT_EQ(saved_bytes(), std::string("\0\xff", 2));
    EXPECT_EQ(attach("all.bin", all_bytes).value(), "all.bin (0 KB)");
    EXPECT_EQ(saved_bytes(), all_bytes);
    EXPECT_EQ(attach("receipt.pdf", std::string(500, 'r')).value(), "receipt.pdf (0 KB)");
    EXPECT_EQ(attach("big.bin", largest).value(), "big.bin (1024 KB)");
    // The column holds Base64 text rather than raw bytes. 1048576 bytes make 349526 groups of
    // three (rounded up), and each group becomes four characters, which gives 1398104.
    EXPECT_EQ(single("SELECT length(attachment_blob) FROM licenses WHERE id=5"), "1398104");
    EXPECT_EQ(saved_bytes(), largest);

    // An empty file, one byte over the limit, a path that does not exist and a directory are all
    // refused with the same too-large message.
    for (const auto& refused :
         {attach("empty", ""), attach("huge.bin", largest + "x"), attach_file(db, 5, dir.file("missing")),
          attach_file(db, 5, dir.path().string())}) {
        EXPECT_EQ(refused.kind(), OutcomeKind::refused);
        EXPECT_EQ(refused.message(), too_large());
    }
    // The refused files left the last attachment in place.
    EXPECT_EQ(single("SELECT attachment_filename FROM licenses WHERE id=5"), "big.bin");
}

// The trigger aborts every UPDATE on licenses, so the attach statement itself fails. The engine's
// abort text is placed after 'The attachment failed: '.
TEST_F(AttachmentTest, FailedStatementReportsTheEnginesTextAndKeepsTheOldAttachment) {
    ASSERT_TRUE(attach("abc.txt", "abc"));
    exec("CREATE TRIGGER refuse BEFORE UPDATE ON licenses BEGIN SELECT RAISE(ABORT, 'row is locked'); END");
    const auto failed = attach("other.txt", "other");
    EXPECT_EQ(failed.kind(), OutcomeKind::failed);
    EXPECT_EQ(failed.message(), error("The attachment failed: row is locked\n"));
    EXPECT_EQ(single("SELECT attachment_filename FROM licenses WHERE id=5"), "abc.txt");

    const auto not_removed = detach_file(db, 5); // a failed removal says nothing in the window
    EXPECT_EQ(not_removed.kind(), OutcomeKind::failed);
    EXPECT_EQ(not_removed.message(), std::nullopt);
    // Although nothing is shown, the engine's text still travels in reason().
    EXPECT_EQ(not_removed.reason().text, "row is locked");
}

TEST_F(AttachmentTest, AFileThatCannotBeReadIsToldAndAttachesNothing) {
    ASSERT_TRUE(attach("abc.txt", "abc"));
    const std::string manual = dir.file("manual.pdf");
    write_file(manual, std::string(3000, 'm'));
    // The fault is set at the read point with EIO, so the file exists and has an acceptable size
    // but reading it fails. The message ends with the system's text for EIO.
    const FileFault unreadable(FileFault::Point::read, EIO);
    const auto failed = attach_file(db, 5, manual);
    EXPECT_EQ(failed.kind(), OutcomeKind::failed);
    EXPECT_EQ(failed.message(), error("The attachment could not be read: Input/output error\n"));
    EXPECT_EQ(single("SELECT attachment_filename FROM licenses WHERE id=5"), "abc.txt");
}

// After a detach all four attachment columns are NULL, not empty text. rows() shows NULL as
// '<null>'.
TEST_F(AttachmentTest, DetachWritesNulls) {
    ASSERT_TRUE(attach("abc.txt", "abc"));
    const auto detached = detach_file(db, 5);
    EXPECT_EQ(detached.value(), "No file attached");
    EXPECT_EQ(attachment_columns(), (Rows{{"<null>", "<null>", "<null>", "<null>"}}));
    EXPECT_EQ(detached.message(),
              (Message{.title = "Success!", .text = "The file attachment was removed.\n"}));
}

// Id -1 matches no licence. All three calls return refused, and attach and detach show no message.
TEST_F(AttachmentTest, NoRecordDoesNothing) {
    for (const auto& refused : {attach_file(db, -1, dir.file("x")), detach_file(db, -1)}) {
        EXPECT_EQ(refused.kind(), OutcomeKind::refused);
        EXPECT_EQ(refused.message(), std::nullopt);
    }
    EXPECT_EQ(stored_attachment(db, -1).kind(), OutcomeKind::refused);
}

// When the stored filename is empty, the proposed save name is 'Attachment.' followed by the
// stored extension.
TEST_F(AttachmentTest, SaveProposalsAndStoredDataProblems) {
    exec("UPDATE licenses SET attachment_blob='YWJj', attachment_extension='pdf', attachment_filename='' "
         "WHERE id=5");
    EXPECT_EQ(stored_attachment(db, 5).value().proposed_name, "Attachment.pdf");

    // Nothing stored: no dialog, no message; a licence deleted meanwhile is said to be gone.
    exec("UPDATE licenses SET attachment_blob=NULL WHERE id=5");
    const auto nothing = stored_attachment(db, 5);
    EXPECT_EQ(nothing.kind(), OutcomeKind::refused);
    EXPECT_EQ(nothing.message(), std::nullopt);
    // A missing row (id 99) is reported differently from a present row with a NULL blob: it gives
    // Problem::not_found and the licence-gone message.
    const auto gone = stored_attachment(db, 99);
    EXPECT_EQ(gone.problem(), Problem::not_found);
    EXPECT_EQ(gone.message(), license_gone_message());

    // Stored text that is not valid Base64 gives failure_in_place rather than a plain failure.
    exec("UPDATE licenses SET attachment_blob='@@@@' WHERE id=5");
    EXPECT_EQ(stored_attachment(db, 5).message(), (Message{.title = "Error!",
                                                           .text = "Failed to decode Base64 data.\n",
                                                           .kind = MessageKind::failure_in_place}));

    // A file that cannot be created is told.
    const std::string uncreatable = dir.file("no-such-folder/x");
    EXPECT_EQ(write_attachment(db, "abc", uncreatable).message(),
              error("Could not create file: " + uncreatable));
    // A write to /dev/full fails for lack of space, which exercises the write error rather than
    // the create error. The device is checked afterwards to show the failed write did not replace
    // it.
    if (std::filesystem::exists("/dev/full")) {
        // only a regular file is replaced
        EXPECT_EQ(write_attachment(db, "abc", "/dev/full").message(),
                  error("Could not write file: /dev/full"));
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    }
}

} // namespace
} // namespace tessaroll::testing
