#pragma once

// Databases for the store's tests, read and written through the bare sqlite3 API so
// that the checks do not lean on the code they check.

#include "temp_dir.h"

#include <string>
#include <vector>

namespace tessaroll::testing {

// A database file that has been through two starts: table, ten indexes, WAL.
struct StoreFixture {
    StoreFixture();
    TempDir dir;
    std::string path;
};

// Runs SQL (several statements allowed); fails the test when it fails.
void run_sql(const std::string& path, const std::string& sql);

// Every row as text; NULL reads as "<null>" so that it differs from the empty text.
using Rows = std::vector<std::vector<std::string>>;
Rows select_rows(const std::string& path, const std::string& sql);
// The first column of the first row; "<no row>" when there is none.
std::string select_value(const std::string& path, const std::string& sql);

// One licence row with the given searched columns; the rest stay NULL.
void insert_license(const std::string& path, const std::string& app_name, const std::string& vendor = "",
                    const std::string& version = "");

} // namespace tessaroll::testing
