#include "exchange/sync_snapshot.h"

#include "base/file_handles.h"

#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tessaroll {

namespace {

constexpr std::string_view magic{"TSRSYNC\0", 8};
constexpr unsigned char argon2id = 2;
constexpr std::size_t stream_header_offset = 40;
constexpr std::size_t check_offset = 64;
constexpr std::size_t check_size = 16;
constexpr std::size_t chunk_size = 64 * 1024;
constexpr std::size_t sealed_chunk_size = chunk_size + crypto_secretstream_xchacha20poly1305_ABYTES;
// A file from elsewhere must not make this machine stretch for minutes or take gigabytes.
constexpr std::uint32_t most_opslimit = 16;
constexpr std::uint64_t most_memlimit = std::uint64_t(1) << 30;

static_assert(crypto_secretstream_xchacha20poly1305_HEADERBYTES == check_offset - stream_header_offset);
static_assert(check_offset + check_size == snapshot_header_size);
static_assert(crypto_secretstream_xchacha20poly1305_KEYBYTES == snapshot_key_size);
static_assert(crypto_pwhash_SALTBYTES == snapshot_salt_size);

bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

void put_le(unsigned char* to, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        to[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t get_le(const unsigned char* from, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | from[i];
    return value;
}

Failure refused_as(const std::string& why, Problem problem = Problem::damaged) {
    return refusal(std::nullopt, {.problem = problem, .text = why});
}

Failure failed_with_errno() {
    return failure({.text = std::strerror(errno)});
}

// The keyed check of the header's first bytes, under a key of its own derived from KEY.
std::array<unsigned char, check_size> header_check(const unsigned char* header, const SyncKey& key) {
    std::array<unsigned char, crypto_kdf_KEYBYTES> check_key{};
    crypto_kdf_derive_from_key(check_key.data(), check_key.size(), 1, "tsrcheck", key.key.data());
    std::array<unsigned char, check_size> check{};
    crypto_generichash(check.data(), check.size(), header, check_offset, check_key.data(), check_key.size());
    sodium_memzero(check_key.data(), check_key.size());
    return check;
}

// Up to SIZE bytes, fewer only at the end of the file.
Outcome<std::size_t> read_up_to(int fd, unsigned char* to, std::size_t size) {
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
    sodium_memzero(key.data(), key.size());
}

SnapshotKdf new_snapshot_kdf() {
    sodium_ready();
    SnapshotKdf kdf;
    randombytes_buf(kdf.salt.data(), kdf.salt.size());
    kdf.opslimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    kdf.memlimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    return kdf;
}

SnapshotKdf cheapest_snapshot_kdf() {
    SnapshotKdf kdf = new_snapshot_kdf();
    kdf.opslimit = crypto_pwhash_OPSLIMIT_MIN;
    kdf.memlimit = crypto_pwhash_MEMLIMIT_MIN;
    return kdf;
}

Outcome<SyncKey> derive_sync_key(std::string_view passphrase, const SnapshotKdf& kdf) {
    if (!sodium_ready())
        return failure({.text = "the cryptography library cannot start"});
    SyncKey key;
    key.kdf = kdf;
    if (crypto_pwhash(key.key.data(), key.key.size(), passphrase.data(), passphrase.size(), kdf.salt.data(),
                      kdf.opslimit, std::size_t(kdf.memlimit), crypto_pwhash_ALG_ARGON2ID13) != 0)
        return failure({.text = "not enough memory to stretch the passphrase"});
    return key;
}

std::string salt_hex(const SnapshotKdf& kdf) {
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
    if (!sodium_ready() || hex.size() != key.key.size() * 2 ||
        sodium_hex2bin(key.key.data(), key.key.size(), hex.data(), hex.size(), nullptr, &length, nullptr) !=
            0 ||
        length != key.key.size())
        return std::nullopt;
    return key;
}

Outcome<SnapshotKdf> read_snapshot_kdf(std::string_view bytes) {
    if (bytes.size() < snapshot_header_size || bytes.substr(0, magic.size()) != magic)
        return refused_as("it is no Tessaroll snapshot");
    const auto* header = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto version = std::uint16_t(get_le(header + 8, 2));
    if (version > snapshot_format_version)
        return refused_as("it was written by a newer Tessaroll (snapshot format " + std::to_string(version) +
                              "); install that version here to read it",
                          Problem::other);
    SnapshotKdf kdf;
    kdf.opslimit = std::uint32_t(get_le(header + 12, 4));
    kdf.memlimit = get_le(header + 16, 8);
    std::memcpy(kdf.salt.data(), header + 24, kdf.salt.size());
    if (version == 0 || header[10] != argon2id || header[11] != 0 ||
        kdf.opslimit < crypto_pwhash_OPSLIMIT_MIN || kdf.opslimit > most_opslimit ||
        kdf.memlimit < crypto_pwhash_MEMLIMIT_MIN || kdf.memlimit > most_memlimit)
        return refused_as("its header is damaged");
    return kdf;
}

bool snapshot_key_fits(std::string_view header, const SyncKey& key) {
    const Outcome<SnapshotKdf> kdf = read_snapshot_kdf(header);
    if (!kdf || !(kdf.value() == key.kdf) || !sodium_ready())
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(header.data());
    const auto check = header_check(bytes, key);
    return sodium_memcmp(check.data(), bytes + check_offset, check.size()) == 0;
}

Outcome<> encrypt_snapshot(int in_fd, int out_fd, const SyncKey& key) {
    if (!sodium_ready())
        return failure({.text = "the cryptography library cannot start"});
    std::array<unsigned char, snapshot_header_size> header{};
    std::memcpy(header.data(), magic.data(), magic.size());
    put_le(header.data() + 8, snapshot_format_version, 2);
    header[10] = argon2id;
    put_le(header.data() + 12, key.kdf.opslimit, 4);
    put_le(header.data() + 16, key.kdf.memlimit, 8);
    std::memcpy(header.data() + 24, key.kdf.salt.data(), key.kdf.salt.size());
    crypto_secretstream_xchacha20poly1305_state state;
    crypto_secretstream_xchacha20poly1305_init_push(&state, header.data() + stream_header_offset,
                                                    key.key.data());
    const auto check = header_check(header.data(), key);
    std::memcpy(header.data() + check_offset, check.data(), check.size());
    if (!write_bytes(out_fd, header.data(), header.size()))
        return failed_with_errno();

    // One chunk read ahead, so that the last one carries the final tag.
    std::vector<unsigned char> current(chunk_size);
    std::vector<unsigned char> next(chunk_size);
    std::vector<unsigned char> sealed(sealed_chunk_size);
    Outcome<std::size_t> got = read_up_to(in_fd, current.data(), chunk_size);
    bool first = true;
    while (got) {
        const Outcome<std::size_t> ahead =
            got.value() < chunk_size ? Outcome<std::size_t>(0) : read_up_to(in_fd, next.data(), chunk_size);
        if (!ahead)
            return ahead.failure();
        const unsigned char tag = ahead.value() == 0 ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : 0;
        unsigned long long sealed_size = 0;
        crypto_secretstream_xchacha20poly1305_push(&state, sealed.data(), &sealed_size, current.data(),
                                                   got.value(), first ? header.data() : nullptr,
                                                   first ? header.size() : 0, tag);
        first = false;
        if (!write_bytes(out_fd, sealed.data(), std::size_t(sealed_size)))
            return failed_with_errno();
        if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL)
            break;
        current.swap(next);
        got = ahead;
    }
    sodium_memzero(&state, sizeof state);
    sodium_memzero(current.data(), current.size());
    sodium_memzero(next.data(), next.size());
    return got ? Outcome<>() : Outcome<>(got.failure());
}

Outcome<> decrypt_snapshot(int in_fd, int out_fd, const SyncKey& key) {
    if (!sodium_ready())
        return failure({.text = "the cryptography library cannot start"});
    std::array<unsigned char, snapshot_header_size> header{};
    const Outcome<std::size_t> header_got = read_up_to(in_fd, header.data(), header.size());
    if (!header_got)
        return header_got.failure();
    const Outcome<SnapshotKdf> kdf =
        read_snapshot_kdf(std::string_view(reinterpret_cast<const char*>(header.data()), header_got.value()));
    if (!kdf)
        return kdf.failure();
    if (!(kdf.value() == key.kdf))
        return refused_as("it was encrypted with another passphrase", Problem::conflict);
    const auto check = header_check(header.data(), key);
    if (sodium_memcmp(check.data(), header.data() + check_offset, check.size()) != 0)
        return refused_as("the passphrase is wrong for it, or its header was changed", Problem::conflict);
    crypto_secretstream_xchacha20poly1305_state state;
    if (crypto_secretstream_xchacha20poly1305_init_pull(&state, header.data() + stream_header_offset,
                                                        key.key.data()) != 0)
        return refused_as("its header is damaged");
    std::vector<unsigned char> sealed(sealed_chunk_size);
    std::vector<unsigned char> plain(chunk_size);
    for (bool first = true;; first = false) {
        const Outcome<std::size_t> got = read_up_to(in_fd, sealed.data(), sealed.size());
        if (!got)
            return got.failure();
        if (got.value() == 0)
            return refused_as("it is cut short");
        unsigned long long plain_size = 0;
        unsigned char tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(&state, plain.data(), &plain_size, &tag, sealed.data(),
                                                       got.value(), first ? header.data() : nullptr,
                                                       first ? header.size() : 0) != 0)
            return refused_as("it was changed or damaged after it was written");
        if (!write_bytes(out_fd, plain.data(), std::size_t(plain_size)))
            return failed_with_errno();
        if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) {
            unsigned char extra = 0;
            const Outcome<std::size_t> more = read_up_to(in_fd, &extra, 1);
            if (!more)
                return more.failure();
            return more.value() == 0 ? Outcome<>() : Outcome<>(refused_as("it holds more after its end"));
        }
        if (got.value() < sealed.size())
            return refused_as("it is cut short");
    }
}

} // namespace tessaroll
