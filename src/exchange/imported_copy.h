#pragma once

#include "base/file_handles.h"
#include "base/outcome.h"
#include "exchange/exported_license.h"
#include "store/connection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tessaroll {

// The licences of an export that carries identities, written with their identities and change
// stamps into a private register of their own (owner-only, beside the register, removed when this
// goes, and by the next start's sweep when the import was killed), so that the merge takes them in as it
// takes in another copy. The file's columns only: the attachment and calendar tick carry no stamp, so the
// register's own always win.
class ImportedCopy {
  public:
    // A new, empty copy beside the register at DATABASE_PATH; nothing, with WHY, when it cannot
    // be made.
    static std::unique_ptr<ImportedCopy> create(const std::string& database_path, Reason& why);
    ImportedCopy(const ImportedCopy&) = delete;
    ImportedCopy& operator=(const ImportedCopy&) = delete;
    ~ImportedCopy();

    enum class Added { added, same_uuid, same_name, failed };
    // LICENSE with its identity and stamps; same_uuid or same_name when an earlier licence of the
    // file has its identity or its app name, version and publisher.
    Added add(const ParsedLicense& license);
    // Ends the writing; false when it fails. The copy's clock is then past every stamp it holds.
    bool finish();
    Connection& connection() { return *connection_; }

  private:
    explicit ImportedCopy(std::string path) : path_(std::move(path)) {}

    std::string path_;
    FileDescriptor lock_{-1}; // held while the copy lives, so that a sweep tells it from a stale one
    std::optional<Connection> connection_;
    std::int64_t latest_ = 0;
};

} // namespace tessaroll
