#pragma once

#include "base/outcome.h"
#include "exchange/sync_folder.h"
#include "platform/keyring.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tessaroll {

// The key of the first stretching in FOLDER that PASSPHRASE opens (this machine's own first, then
// one a passphrase changed on another machine brought); a fresh stretching for a folder without
// snapshots. Refused when the passphrase opens none of them.
Outcome<SyncKey> folder_key_from_passphrase(const std::string& passphrase, const std::string& folder,
                                            const std::string& device);

// The key KEYRING remembers for one of FOLDER's stretchings, when it opens the folder.
std::optional<SyncKey> remembered_folder_key(Keyring& keyring, const std::string& folder,
                                             const std::string& device);

// The keys a round needs: KEY for its own stretching; for other stretchings, keys derived from the
// passphrase when one was typed (the same passphrase under another salt), else none.
class RoundKeys {
  public:
    RoundKeys(SyncKey key, std::optional<std::string> passphrase)
        : key_(std::move(key)), passphrase_(std::move(passphrase)) {}
    const SyncKey& key() const { return key_; }
    const SyncKey* key_for(const SnapshotKdf& kdf);
    SyncKeyFor lookup() {
        return [this](const SnapshotKdf& kdf) { return key_for(kdf); };
    }

  private:
    SyncKey key_;
    std::optional<std::string> passphrase_;
    std::map<std::string, std::unique_ptr<SyncKey>> others_;
};

struct ChangedPassphrase {
    SyncKey key; // the new one, to be remembered
    SyncRound round;
};

// Merges the other snapshots under OLD_KEY (and the keys it derives), then writes this machine's
// snapshot under a fresh stretching of NEW_PASSPHRASE. Snapshots still under the old passphrase
// are refused from then on, until their machines enter the new one.
Outcome<ChangedPassphrase> change_sync_passphrase(const std::string& database_path, const std::string& folder,
                                                  RoundKeys& old_keys, const std::string& new_passphrase);

// What to tell after a change: the other machines need the new passphrase.
std::string passphrase_changed_text(const std::string& folder);

// The round as lines of text: this machine's snapshot, then each other file with its merge report
// or why it was refused, then the conflicts and the licences.
std::string sync_round_text(const std::string& folder, const SyncRound& round);

} // namespace tessaroll
