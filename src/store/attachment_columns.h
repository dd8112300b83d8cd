#pragma once

#include "store/connection.h"

#include <cstdint>
#include <string>

namespace tessaroll {

// The attachment of licence ID: its Base64 text ENCODED, its EXTENSION, CHECKSUM and file NAME,
// replacing any it had; false when the register refuses it (no row changed when there is no such
// licence).
bool store_attachment(Connection& connection, std::int64_t id, const std::string& encoded,
                      const std::string& extension, const std::string& checksum, const std::string& name);
// Licence ID without an attachment.
bool remove_attachment(Connection& connection, std::int64_t id);
// The attachment of licence ID: its Base64 text, extension and file name; no row when there is
// no such licence.
Query attachment_row(const Connection& connection, std::int64_t id);

} // namespace tessaroll
