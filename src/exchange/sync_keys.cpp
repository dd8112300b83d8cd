/*
 * Finds the key for a sync folder from a passphrase or from the keyring, hands out keys per
 * stretching during a round, and drives a passphrase change. Candidate keys are tested against the
 * folder's own snapshots through folder_kdfs and key_fits_folder. RoundKeys keeps a main key and
 * caches keys derived from its passphrase for the other stretchings it meets.
 */
#include "exchange/sync_keys.h"

#include "base/translation.h"
#include "exchange/register_merge_file.h"

namespace tessaroll {

Outcome<SyncKey> folder_key_from_passphrase(const std::string& passphrase, const std::string& folder,
                                            const std::string& device) {
    std::vector<SnapshotKdf> kdfs = folder_kdfs(folder, device);
    // An empty folder gets a fresh stretching, so the first machine chooses the salt that the
    // others then find in its snapshot.
    if (kdfs.empty())
        kdfs.push_back(new_snapshot_kdf());
    for (const SnapshotKdf& kdf : kdfs) {
        Outcome<SyncKey> key = derive_sync_key(passphrase, kdf);
        // Stretchings are tried in order, this machine's first, and the first key that fits its
        // snapshots is taken; a failed derivation is returned as it is. With the own snapshot
        // still under the old passphrase and another machine already on a new one, the new
        // passphrase fails the first stretching and fits the second.
        if (!key || key_fits_folder(folder, key.value()))
            return key;
    }
    return refusal(std::nullopt,
                   {.text = tr("the passphrase is wrong for this sync folder; nothing was merged "
                               "or written")});
}

std::optional<SyncKey> remembered_folder_key(Keyring& keyring, const std::string& folder,
                                             const std::string& device) {
    // The keyring is looked up by salt; a stored key is returned only if it still opens the
    // folder's snapshots stretched like it.
    for (const SnapshotKdf& kdf : folder_kdfs(folder, device))
        if (const std::optional<std::string> hex = keyring.sync_key(salt_hex(kdf)))
            if (std::optional<SyncKey> key = sync_key_from_hex(*hex, kdf);
                key && key_fits_folder(folder, *key))
                return key;
    return std::nullopt;
}

const SyncKey* RoundKeys::key_for(const SnapshotKdf& kdf) {
    if (kdf == key_.kdf)
        return &key_;
    // The cache key joins salt, opslimit and memlimit, so stretchings that share a salt but differ
    // in cost stay apart. operator[] creates an empty slot on first lookup; a failed derivation
    // leaves it empty, so derivation is tried again on the next call, and without a passphrase
    // only key_ can be found.
    std::unique_ptr<SyncKey>& other =
        others_[salt_hex(kdf) + "/" + std::to_string(kdf.opslimit) + "/" + std::to_string(kdf.memlimit)];
    if (!other && passphrase_)
        if (Outcome<SyncKey> derived = derive_sync_key(*passphrase_, kdf))
            other = std::make_unique<SyncKey>(derived.value());
    return other.get();
}

Outcome<ChangedPassphrase> change_sync_passphrase(const std::string& database_path, const std::string& folder,
                                                  RoundKeys& old_keys, const std::string& new_passphrase) {
    if (new_passphrase.empty())
        return refusal(std::nullopt, {.text = tr("the new passphrase is empty")});
    Outcome<SyncKey> fresh = derive_sync_key(new_passphrase, new_snapshot_kdf());
    if (!fresh)
        return fresh.failure();
    ChangedPassphrase changed{fresh.value(), {}};
    // Another salt than the old key's: most likely a machine that changed to the new passphrase first.
    RoundKeys new_keys(changed.key, new_passphrase);
    // Snapshots still under the old stretching open with the old key; any other goes to new_keys,
    // which has the new key and derives keys for other stretchings from the new passphrase.
    // Because the new key's salt differs from the remembered one, refresh_own_snapshot rewrites
    // this machine's snapshot under it.
    const SyncKeyFor keys = [&](const SnapshotKdf& kdf) -> const SyncKey* {
        return kdf == old_keys.key().kdf ? &old_keys.key() : new_keys.key_for(kdf);
    };
    Outcome<SyncRound> round = sync_round(database_path, folder, changed.key, keys);
    if (!round)
        return round.failure();
    changed.round = std::move(round.value());
    return changed;
}

std::string passphrase_changed_text(const std::string& folder) {
    return fill(
        // TRANSLATORS: %1 is the sync folder.
        tr("This machine's snapshot in %1 is now encrypted with the new passphrase.\nEnter the new "
           "passphrase on each of the other machines (File > Sync Folder..., or tessaroll-cli sync "
           "--change-passphrase): until then their snapshots are not merged here, nor this one there.\n"),
        {folder});
}

std::string sync_round_text(const std::string& folder, const SyncRound& round) {
    // Tab-separated lines of status and name: first the own snapshot with its folder, then each
    // other file, with the reason after refused ones and the merge report after merged ones.
    std::string text = (round.written ? "written\t" : "unchanged\t") + folder + "/" + round.snapshot + "\n";
    for (const SyncedFile& file : round.files) {
        if (file.state == SyncedState::unchanged) {
            text += "unchanged\t" + file.name + "\n";
        } else if (file.state == SyncedState::refused) {
            text += "refused\t" + file.name + "\t" + file.why + "\n";
        } else {
            text += "merged\t" + file.name + "\n" + merge_report_text({file.report, {}}, false);
        }
    }
    // The lines above are read by scripts: their words stay. The counts below are for people.
    const auto conflicts = static_cast<unsigned long>(round.conflicts());
    const auto licenses = static_cast<unsigned long>(round.licenses);
    // TRANSLATORS: the conflicts a sync round met, followed by "; 12 licenses".
    text += fill(trn("%1 conflicts", "%1 conflicts", conflicts), {std::to_string(round.conflicts())});
    // TRANSLATORS: the licences in the register after a sync round, after "2 conflicts".
    return text + fill(trn("; %1 licenses\n", "; %1 licenses\n", licenses), {std::to_string(round.licenses)});
}

} // namespace tessaroll
