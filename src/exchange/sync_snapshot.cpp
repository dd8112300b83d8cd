/*
 * Writes and reads the encrypted snapshot format: an 80-byte clear header (magic, format version,
 * algorithm byte, Argon2id limits, salt, the cipher's stream header and a keyed check), then
 * chunks sealed with XChaCha20-Poly1305 secretstream. Keys carry the stretching that made them, so
 * both directions first compare a snapshot's stretching with the key's. SnapshotSealer gathers
 * plaintext into 64 KiB chunks and binds the whole header to the first chunk as associated data;
 * encrypt_snapshot feeds it from a descriptor. decrypt_snapshot checks the header, the check and
 * each chunk in turn, and stops at the final tag.
 */
#include "exchange/sync_snapshot.h"

#include "base/file_handles.h"
#include "base/translation.h"

#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tessaroll {

namespace {

// Header layout by offset: 0–7 this magic, 8–9 version little-endian, 10 algorithm, 11 reserved
// and zero, 12–15 opslimit, 16–23 memlimit, 24–39 salt, 40–63 stream header, 64–79 check.
constexpr std::string_view magic{"TSRSYNC\0", 8};
constexpr unsigned char argon2id = 2;
constexpr std::size_t stream_header_offset = 40;
constexpr std::size_t check_offset = 64;
constexpr std::size_t check_size = 16;
constexpr std::size_t chunk_size = 64 * 1024;
// Each sealed chunk is its plaintext plus the cipher's tag bytes; decrypt reads this much at a
// time, so a full-length read is a full chunk.
constexpr std::size_t sealed_chunk_size = chunk_size + crypto_secretstream_xchacha20poly1305_ABYTES;
// A file from elsewhere must not make this machine stretch for minutes or take gigabytes.
constexpr std::uint32_t most_opslimit = 16;
// 1 GiB; both limits are checked only when a header is read, not when one is written.
constexpr std::uint64_t most_memlimit = std::uint64_t(1) << 30;

// These pin the layout: the 24-byte stream header fills 40..63 exactly and the check ends at the
// header size of 80.
static_assert(crypto_secretstream_xchacha20poly1305_HEADERBYTES == check_offset - stream_header_offset);
static_assert(check_offset + check_size == snapshot_header_size);
static_assert(crypto_secretstream_xchacha20poly1305_KEYBYTES == snapshot_key_size);
static_assert(crypto_pwhash_SALTBYTES == snapshot_salt_size);

// sodium_init returns 0, or 1 when already started, and -1 on failure; the static runs it once per
// process and later calls return the cached answer.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Writes the low BYTES bytes of VALUE, least significant first: 513 with 2 bytes gives {0x01,
// 0x02}.
void put_le(unsigned char* to, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        to[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The reverse of put_le, walking from the last byte down: {0x01, 0x02} gives 0x0201 = 513.
std::uint64_t get_le(const unsigned char* from, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | from[i];
    return value;
}

// PROBLEM is damaged unless the caller names another kind, such as conflict for a key that does
// not open the file.
Failure refused_as(const std::string& why, Problem problem = Problem::damaged) {
    return refusal(std::nullopt, {.problem = problem, .text = why});
}

// Must run straight after the failing call, before anything else can change errno.
Failure failed_with_errno() {
    return failure({.text = std::strerror(errno)});
}

// The keyed check of the header's first bytes, under a key of its own derived from KEY.
std::array<unsigned char, check_size> header_check(const unsigned char* header, const SyncKey& key) {
    // The check key is subkey 1 of the snapshot key, so the check never uses the stream key
    // itself; it is wiped once the hash is made.
    std::array<unsigned char, crypto_kdf_KEYBYTES> check_key{};
    crypto_kdf_derive_from_key(check_key.data(), check_key.size(), 1, "tsrcheck", key.key.data());
    std::array<unsigned char, check_size> check{};
    // Keyed BLAKE2b over bytes 0..63, taking in the magic, stretching, salt and stream header; any
    // change to them, or another key, gives a different 16-byte check.
    crypto_generichash(check.data(), check.size(), header, check_offset, check_key.data(), check_key.size());
    sodium_memzero(check_key.data(), check_key.size());
    return check;
}

// Up to SIZE bytes, fewer only at the end of the file.
Outcome<std::size_t> read_up_to(int fd, unsigned char* to, std::size_t size) {
    // Loops because read may return fewer bytes than asked; EINTR retries, end of file stops
    // early, so a short count means the file ended.
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, to + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed_with_errno();
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    return got;
}

bool write_bytes(int fd, const unsigned char* bytes, std::size_t size) {
    return write_all(fd, std::string_view(reinterpret_cast<const char*>(bytes), size));
}

} // namespace

SyncKey::~SyncKey() {
    // Only the key bytes are wiped; the stretching is also stored in the clear header.
    sodium_memzero(key.data(), key.size());
}

SnapshotKdf new_snapshot_kdf() {
    // Its result is ignored here; derive_sync_key checks it again before stretching.
    sodium_ready();
    SnapshotKdf kdf;
    randombytes_buf(kdf.salt.data(), kdf.salt.size());
    kdf.opslimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    kdf.memlimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    return kdf;
}

SnapshotKdf cheapest_snapshot_kdf() {
    // Keeps the fresh random salt but lowers both limits to the library minimum, which
    // read_snapshot_kdf still accepts.
    SnapshotKdf kdf = new_snapshot_kdf();
    kdf.opslimit = crypto_pwhash_OPSLIMIT_MIN;
    kdf.memlimit = crypto_pwhash_MEMLIMIT_MIN;
    return kdf;
}

Outcome<SyncKey> derive_sync_key(std::string_view passphrase, const SnapshotKdf& kdf) {
    if (!sodium_ready())
        return failure({.text = tr("the cryptography library cannot start")});
    SyncKey key;
    key.kdf = kdf;
    // memlimit is narrowed to size_t for the call; any nonzero result is reported as lack of
    // memory.
    if (crypto_pwhash(key.key.data(), key.key.size(), passphrase.data(), passphrase.size(), kdf.salt.data(),
                      kdf.opslimit, std::size_t(kdf.memlimit), crypto_pwhash_ALG_ARGON2ID13) != 0)
        return failure({.text = tr("not enough memory to stretch the passphrase")});
    return key;
}

std::string salt_hex(const SnapshotKdf& kdf) {
    // One extra byte for the NUL that sodium_bin2hex writes, dropped by pop_back: a 16-byte salt
    // gives 32 hex characters.
    std::string hex(kdf.salt.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), kdf.salt.data(), kdf.salt.size());
    hex.pop_back();
    return hex;
}

std::string sync_key_hex(const SyncKey& key) {
    std::string hex(key.key.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), key.key.data(), key.key.size());
    hex.pop_back();
    return hex;
}

std::optional<SyncKey> sync_key_from_hex(const std::string& hex, const SnapshotKdf& kdf) {
    SyncKey key;
    key.kdf = kdf;
    std::size_t length = 0;
    // Only exactly 64 hex digits with no separators pass; the decoded length check rejects input
    // that stopped early. KDF is attached unchecked, so a wrong one gives a key whose stretching
    // matches no snapshot written otherwise.
    if (!sodium_ready() || hex.size() != key.key.size() * 2 ||
        sodium_hex2bin(key.key.data(), key.key.size(), hex.data(), hex.size(), nullptr, &length, nullptr) !=
            0 ||
        length != key.key.size())
        return std::nullopt;
    return key;
}

Outcome<SnapshotKdf> read_snapshot_kdf(std::string_view bytes) {
    // Fewer than 80 bytes or another magic means no snapshot at all, before any field is read.
    if (bytes.size() < snapshot_header_size || bytes.substr(0, magic.size()) != magic)
        return refused_as(tr("it is no Tessaroll snapshot"));
    const auto* header = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto version = std::uint16_t(get_le(header + 8, 2));
    // A newer format is refused with Problem::other rather than damaged; version 0 falls through
    // to the damaged check below.
    if (version > snapshot_format_version)
        return refused_as(
            // TRANSLATORS: why a snapshot is not read; %1 is the number of its format.
            fill(tr("it was written by a newer Tessaroll (snapshot format %1); install that version "
                    "here to read it"),
                 {std::to_string(version)}),
            Problem::other);
    SnapshotKdf kdf;
    kdf.opslimit = std::uint32_t(get_le(header + 12, 4));
    kdf.memlimit = get_le(header + 16, 8);
    std::memcpy(kdf.salt.data(), header + 24, kdf.salt.size());
    // Limits outside the library minimum and this file's maximum are refused before anything could
    // stretch with them.
    if (version == 0 || header[10] != argon2id || header[11] != 0 ||
        kdf.opslimit < crypto_pwhash_OPSLIMIT_MIN || kdf.opslimit > most_opslimit ||
        kdf.memlimit < crypto_pwhash_MEMLIMIT_MIN || kdf.memlimit > most_memlimit)
        return refused_as(tr("its header is damaged"));
    return kdf;
}

bool snapshot_key_fits(std::string_view header, const SyncKey& key) {
    const Outcome<SnapshotKdf> kdf = read_snapshot_kdf(header);
    // The stretching is compared first, so a key under another salt is turned away without
    // hashing; the check is then compared in constant time.
    if (!kdf || !(kdf.value() == key.kdf) || !sodium_ready())
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(header.data());
    const auto check = header_check(bytes, key);
    return sodium_memcmp(check.data(), bytes + check_offset, check.size()) == 0;
}

struct SnapshotSealer::Stream {
    crypto_secretstream_xchacha20poly1305_state state{};
};

SnapshotSealer::SnapshotSealer(int out_fd, const SyncKey& key)
    : out_fd_(out_fd), stream_(std::make_unique<Stream>()) {
    if (!sodium_ready()) {
        failed_ = failure({.text = tr("the cryptography library cannot start")});
        return;
    }
    std::memcpy(header_.data(), magic.data(), magic.size());
    put_le(header_.data() + 8, snapshot_format_version, 2);
    // Byte 11 stays zero from header_'s initialisation, as read_snapshot_kdf requires.
    header_[10] = argon2id;
    put_le(header_.data() + 12, key.kdf.opslimit, 4);
    put_le(header_.data() + 16, key.kdf.memlimit, 8);
    std::memcpy(header_.data() + 24, key.kdf.salt.data(), key.kdf.salt.size());
    crypto_secretstream_xchacha20poly1305_init_push(&stream_->state, header_.data() + stream_header_offset,
                                                    key.key.data());
    // Must follow init_push: the check covers bytes 40–63, which init_push has just written.
    const auto check = header_check(header_.data(), key);
    std::memcpy(header_.data() + check_offset, check.data(), check.size());
    pending_.reserve(chunk_size);
    // A failed header write is kept in failed_, so add does nothing and finish reports it.
    if (!write_bytes(out_fd_, header_.data(), header_.size()))
        failed_ = failed_with_errno();
}

SnapshotSealer::~SnapshotSealer() {
    sodium_memzero(&stream_->state, sizeof stream_->state);
    // Wipes the whole reserved buffer, including any plaintext still pending when finish was never
    // called.
    sodium_memzero(pending_.data(), pending_.capacity());
}

// A full chunk is sealed only once more bytes follow it, so that the last one carries the final tag.
bool SnapshotSealer::add(std::string_view bytes) {
    // Example: 150 KiB in one call seals two 64 KiB chunks inside the loop and leaves 22 KiB
    // pending for finish.
    while (!failed_ && !bytes.empty()) {
        if (pending_.size() == chunk_size)
            seal(0);
        const std::size_t take = std::min(bytes.size(), chunk_size - pending_.size());
        pending_.insert(pending_.end(), bytes.begin(), bytes.begin() + std::ptrdiff_t(take));
        bytes.remove_prefix(take);
    }
    return !failed_;
}

Outcome<> SnapshotSealer::finish() {
    if (!failed_)
        seal(crypto_secretstream_xchacha20poly1305_TAG_FINAL);
    return failed_ ? Outcome<>(*failed_) : Outcome<>();
}

void SnapshotSealer::seal(unsigned char tag) {
    std::vector<unsigned char> sealed(pending_.size() + crypto_secretstream_xchacha20poly1305_ABYTES);
    unsigned long long sealed_size = 0;
    crypto_secretstream_xchacha20poly1305_push(
        &stream_->state, sealed.data(), &sealed_size, reinterpret_cast<const unsigned char*>(pending_.data()),
        pending_.size(), first_ ? header_.data() : nullptr, first_ ? header_.size() : 0, tag);
    first_ = false;
    // Wiped before clear, so the reused buffer keeps none of the sealed plaintext.
    sodium_memzero(pending_.data(), pending_.size());
    pending_.clear();
    if (!write_bytes(out_fd_, sealed.data(), std::size_t(sealed_size)))
        failed_ = failed_with_errno();
}

// A failed add stops reading and finish returns that failure; a read error returns at once without
// finish, so no final chunk is written.
Outcome<> encrypt_snapshot(int in_fd, int out_fd, const SyncKey& key) {
    SnapshotSealer sealer(out_fd, key);
    std::vector<unsigned char> buffer(chunk_size);
    for (;;) {
        const Outcome<std::size_t> got = read_up_to(in_fd, buffer.data(), chunk_size);
        if (!got)
            return got.failure();
        if (got.value() == 0)
            break;
        if (!sealer.add(std::string_view(reinterpret_cast<const char*>(buffer.data()), got.value())))
            break;
    }
    sodium_memzero(buffer.data(), buffer.size());
    return sealer.finish();
}

Outcome<> decrypt_snapshot(int in_fd, int out_fd, const SyncKey& key) {
    if (!sodium_ready())
        return failure({.text = tr("the cryptography library cannot start")});
    std::array<unsigned char, snapshot_header_size> header{};
    const Outcome<std::size_t> header_got = read_up_to(in_fd, header.data(), header.size());
    if (!header_got)
        return header_got.failure();
    const Outcome<SnapshotKdf> kdf =
        read_snapshot_kdf(std::string_view(reinterpret_cast<const char*>(header.data()), header_got.value()));
    if (!kdf)
        return kdf.failure();
    // Another salt or other limits cannot be the key's stretching; refused as a conflict before
    // any hashing.
    if (!(kdf.value() == key.kdf))
        return refused_as(tr("it was encrypted with another passphrase"), Problem::conflict);
    const auto check = header_check(header.data(), key);
    if (sodium_memcmp(check.data(), header.data() + check_offset, check.size()) != 0)
        return refused_as(tr("the passphrase is wrong for it, or its header was changed"), Problem::conflict);
    crypto_secretstream_xchacha20poly1305_state state;
    if (crypto_secretstream_xchacha20poly1305_init_pull(&state, header.data() + stream_header_offset,
                                                        key.key.data()) != 0)
        return refused_as(tr("its header is damaged"));
    std::vector<unsigned char> sealed(sealed_chunk_size);
    std::vector<unsigned char> plain(chunk_size);
    for (bool first = true;; first = false) {
        // The sealer writes full chunks except the last, so a short read of a chunk without the
        // final tag means the file ended early.
        const Outcome<std::size_t> got = read_up_to(in_fd, sealed.data(), sealed.size());
        if (!got)
            return got.failure();
        // Zero bytes before a final tag: the file stops on a chunk boundary without its last
        // chunk.
        if (got.value() == 0)
            return refused_as(tr("it is cut short"));
        unsigned long long plain_size = 0;
        unsigned char tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(&state, plain.data(), &plain_size, &tag, sealed.data(),
                                                       got.value(), first ? header.data() : nullptr,
                                                       first ? header.size() : 0) != 0)
            return refused_as(tr("it was changed or damaged after it was written"));
        // Each chunk is written out only after it authenticated, so a later refusal leaves just
        // the verified earlier chunks in OUT_FD.
        if (!write_bytes(out_fd, plain.data(), std::size_t(plain_size)))
            return failed_with_errno();
        if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) {
            // One more byte is tried after the final tag; anything there is refused, so appended
            // bytes cannot pass unnoticed.
            unsigned char extra = 0;
            const Outcome<std::size_t> more = read_up_to(in_fd, &extra, 1);
            if (!more)
                return more.failure();
            return more.value() == 0 ? Outcome<>() : Outcome<>(refused_as(tr("it holds more after its end")));
        }
        if (got.value() < sealed.size())
            return refused_as(tr("it is cut short"));
    }
}

} // namespace tessaroll
