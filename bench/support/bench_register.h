#pragma once

// Registers at the record limit for the benchmarks: 1024 licences with every column filled,
// made once per program in a temporary folder that goes with the program.

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace tessaroll::bench {

enum class RegisterKind {
    plain,       // no attachments
    attachments, // a 1 MiB attachment on every licence
    // The same in a file laid out as registers were until now: 4 KiB pages, no auto-vacuum.
    attachments_older_file,
};

const char* kind_name(RegisterKind kind);
RegisterKind kind_from(std::int64_t argument);

// The register's path; made on first use. Benchmarks that change it work on a copy_of it.
const std::string& bench_register(RegisterKind kind);
// A fresh copy of the register under NAME in the temporary folder.
std::string copy_of(RegisterKind kind, const std::string& name);

// A path in the temporary folder.
std::string scratch_file(const std::string& name);

// 1 MiB of fixed pseudo-random bytes.
const std::string& mebibyte();

// Runs SQL on its own connection; throws when it fails.
void run_sql(const std::string& path, const std::string& sql);

// Pages the engine read from the file for CONNECTION since it was opened.
std::int64_t pages_read(sqlite3* connection);

} // namespace tessaroll::bench
