#include "store/change_stamps.h"

#include "store/records.h"
#include "store/schema.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace tessaroll {
namespace {

using testing::Rows;
using testing::run_sql;
using testing::select_rows;
using testing::select_value;
using testing::StoreFixture;

std::string stamp_of(const std::string& path, const std::string& uuid, const std::string& field) {
    return select_value(path,
                        "SELECT stamp FROM tsr_stamps WHERE uuid='" + uuid + "' AND field='" + field + "'");
}

std::string uuid_of(const std::string& path, int id) {
    return select_value(path, "SELECT uuid FROM tsr_identity WHERE license_id=" + std::to_string(id));
}

// Every writer keeps the stamps, a bare sqlite3 connection included: these statements run on one
// that knows nothing of ours.
TEST(ChangeStamps, PlainSqlWritesAreStampedFieldByField) {
    const StoreFixture db;
    run_sql(db.path, "INSERT INTO licenses (app_name, cost) VALUES ('Alpha', 5)");
    const std::string uuid = uuid_of(db.path, 1);
    EXPECT_TRUE(std::regex_match(
        uuid, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << uuid;
    EXPECT_EQ(select_value(db.path, "SELECT count(*) FROM tsr_stamps WHERE uuid='" + uuid + "'"), "19");
    const std::string device = select_value(db.path, "SELECT device FROM tsr_device");
    EXPECT_EQ(select_value(db.path, "SELECT count(DISTINCT device) || device FROM tsr_stamps"), "1" + device);

    const std::string first = stamp_of(db.path, uuid, "cost");
    // Same value written again: no change, no stamp; a changed column alone takes a later stamp,
    // in the same millisecond too.
    run_sql(db.path,
            "UPDATE licenses SET cost='5.00', notes='n' WHERE id=1; UPDATE licenses SET cost=6 WHERE id=1");
    EXPECT_GT(std::stoll(stamp_of(db.path, uuid, "notes")), std::stoll(first));
    EXPECT_GT(std::stoll(stamp_of(db.path, uuid, "cost")), std::stoll(stamp_of(db.path, uuid, "notes")));
    EXPECT_EQ(stamp_of(db.path, uuid, "app_name"), first);
    EXPECT_EQ(stamp_of(db.path, uuid, attachment_field.data()), first);

    run_sql(db.path, "UPDATE licenses SET attachment_checksum='c', attachment_blob='QQ==' WHERE id=1");
    EXPECT_GT(std::stoll(stamp_of(db.path, uuid, "attachment")), std::stoll(stamp_of(db.path, uuid, "cost")));

    run_sql(db.path, "DELETE FROM licenses WHERE id=1");
    EXPECT_EQ(select_value(db.path, "SELECT count(*) FROM tsr_identity"), "0");
    EXPECT_GT(std::stoll(select_value(db.path, "SELECT stamp FROM tsr_tombstones WHERE uuid='" + uuid + "'")),
              std::stoll(stamp_of(db.path, uuid, "attachment")));
    EXPECT_EQ(select_rows(db.path, "SELECT app_name, cost, attachment_checksum FROM tsr_graveyard"),
              (Rows{{"Alpha", "6.0", "c"}}));
}

// A clock that ran ahead (a stamp taken in from a machine whose clock is fast) is never gone back on.
TEST(ChangeStamps, ClockNeverRunsBackwards) {
    const StoreFixture db;
    run_sql(db.path, "UPDATE tsr_clock SET now = 9000000000000");
    run_sql(db.path, "INSERT INTO licenses (app_name) VALUES ('Alpha')");
    EXPECT_EQ(stamp_of(db.path, uuid_of(db.path, 1), "vendor"), "9000000000001");
}

TEST(ChangeStamps, RegisterFromBeforeGetsIdentitiesOnItsFirstStart) {
    const testing::TempDir dir;
    const std::string path = dir.file("tsr_licenses.db");
    bootstrap_database(path);
    // As an older version left it: the rows without any of ours.
    run_sql(path, "DROP TRIGGER tsr_licenses_insert; DROP TRIGGER tsr_licenses_update; DROP TRIGGER "
                  "tsr_licenses_attach; DROP TRIGGER tsr_licenses_delete; DROP TABLE tsr_identity; DROP "
                  "TABLE tsr_stamps; DROP TABLE tsr_clock; DROP TABLE tsr_device;"
                  "INSERT INTO licenses (app_name) VALUES ('A'), ('B')");
    ASSERT_TRUE(bootstrap_database(path));
    EXPECT_EQ(select_value(path, "SELECT count(DISTINCT uuid) FROM tsr_identity"), "2");
    EXPECT_EQ(select_value(path, "SELECT count(*) FROM tsr_stamps"), "38");
    // Rows a writer without the triggers added or removed are caught up at the next start.
    run_sql(path, "DROP TRIGGER tsr_licenses_insert; DROP TRIGGER tsr_licenses_delete; DELETE FROM licenses "
                  "WHERE app_name='A'; INSERT INTO licenses (app_name) VALUES ('C')");
    const std::string gone = select_value(path, "SELECT uuid FROM tsr_identity WHERE license_id=1");
    ASSERT_TRUE(bootstrap_database(path));
    EXPECT_EQ(select_rows(path, "SELECT l.app_name FROM licenses l JOIN tsr_identity i ON i.license_id=l.id "
                                "ORDER BY 1"),
              (Rows{{"B"}, {"C"}}));
    EXPECT_EQ(select_value(path, "SELECT count(*) FROM tsr_tombstones WHERE uuid='" + gone + "'"), "1");
}

TEST(ChangeStamps, DuplicateTakesANewIdentity) {
    const StoreFixture db;
    run_sql(db.path, "INSERT INTO licenses (app_name) VALUES ('Alpha')");
    const Outcome<std::int64_t> copy = duplicate_license(db.path, 1);
    ASSERT_TRUE(copy);
    EXPECT_NE(uuid_of(db.path, static_cast<int>(copy.value())), uuid_of(db.path, 1));
    EXPECT_NE(uuid_of(db.path, static_cast<int>(copy.value())), "<no row>");
}

// A file copied elsewhere is another register from then on; where it stays, it keeps its id.
TEST(ChangeStamps, CopiedFileTakesANewDeviceId) {
    const StoreFixture db;
    run_sql(db.path, "INSERT INTO licenses (app_name) VALUES ('Alpha')");
    const std::string device = select_value(db.path, "SELECT device FROM tsr_device");
    ASSERT_TRUE(bootstrap_database(db.path));
    EXPECT_EQ(select_value(db.path, "SELECT device FROM tsr_device"), device);

    run_sql(db.path, "PRAGMA wal_checkpoint(TRUNCATE)");
    const std::string copy = db.dir.file("elsewhere.db");
    std::filesystem::copy_file(db.path, copy);
    ASSERT_TRUE(bootstrap_database(copy));
    const std::string copy_device = select_value(copy, "SELECT device FROM tsr_device");
    EXPECT_NE(copy_device, device);
    EXPECT_EQ(select_value(copy, "SELECT path FROM tsr_device"), std::filesystem::canonical(copy).string());
    // What the original stamped before the copy counts as seen by the copy.
    EXPECT_EQ(
        select_value(copy, "SELECT s.stamp >= max(t.stamp) FROM tsr_seen s, tsr_stamps t WHERE s.device='" +
                               device + "' AND t.device=s.device"),
        "1");
}

} // namespace
} // namespace tessaroll
