/*
 * Reads and writes the attachment columns of one licences row through SQL text built with
 * sql_quote and sql_integer. Storing writes all four columns and removing clears all four, so
 * these two never leave a row holding columns from two different attachments.
 */
#include "store/attachment_columns.h"

#include "store/sql_text.h"

namespace tessaroll {

bool store_attachment(Connection& connection, std::int64_t id, const std::string& encoded,
                      const std::string& extension, const std::string& checksum, const std::string& name) {
    return connection.execute("UPDATE licenses SET attachment_blob=" + sql_quote(encoded) +
                              ",attachment_extension=" + sql_quote(extension) +
                              ",attachment_checksum=" + sql_quote(checksum) +
                              ",attachment_filename=" + sql_quote(name) + " WHERE id=" + sql_integer(id));
}

bool remove_attachment(Connection& connection, std::int64_t id) {
    return connection.execute("UPDATE licenses SET attachment_blob=NULL, attachment_extension=NULL, "
                              "attachment_filename=NULL, attachment_checksum=NULL WHERE id=" +
                              sql_integer(id));
}

// The checksum is not selected; the three columns come back in this order, and the caller reads
// them by index.
Query attachment_row(const Connection& connection, std::int64_t id) {
    return Query(connection,
                 "SELECT attachment_blob, attachment_extension, attachment_filename FROM licenses WHERE id=" +
                     sql_integer(id));
}

} // namespace tessaroll
