// Each operation at the record limit beside the same SQL and file work done bare
// through sqlite3, so the ratio shows what our layers cost; the exports also on the same
// register with a 1 MiB attachment on every licence.

#include "bench_register.h"
#include "exchange/attachments.h"
#include "exchange/csv_export.h"
#include "exchange/digest.h"
#include "exchange/json_export.h"
#include "exchange/scan_import.h"
#include "store/records.h"
#include "store/schema.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tessaroll {
namespace {

// An empty register after two starts (table, indexes, write-ahead log), in the benchmarks' folder.
class Scratch {
  public:
    // Clears the database and its write-ahead and shared-memory side files before bootstrapping,
    // so no log left by an earlier run can be replayed into the new file. The second
    // bootstrap_database runs on a file that already holds the schema.
    Scratch() : db_(bench::scratch_file("scratch.db")) {
        // The empty suffix removes the database itself. std::filesystem::remove returns false,
        // without throwing, when a file is absent, so a first run with no leftovers goes through.
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(db_ + suffix);
        bootstrap_database(db_);
        bootstrap_database(db_);
    }
    // Only names a path in the benchmarks' folder; nothing is created until a caller writes to it.
    std::string file(const std::string& name) const { return bench::scratch_file(name); }
    const std::string& db() const { return db_; }

  private:
    std::string db_;
};

// Each call opens and closes its own connection, so every use pays an open. SQLITE_OPEN_READWRITE
// without SQLITE_OPEN_CREATE requires the file to exist, which Scratch ensures.
void raw_exec(const std::string& db, const std::string& sql) {
    sqlite3* handle = nullptr;
    sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    // Waits up to 20000 ms for a lock held by another connection instead of returning SQLITE_BUSY
    // at once.
    sqlite3_busy_timeout(handle, 20000);
    sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(handle);
}

void write_bytes(const std::string& path, const std::string& bytes) {
    // Truncation keeps an earlier, longer file from leaving trailing bytes behind the new content.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Copies the whole stream buffer into a string; a file that cannot be opened yields an empty
// string.
std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Builds a nine-column header and max_licenses rows. The vendor field is quoted because it holds a
// comma; row 15, for example, gives App 15,1.1,Desktop App,Apple Silicon,"Acme, 2
// Inc.",Productivity,13.0,9.99,EUR, since 15 % 7 = 1 and 15 % 13 = 2.
std::string scanner_file() {
    std::string text =
        "displayname,version,apptype,architecture,vendor,appstorecategory,minos,cost,currency\n";
    for (int i = 0; i < max_licenses; ++i)
        text += "App " + std::to_string(i) + ",1." + std::to_string(i % 7) +
                ",Desktop App,Apple Silicon,\"Acme, " + std::to_string(i % 13) +
                " Inc.\",Productivity,13.0,9.99,EUR\n";
    return text;
}

// The CSV file is written once, before timing starts; only the import itself is measured.
void BM_ImportScan(benchmark::State& state) {
    Scratch scratch;
    const std::string csv = scratch.file("scan.csv");
    write_bytes(csv, scanner_file());
    for (auto _ : state) {
        state.PauseTiming();
        // With timing paused, every licence is deleted so each import starts on an empty register
        // and inserts every line rather than updating the previous run's rows.
        raw_exec(scratch.db(), "DELETE FROM licenses");
        state.ResumeTiming();
        benchmark::DoNotOptimize(import_scan_csv(scratch.db(), csv, "USD"));
    }
    // Runs once, after the loop, so it checks only the last iteration's import.
    if (count_licenses(scratch.db()) != max_licenses)
        state.SkipWithError("the import did not fill the register");
}
BENCHMARK(BM_ImportScan)->Unit(benchmark::kMillisecond)->Iterations(10);

// Holds the same values as row i of scanner_file, with an added "macOS" field, and turns each into
// its SQL text ahead of time so the bare benchmarks time only execution.
std::vector<std::string> scanner_statements() {
    std::vector<std::string> statements;
    for (int i = 0; i < max_licenses; ++i) {
        ScanValues values{"App " + std::to_string(i),
                          "1." + std::to_string(i % 7),
                          "Desktop App",
                          "Apple Silicon",
                          "Acme, " + std::to_string(i % 13) + " Inc.",
                          "Productivity",
                          "13.0",
                          "macOS",
                          "9.99",
                          "EUR"};
        statements.push_back(scan_upsert_sql(values));
    }
    return statements;
}

// Prepares, steps and finalizes on every call, so each line pays a fresh prepare; on an empty
// table COUNT(*) yields 0.
int bare_count(sqlite3* handle) {
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(handle, "SELECT COUNT(*) FROM licenses", -1, &count, nullptr);
    sqlite3_step(count);
    const int licences = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    return licences;
}

// Times RUN with the scanner file's statements on a register emptied before each iteration.
template <typename Run> void time_statements(benchmark::State& state, Run run) {
    Scratch scratch;
    // Built once, outside the timed loop, and shared by every iteration.
    const std::vector<std::string> statements = scanner_statements();
    for (auto _ : state) {
        state.PauseTiming();
        raw_exec(scratch.db(), "DELETE FROM licenses");
        state.ResumeTiming();
        run(scratch.db(), statements);
    }
    if (count_licenses(scratch.db()) != max_licenses)
        state.SkipWithError("the statements did not fill the register");
}

// The import's statements, a count and an upsert per line, in one transaction on one connection.
void BM_ImportScanBare(benchmark::State& state) {
    time_statements(state, [](const std::string& db, const std::vector<std::string>& statements) {
        sqlite3* handle = nullptr;
        sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
        // BEGIN IMMEDIATE takes the write lock up front, so every upsert lands in one transaction
        // and is committed by a single COMMIT.
        sqlite3_exec(handle, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
        for (const auto& sql : statements) {
            // DoNotOptimize keeps the count from being dropped as an unused result.
            benchmark::DoNotOptimize(bare_count(handle));
            sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr);
        }
        sqlite3_exec(handle, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(handle);
    });
}
BENCHMARK(BM_ImportScanBare)->Unit(benchmark::kMillisecond)->Iterations(10);

// The import as it was: each line's count and upsert on connections of their own.
void BM_ImportScanOpeningsPerLine(benchmark::State& state) {
    time_statements(state, [](const std::string& db, const std::vector<std::string>& statements) {
        // Each line opens a connection for the count, closes it, then raw_exec opens another for
        // the upsert: two opens per line, 2 × max_licenses per iteration.
        for (const auto& sql : statements) {
            sqlite3* handle = nullptr;
            sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
            benchmark::DoNotOptimize(bare_count(handle));
            sqlite3_close(handle);
            raw_exec(db, sql);
        }
    });
}
BENCHMARK(BM_ImportScanOpeningsPerLine)->Unit(benchmark::kMillisecond)->Iterations(3);

// Kind 0 without attachments, 1 with a 1 MiB attachment on every licence (see RegisterKind).
template <Outcome<> (*Export)(const std::string&, const std::string&)>
void BM_Export(benchmark::State& state) {
    // Arg(0) and Arg(1) select the register without and with attachments; bench_register returns a
    // shared path that the export only reads.
    const bench::RegisterKind kind = bench::kind_from(state.range(0));
    const std::string& db = bench::bench_register(kind);
    const std::string out = bench::scratch_file("export");
    for (auto _ : state) {
        if (!Export(db, out))
            state.SkipWithError("the export failed");
    }
    // Uses the size of the last export for every iteration; for example, 10 iterations of a 2 MB
    // file report 20 MB.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(out)));
    state.SetLabel(bench::kind_name(kind));
}
// The template argument selects the export function; Name replaces the name generated from the
// template.
BENCHMARK(BM_Export<export_csv>)->Name("BM_ExportCsv")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export<export_json>)->Name("BM_ExportJson")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The export's query with every column written as it comes, comma-separated.
void BM_ExportBare(benchmark::State& state, const char* query) {
    const bench::RegisterKind kind = bench::kind_from(state.range(0));
    const std::string& db = bench::bench_register(kind);
    const std::string out = bench::scratch_file("export");
    for (auto _ : state) {
        sqlite3* handle = nullptr;
        sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(handle, query, -1, &statement, nullptr);
        std::FILE* file = std::fopen(out.c_str(), "wb");
        // The column count is read again on every row.
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const int columns = sqlite3_column_count(statement);
            for (int column = 0; column < columns; ++column) {
                // A NULL column gives a null pointer and writes nothing, but still gets its
                // separator, so a row (1, NULL, 'x') becomes 1,,x followed by a newline. Values
                // are not quoted or escaped.
                const auto* text = sqlite3_column_text(statement, column);
                if (text != nullptr)
                    std::fwrite(text, 1, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)),
                                file);
                std::fputc(column + 1 < columns ? ',' : '\n', file);
            }
        }
        std::fclose(file);
        sqlite3_finalize(statement);
        sqlite3_close(handle);
    }
    state.SetLabel(bench::kind_name(kind));
}
// BENCHMARK_CAPTURE passes the query as the extra argument and appends Csv or Json to the
// benchmark's name.
BENCHMARK_CAPTURE(BM_ExportBare, Csv, csv_export_query)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportBare, Json, json_export_query)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AttachAndSave(benchmark::State& state) {
    Scratch scratch;
    // Creates licence 1 so that attach_file and stored_attachment have a row to work on.
    raw_exec(scratch.db(), "INSERT INTO licenses (id, app_name) VALUES (1, 'App')");
    const std::string in = scratch.file("in.bin");
    const std::string out = scratch.file("out.bin");
    write_bytes(in, bench::mebibyte());
    for (auto _ : state) {
        // Every iteration attaches to the same licence 1 and then reads the stored bytes back out
        // to the file.
        benchmark::DoNotOptimize(attach_file(scratch.db(), 1, in));
        write_attachment(scratch.db(), stored_attachment(scratch.db(), 1).value().bytes, out);
    }
    // Compares the file saved by the last iteration with the source, byte for byte.
    if (read_bytes(out) != read_bytes(in))
        state.SkipWithError("the saved file differs");
    // Counts the attachment size twice per iteration, once for attaching and once for saving.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * max_attachment_size);
}
BENCHMARK(BM_AttachAndSave)->Unit(benchmark::kMillisecond);

// Read, digest, encode, the same UPDATE text; then select, decode, write.
void BM_AttachAndSaveBare(benchmark::State& state) {
    Scratch scratch;
    raw_exec(scratch.db(), "INSERT INTO licenses (id, app_name) VALUES (1, 'App')");
    const std::string in = scratch.file("in.bin");
    const std::string out = scratch.file("out.bin");
    write_bytes(in, bench::mebibyte());
    for (auto _ : state) {
        const std::string bytes = read_bytes(in);
        // The base64 and hex alphabets contain no quote characters, so the values can be
        // concatenated into the SQL text without escaping.
        raw_exec(scratch.db(), "UPDATE licenses SET attachment_blob='" + base64_encode(bytes) +
                                   "',attachment_extension='bin',attachment_checksum='" + md5_hex(bytes) +
                                   "',attachment_filename='in.bin' WHERE id=1");
        sqlite3* handle = nullptr;
        sqlite3_open_v2(scratch.db().c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(handle, "SELECT attachment_blob FROM licenses WHERE id=1", -1, &statement,
                           nullptr);
        sqlite3_step(statement);
        // Builds a view over the column's text using sqlite3_column_bytes for the length, so the
        // decoder does not scan for a terminator.
        const auto decoded =
            base64_decode(std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                                           static_cast<std::size_t>(sqlite3_column_bytes(statement, 0))));
        std::FILE* file = std::fopen(out.c_str(), "wb");
        std::fwrite(decoded->data(), 1, decoded->size(), file);
        std::fclose(file);
        // The statement is finalized only after the decoded bytes are written;
        // sqlite3_column_text's pointer is valid only while the statement is still live.
        sqlite3_finalize(statement);
        sqlite3_close(handle);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * max_attachment_size);
}
BENCHMARK(BM_AttachAndSaveBare)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaroll
