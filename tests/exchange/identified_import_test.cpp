/*
 * Tests that exports carry each licence's UUID, per-column change stamps and renewal history
 * between two registers, "here" and "there", and that importing them merges field by field.
 * Helpers temporarily point the fixture's db at another path to run SQL there, export_from writes
 * either format, and import_into imports it with the format left to the importer. carried()
 * gathers everything the exports are meant to transfer into one Rows list keyed by UUID, so two
 * registers compare equal when their carried rows do. The tests cover round trips,
 * later-change-wins merges, tombstones, repeated imports and the refusal of malformed identities
 * and stamps.
 */
#include "exchange/csv_export.h"
#include "exchange/csv_import.h"
#include "exchange/json_export.h"
#include "exchange/json_import.h"
#include "exchange/license_import.h"
#include "exchange_fixture.h"
#include "store/records.h"

#include <regex>

namespace tessaroll::testing {
namespace {

// Two registers, "here" (db) and "there", and the exports between them.
class IdentifiedImportTest : public ExchangeTest {
  protected:
    // The fixture's own register, kept so that helpers which retarget db can point it back.
    std::string here = db;
    std::string there = dir.file("there.db");

    void SetUp() override {
        ExchangeTest::SetUp();
        bootstrap_database(there);
        bootstrap_database(there);
    }

    // exec and rows work on db, so db is swapped for the call; it is then set to here, not to
    // whatever it held before, so these helpers assume db pointed at here.
    void exec_on(const std::string& path, const std::string& sql) {
        db = path;
        exec(sql);
        db = here;
    }

    Rows rows_on(const std::string& path, const std::string& sql) {
        db = path;
        Rows found = rows(sql);
        db = here;
        return found;
    }

    // FROM's licences in a file NAME: its path.
    std::string export_from(const std::string& from, bool json, const std::string& name) {
        const std::string path = dir.file(name);
        // Checked with EXPECT, not ASSERT, so the test goes on with the path even if the export
        // failed.
        EXPECT_TRUE(json ? export_json(from, path) : export_csv(from, path));
        return path;
    }

    Outcome<LicenseImportTally> import_into(const std::string& into, const std::string& file) {
        // ExportFormat::either lets the importer choose the CSV or JSON reader for the file.
        return import_exported_licenses(into, file, ExportFormat::either);
    }

    // What the exports carry of a register, by identity: the licences, the stamps of their
    // exported columns, their renewals.
    Rows carried(const std::string& path) {
        // An export writes NULL and the empty text alike.
        Rows all =
            rows_on(path, "SELECT i.uuid, ifnull(l.vendor, ''), l.app_name, ifnull(l.version, ''), "
                          "ifnull(l.license_key, ''), ifnull(l.cost, ''), ifnull(l.currency_code, ''), "
                          "ifnull(l.expiry_date, '') FROM licenses l JOIN tsr_identity i ON "
                          "i.license_id = l.id ORDER BY i.uuid");
        // Stamps for "attachment" and "calendar_enabled" are left out of the comparison, and
        // renewals are joined through the identity, so rows compare by UUID and not by the local
        // id, which differs between registers.
        for (Rows more :
             {rows_on(path, "SELECT s.uuid, s.field, s.stamp, s.device FROM tsr_stamps s JOIN "
                            "tsr_identity i ON i.uuid = s.uuid WHERE s.field NOT IN ('attachment', "
                            "'calendar_enabled') ORDER BY s.uuid, s.field"),
              rows_on(path, "SELECT i.uuid, r.renewed_on, r.term, r.previous_expiry, r.new_expiry, "
                            "r.price, r.currency_code, r.previous_price, r.previous_currency_code "
                            "FROM tsr_renewals r JOIN tsr_identity i ON i.license_id = r.license_id "
                            "ORDER BY i.uuid, r.renewed_on")})
            all.insert(all.end(), more.begin(), more.end());
        return all;
    }

    void add_renewed_licences() {
        // Licences 1 and 2; only licence 1 is renewed, so a register filled this way holds two
        // renewals in all.
        exec("INSERT INTO licenses (id, vendor, app_name, version, expiry_date, license_interval, cost, "
             "currency_code, license_key) VALUES (1, 'Acme', 'Editor', '2', '2025-02-28', 'Monthly', 10, "
             "'EUR', "
             "'KEY-1'), (2, 'Other', 'Viewer', '1', '2038-01-01', 'None', 0, 'USD', 'KEY-2')");
        // Texts with the encoding's own separators come back as they were.
        exec("INSERT INTO tsr_renewals (license_id, renewed_on, term, previous_expiry, new_expiry, price, "
             "currency_code, previous_price, previous_currency_code) VALUES (1, '2025-01-20', 'Monthly', "
             "'2025-01-31', '2025-02-28', 10, 'EUR', NULL, ''), (1, '2024-12-20', 'Date|;%25', '2024-12-31', "
             "'2025-01-31', 9.5, 'E;U|R', 8.25, 'U%SD')");
    }
};

TEST_F(IdentifiedImportTest, EitherExportCarriesIdentitiesStampsAndRenewalsToAnotherRegister) {
    add_renewed_licences();
    for (const bool json : {false, true}) {
        // A fresh register for each format, so the CSV and JSON passes never see each other's
        // imports.
        const std::string copy = dir.file(json ? "json.db" : "csv.db");
        bootstrap_database(copy);
        bootstrap_database(copy);
        const std::string file = export_from(here, json, json ? "here.json" : "here.csv");
        const Outcome<LicenseImportTally> imported = import_into(copy, file);
        ASSERT_TRUE(imported) << imported.reason().text;
        EXPECT_EQ(imported.value().added, 2);
        EXPECT_EQ(carried(copy), carried(here)) << (json ? "JSON" : "CSV");
        // Two licence rows, 17 stamp rows for each of the two licences, and the two renewals of
        // licence 1: 2 + 34 + 2 = 38.
        EXPECT_EQ(carried(copy).size(), 2u + 2 * 17 + 2);
        // Exported again from there, the file says the same (the CSV in another row order).
        const std::string again = export_from(copy, json, json ? "again.json" : "again.csv");
        if (json) {
            // Only the JSON is compared byte for byte, with each "id" number blanked, because the
            // copy gives the licences row ids of its own.
            EXPECT_EQ(std::regex_replace(read_file(again), std::regex("\"id\": [0-9]+"), "id"),
                      std::regex_replace(read_file(file), std::regex("\"id\": [0-9]+"), "id"));
        }
        const ExportRead first =
            json ? read_exported_json(read_file(file)) : read_exported_csv(read_file(file));
        ASSERT_EQ(first.error, std::nullopt);
        ASSERT_EQ(first.identities.size(), 2u);
        // Column 2 is the app name; the order of licences in the file is not assumed, so the
        // renewals are looked up for whichever entry is Editor.
        EXPECT_EQ(first.renewals[first.licenses[0][2] == "Editor" ? 0 : 1].size(), 2u);
        // The scratch register is gone.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename().string().find(".tessaroll-import"), std::string::npos);
    }
}

// A value changed here after the file was written survives it; a value changed there wins; a
// licence added apart under the same name becomes one.
TEST_F(IdentifiedImportTest, TheLaterChangeWinsFieldByField) {
    add_renewed_licences();
    // there starts as a copy of here, so both registers now share the two licences' UUIDs.
    ASSERT_TRUE(import_into(there, export_from(here, true, "first.json")));
    // A change made on there after it received the licence; the merge must carry it back.
    exec_on(there, "UPDATE licenses SET cost = 12.5 WHERE app_name = 'Editor'");
    exec("INSERT INTO licenses (vendor, app_name, version) VALUES ('V', 'Apart', '1')");
    exec_on(there,
            "INSERT INTO licenses (vendor, app_name, version, notes) VALUES ('V', 'Apart', '1', 'there')");
    // here sets the licensee on its own copy and there sets the notes on its own, so the joined
    // licence must end with both values.
    exec("UPDATE licenses SET licensee = 'here' WHERE app_name = 'Apart'");
    // Written before the key change below, so its stamp for license_key is older than the
    // register's.
    const std::string older = export_from(here, false, "older.csv");
    exec("UPDATE licenses SET license_key = 'NEWER' WHERE app_name = 'Editor'");

    // Our own older export changes nothing.
    const Outcome<LicenseImportTally> own = import_into(here, older);
    ASSERT_TRUE(own);
    // Nothing in the older file is newer than what the register holds, so no licence is updated.
    EXPECT_EQ(own.value().updated, 0);
    EXPECT_EQ(single("SELECT license_key FROM licenses WHERE app_name = 'Editor'"), "NEWER");

    const Outcome<LicenseImportTally> merged = import_into(here, export_from(there, false, "there.csv"));
    ASSERT_TRUE(merged) << merged.reason().text;
    // Apart joins here's existing row, and Editor and Viewer exist already, so no row is added.
    EXPECT_EQ(merged.value().added, 0);
    // Apart's key and cost read as empty text after the merge, while columns nothing set stay NULL
    // and show as <null>.
    EXPECT_EQ(rows("SELECT app_name, license_key, cost, licensee, notes FROM licenses ORDER BY app_name"),
              (Rows{{"Apart", "", "", "here", "there"},
                    {"Editor", "NEWER", "12.5", "<null>", "<null>"},
                    {"Viewer", "KEY-2", "0.0", "<null>", "<null>"}}));
    // Still two: the renewals that came back from there are not stored a second time.
    EXPECT_EQ(single("SELECT count(*) FROM tsr_renewals"), "2");
    // Here's price was overwritten there after there had it: no conflict.
    EXPECT_EQ(
        single("SELECT count(*) FROM tsr_conflicts c JOIN tsr_identity i ON i.uuid = c.uuid JOIN licenses "
               "l ON l.id = i.license_id WHERE l.app_name = 'Editor'"),
        "0");
    // The clock has passed every stamp it took in: a change here is later still.
    EXPECT_EQ(single("SELECT (SELECT now FROM tsr_clock) >= (SELECT max(stamp) FROM tsr_stamps)"), "1");
}

// Deleting every licence forgets their values and keeps their tombstones; a file that does not
// know them leaves them so.
TEST_F(IdentifiedImportTest, ALicenceKnownOnlyByItsTombstoneStaysDeleted) {
    exec("INSERT INTO licenses (app_name) VALUES ('Gone')");
    // The row for Gone is removed while its tombstone is kept, as the count below checks.
    ASSERT_TRUE(delete_all_licenses(here));
    exec_on(there, "INSERT INTO licenses (app_name) VALUES ('New')");
    // there never knew Gone, so its export has nothing that could bring it back; only New is
    // added.
    const Outcome<LicenseImportTally> imported = import_into(here, export_from(there, false, "there.csv"));
    ASSERT_TRUE(imported) << imported.reason().text;
    EXPECT_EQ(imported.value().added, 1);
    EXPECT_EQ(rows("SELECT app_name FROM licenses"), (Rows{{"New"}}));
    EXPECT_EQ(single("SELECT count(*) FROM tsr_tombstones"), "1");
}

TEST_F(IdentifiedImportTest, ImportingTwiceIsImportingOnce) {
    add_renewed_licences();
    // A licence known only to there gives the exchange something to carry in each direction.
    exec_on(there, "INSERT INTO licenses (app_name, license_key) VALUES ('Only there', 'T')");
    for (const bool json : {false, true}) {
        // Each pass exchanges both ways, here into there and then there's export back into here;
        // the JSON pass repeats this with the registers already in step.
        ASSERT_TRUE(import_into(there, export_from(here, json, "a")));
        const std::string file = export_from(there, json, "b");
        ASSERT_TRUE(import_into(here, file));
        const Rows once = carried(here);
        // A JSON export taken after the first import, to compare with one taken after the second.
        const std::string exported_once = read_file(export_from(here, true, "once.json"));
        const Outcome<LicenseImportTally> twice = import_into(here, file);
        ASSERT_TRUE(twice);
        // The second import of the same file must neither add nor update a licence.
        EXPECT_EQ(twice.value().added + twice.value().updated, 0);
        EXPECT_EQ(carried(here), once);
        EXPECT_EQ(read_file(export_from(here, true, "twice.json")), exported_once);
        // Both registers hold the same licences now.
        EXPECT_EQ(carried(there), carried(here));
    }
}

// Values no export of ours holds are refused with their place, and the register stays as it was.
TEST_F(IdentifiedImportTest, HostileIdentitiesAndStampsAreRefused) {
    add_renewed_licences();
    const std::string csv = read_file(export_from(here, false, "good.csv"));
    const std::string json = read_file(export_from(here, true, "good.json"));
    const Rows before = carried(here);
    // Rows are ordered by UUID, so this is the first licence's UUID, used as the text to corrupt.
    const std::string uuid = before[0][0];
    const auto replaced = [](const std::string& text, const std::string& pattern, const std::string& with) {
        // Only the first match is replaced, so each case breaks one place in an otherwise valid
        // export.
        return std::regex_replace(text, std::regex(pattern), with, std::regex_constants::format_first_only);
    };
    // Each case pairs a broken file with the reason the refusal must give; it is looked for as ":
    // reason.\n" in the message. Twenty digits overflow a 64-bit integer, so that stamp has no
    // time at all.
    const struct {
        std::string text;
        std::string what;
    } cases[] = {
        {replaced(csv, uuid, "not-a-uuid"), "the UUID is not one"},
        {replaced(json, uuid, uuid.substr(0, 35) + "G"), "the UUID is not one"},
        {replaced(csv, "vendor=[0-9]+", "vendor=99999999999999999999"),
         "a change stamp with a time or device that is none"},
        {replaced(json, "\\[[0-9]+, ", "[-1, "), "a change stamp with a time or device that is none"},
        {replaced(json, "\\[[0-9]+, ", "[1.5, "), "a change stamp with a time or device that is none"},
        {replaced(csv, "vendor=[0-9]+", "vendor=999999999999999"),
         "a change stamp more than a day past this machine's clock"},
        {replaced(json, "\\[[0-9]+, ", "[4102444800000, "),
         "a change stamp more than a day past this machine's clock"},
        {replaced(csv, "vendor=([0-9]+):", "vendor=$1:a b"),
         "a change stamp with a time or device that is none"},
        {replaced(json, "\"vendor\": \\[", "\"nobody\": ["),
         "a change stamp names no column an export carries, or one twice"},
        {replaced(csv, "category=", "vendor="),
         "a change stamp names no column an export carries, or one twice"},
        {replaced(csv, "Monthly\\|", "Month%00ly|"), "a % in a renewal that is not %25, %7C or %3B"},
        {replaced(csv, "2025-01-20\\|", "2025-02-30|"), "a renewal with a date or price that is none"},
        {replaced(json, "\"uuid\": \"[^\"]+\",\n", ""), "change stamps without the \"uuid\" they belong to"},
        {std::regex_replace(json, std::regex(before[1][0]), uuid),
         "a licence with the UUID of a licence before it"},
        {replaced(json, "\"uuid\": \"[^\"]+\",\n    \"stamps\": \\{[^}]*\\},?\n", ""),
         "a licence with a UUID where the licences before it carry none"},
        {std::regex_replace(csv, std::regex(",[0-9A-F-]{36},[^,\n]*,\n$"), ",,,\n"),
         "a licence without the UUID the licences before it carry"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("hostile");
        write_file(path, c.text);
        const Outcome<LicenseImportTally> refused = import_into(here, path);
        // Refused, not failed: the file is rejected before anything is stored.
        EXPECT_EQ(refused.kind(), OutcomeKind::refused) << c.what;
        ASSERT_TRUE(refused.message()) << c.what;
        EXPECT_NE(refused.message()->text.find(": " + c.what + ".\n"), std::string::npos)
            << c.what << "\n"
            << refused.message()->text;
        // The message must not repeat licence data; KEY-1 is a key that every broken file still
        // holds.
        EXPECT_EQ(refused.message()->text.find("KEY-1"), std::string::npos);
    }
    // After all sixteen refusals the register's licences, stamps and renewals are as they were.
    EXPECT_EQ(carried(here), before);
    EXPECT_EQ(single("SELECT count(*) FROM tsr_renewals"), "2");
}

} // namespace
} // namespace tessaroll::testing
