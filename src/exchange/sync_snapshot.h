#pragma once

#include "base/outcome.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaroll {

// The file format of a snapshot in a sync folder: a header in the clear (what it is, its format
// version, how the key is stretched from the passphrase, and a check that tells a wrong key from a
// damaged file), then the register's bytes under an authenticated stream cipher, chunk by chunk,
// the last chunk marked as such, so that a cut, a swap or a changed byte is refused.
inline constexpr std::uint16_t snapshot_format_version = 1;
inline constexpr std::size_t snapshot_salt_size = 16;
inline constexpr std::size_t snapshot_key_size = 32;

// How the key is stretched from the passphrase (Argon2id).
struct SnapshotKdf {
    std::array<unsigned char, snapshot_salt_size> salt{};
    std::uint32_t opslimit = 0;
    std::uint64_t memlimit = 0;
    bool operator==(const SnapshotKdf&) const = default;
};

// A stretched key with the stretching that made it; wiped on destruction.
struct SyncKey {
    SnapshotKdf kdf;
    std::array<unsigned char, snapshot_key_size> key{};
    SyncKey() = default;
    SyncKey(const SyncKey&) = default;
    SyncKey& operator=(const SyncKey&) = default;
    ~SyncKey();
};

// A fresh random salt with the stretching a desktop takes in well under a second.
SnapshotKdf new_snapshot_kdf();

// The stretching at the least the library allows: for tests and benchmarks only.
SnapshotKdf cheapest_snapshot_kdf();

// The key for PASSPHRASE under KDF; failed when the memory cannot be had.
Outcome<SyncKey> derive_sync_key(std::string_view passphrase, const SnapshotKdf& kdf);

// The salt as hex and back: the key is remembered under it.
std::string salt_hex(const SnapshotKdf& kdf);

// The key as hex, to be remembered in a keyring, and back under KDF (nothing for other text).
std::string sync_key_hex(const SyncKey& key);
std::optional<SyncKey> sync_key_from_hex(const std::string& hex, const SnapshotKdf& kdf);

// The stretching in the clear header of the snapshot at the start of BYTES (at least its first
// header_size bytes); refused with the reason for anything else: no snapshot, a newer format, a
// stretching outside what this version takes.
Outcome<SnapshotKdf> read_snapshot_kdf(std::string_view bytes);
inline constexpr std::size_t snapshot_header_size = 80;

// Whether KEY opens the snapshot whose first bytes are HEADER (its stretching and its header check).
bool snapshot_key_fits(std::string_view header, const SyncKey& key);

// Bytes given a piece at a time, encrypted under KEY into OUT_FD as encrypt_snapshot writes them.
class SnapshotSealer {
  public:
    SnapshotSealer(int out_fd, const SyncKey& key);
    ~SnapshotSealer();
    SnapshotSealer(const SnapshotSealer&) = delete;
    SnapshotSealer& operator=(const SnapshotSealer&) = delete;
    // False once a write failed; finish() then says why.
    bool add(std::string_view bytes);
    // Seals the last chunk; nothing may be added after it.
    Outcome<> finish();

  private:
    void seal(unsigned char tag);

    struct Stream; // the cipher's state
    int out_fd_;
    std::array<unsigned char, snapshot_header_size> header_{};
    std::unique_ptr<Stream> stream_;
    std::vector<char> pending_;
    bool first_ = true;
    std::optional<Failure> failed_;
};

// The bytes read from IN_FD to its end, encrypted under KEY into OUT_FD.
Outcome<> encrypt_snapshot(int in_fd, int out_fd, const SyncKey& key);

// The snapshot read from IN_FD, checked and decrypted into OUT_FD. Refused with the reason when
// it is no snapshot, of a newer format, under another key ("wrong passphrase"), changed, cut
// short or followed by anything; OUT_FD then holds only bytes that passed their check, and the
// caller must throw them away.
Outcome<> decrypt_snapshot(int in_fd, int out_fd, const SyncKey& key);

} // namespace tessaroll
