#pragma once

#include "store/connection.h"
#include "store/schema.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaroll::testing {

// A fresh licence database in its own folder; rows go in as plain SQL.
class ReportDatabase {
  public:
    ReportDatabase() : path(dir.file("tsr_licenses.db")) { bootstrap_database(path); }

    void run(const std::string& sql) {
        auto connection = Connection::open(path);
        ASSERT_TRUE(connection.has_value());
        ASSERT_TRUE(connection->execute(sql)) << connection->error_message() << "\n" << sql;
    }

    // The first column of the first row of a query, such as a date the database computes.
    std::string value(const std::string& sql) {
        auto connection = Connection::open(path);
        if (!connection)
            return {};
        Query query(*connection, sql);
        return query.next() ? query.text(0) : std::string();
    }

    TempDir dir;
    std::string path;
};

} // namespace tessaroll::testing
