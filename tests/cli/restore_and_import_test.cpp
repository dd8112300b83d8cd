// A register restored from a backup and rebuilt from its own exports, from the command line.

#include "cli_fixture.h"

#include <algorithm>
#include <filesystem>
#include <regex>

namespace tessaroll::testing {
namespace {

class RecordsInAndOut : public CliTest {
  protected:
    std::string kept = db + ".before-restore-20250131-140509";

    // The file an export command writes; the JSON's ids, which an import gives anew, left out.
    std::string exported(const std::string& command, const std::string& path) {
        EXPECT_EQ(run({command, path}).status, 0);
        return std::regex_replace(read_file(path), std::regex("\"id\": [0-9]+"), "\"id\"");
    }
};

TEST_F(RecordsInAndOut, EachExportRebuildsTheRegisterItCameFrom) {
    for (const std::string format : {"csv", "json"}) {
        SCOPED_TRACE(format);
        reset();
        exec("UPDATE licenses SET attachment_blob = NULL, attachment_filename = NULL, expiry_date = "
             "'2030-06-30' "
             "WHERE id = 2"); // a subscription Save would take
        const std::string path = dir.file("licences." + format);
        const std::string first = exported("export-" + format, path);
        // Deleted after the export, the licences stay deleted: the file carries their identities
        // and change stamps, and the deletion is later.
        exec("DELETE FROM licenses");
        EXPECT_EQ(lines_of(run({"import-" + format, path}).out).back(),
                  "0 added, 0 updated, 3 left deleted.");
        EXPECT_EQ(rows("SELECT COUNT(*) FROM licenses"), (Rows{{"0"}}));

        // Into a new register they come with their identities.
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(db + suffix);
        const CliResult imported = run({"import-" + format, path});
        EXPECT_EQ(imported.status, 0) << imported.err;
        EXPECT_EQ(
            imported.out,
            "Import Complete!\nThe licenses were successfully imported and updated!\n3 added, 0 updated.\n");
        // The CSV follows the table's order, which the merge does not keep.
        const auto sorted = [](const std::string& text) {
            std::vector<std::string> lines = lines_of(text);
            std::sort(lines.begin(), lines.end());
            return lines;
        };
        EXPECT_EQ(sorted(exported("export-" + format, path)), sorted(first));

        // Again: nothing is newer, nothing changes.
        EXPECT_EQ(lines_of(run({"import-" + format, path}).out).back(), "0 added, 0 updated.");
        EXPECT_EQ(rows("SELECT COUNT(*) FROM licenses"), (Rows{{"3"}}));
    }
}

TEST_F(RecordsInAndOut, AFileOfTheOtherFormatIsRefusedWithItsLineAndColumn) {
    const std::string csv = dir.file("licences.csv");
    exported("export-csv", csv);
    const Rows before = snapshot();
    const CliResult refused = run({"import-json", csv});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "Error!\nThe file is not a Tessaroll JSON export:\nline 1, column 1: a Tessaroll JSON "
              "export begins with [.\n");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(RecordsInAndOut, RestoreReplacesTheRegisterAndItsKeptCopyUndoesIt) {
    const std::string backup = dir.file("backup.db");
    ASSERT_EQ(run({"backup", backup}).status, 0);
    exec("DELETE FROM licenses WHERE id = 1");

    const CliResult restored = run({"restore", backup});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(restored.out, "Success!\nDatabase restored from:\n" + backup +
                                "\nThe database as it was is kept at:\n" + kept + "\n");
    EXPECT_EQ(restored.err, "");
    EXPECT_EQ(rows("SELECT id FROM licenses ORDER BY id"), (Rows{{"1"}, {"2"}, {"3"}}));

    EXPECT_EQ(run({"restore", kept}).status, 0);
    EXPECT_EQ(rows("SELECT id FROM licenses ORDER BY id"), (Rows{{"2"}, {"3"}}));
}

// What the commands that write would stop at (a register that is no database) is what a restore
// is for; and a file that is no register changes nothing.
TEST_F(RecordsInAndOut, RestoreMendsADamagedRegisterAndRefusesWhatIsNoRegister) {
    const std::string backup = dir.file("backup.db");
    ASSERT_EQ(run({"backup", backup}).status, 0);

    const std::string text = dir.file("notes.txt");
    write_file(text, std::string(4096, 'x'));
    const std::string before = read_file(db);
    const CliResult refused = run({"restore", text});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Error!\nCould not restore the database from:\n" + text +
                               "\nIt is not a license database (file is not a database).\n");
    EXPECT_EQ(read_file(db), before);

    for (const char* suffix : {"-wal", "-shm"})
        std::filesystem::remove(db + suffix);
    write_file(db, std::string(8192, '\x13'));
    const CliResult restored = run({"restore", backup});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(lines_of(restored.out)[0], "Success!");
    EXPECT_EQ(run({"list"}).out,
              "3\t\U0001F53A App License [NEW]\n1\tPhotoshop (24.1)\n2\tSketch \U0001F4CE\n");
    EXPECT_EQ(read_file(kept), std::string(8192, '\x13'));
}

} // namespace
} // namespace tessaroll::testing
