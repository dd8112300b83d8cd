#pragma once

// What the fuzz targets share: a scratch folder, a fresh register, whole-file helpers, and
// a check that stops the run with a message when an invariant breaks.

#include "exchange/exported_license.h"

#include <string>
#include <string_view>

namespace tessaroll::fuzzing {

// A folder for the whole run, in /dev/shm when there is one (no disk writes per input). Its
// databases live in memory (memory_vfs.h); an empty file stands at each one's path.
const std::string& scratch_folder();

// Puts a register that has been through two starts (table, indexes, WAL) at PATH, replacing
// whatever was there; it is made once per run and copied after that.
void put_fresh_register(const std::string& path);

// Puts the database BYTES at PATH in place of whatever was there, with no log beside it.
void put_register(const std::string& path, const std::string& bytes);

std::string read_bytes(const std::string& path);
void write_bytes(const std::string& path, std::string_view bytes);

// Prints WHAT and aborts, so that libFuzzer keeps the input that broke the invariant.
[[noreturn]] void broken(const std::string& what);
inline void check(bool holds, const std::string& what) {
    if (!holds)
        broken(what);
}

// A refusal of TEXT by a reader of our exports names a line and column inside it, and why.
void check_refusal_place(const ReadError& error, std::string_view text);

// The text an SQL literal made by sql_quote holds: plain spaces trimmed at both ends, then
// no-break spaces, tabs, line feeds and carriage returns deleted.
std::string stored_text(std::string_view text);

} // namespace tessaroll::fuzzing
