#pragma once

#include "base/outcome.h"

#include <string>

namespace tessaroll {

class Facts;

// The name the register at DATABASE_PATH is kept under before a restore replaces it:
// "tsr_licenses.db.before-restore-yyyyMMdd-HHmmss" beside it, in the user's time zone.
std::string kept_register_path(const std::string& database_path, const Facts& facts);

// Removes the scratch files an interrupted restore or import left beside the register at
// DATABASE_PATH (those no running restore or import holds).
void remove_stale_restore_files(const std::string& database_path);

// Replaces the register at DATABASE_PATH with the rows of the Tessaroll register in BACKUP_PATH,
// copied column by column into this version's own schema: the file's triggers, views, other
// tables and indexes never reach the register. Refused with its box, changing nothing, when
// BACKUP_PATH is no such register (it does not open, fails its integrity check, its licenses
// table lacks a column or an integer id, a value is not what its column holds, it holds more
// licences than the record limit or two that the unique index forbids, or it is the register
// itself). Otherwise the register as it is now is first
// kept at kept_register_path (owner-only), then the backup's content takes its place as one
// step that other connections see as a change. Done with the kept copy's path (empty when there
// was no register to keep) and the "Success!" box; failed with its box when the copy cannot be
// kept or the register not written, and the register is then as it was.
Outcome<std::string> restore_database(const std::string& database_path, const std::string& backup_path,
                                      const Facts& facts);

} // namespace tessaroll
