/*
 * Exercises the snapshot encryption format end to end. Each helper writes bytes into an anonymous
 * in-memory file, runs encrypt_snapshot or decrypt_snapshot from one descriptor into another, and
 * collects the outcome together with whatever was written. The fixture derives one key per test.
 * The tests check round trips across chunk boundaries, refusal of wrong keys, flipped bytes and
 * cut, lengthened or reordered files, and how read_snapshot_kdf judges the header's format and
 * stretching values.
 */
#include "exchange/sync_snapshot.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace tessaroll::testing {
namespace {

// Plain text is sealed in pieces of 65536 bytes; the sizes and offsets below are built around
// this.
constexpr std::size_t chunk = 64 * 1024;

// A file in memory holding BYTES, read from its start.
int memory_file(const std::string& bytes) {
    // memfd_create gives a file with no name on disk, so nothing is left behind; MFD_CLOEXEC
    // closes it across exec.
    const int fd = memfd_create("snapshot", MFD_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    // Writing leaves the offset at the end, so it is rewound for whoever reads the descriptor
    // next.
    lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string contents(int fd) {
    std::string bytes;
    // The snapshot call leaves the output offset at its end; without rewinding, read would return
    // nothing.
    lseek(fd, 0, SEEK_SET);
    char buffer[8192];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, std::size_t(n));
    return bytes;
}

// Pairs the call's outcome with the output file's contents, which are read even after a refusal so
// tests can check that nothing was written.
struct Result {
    Outcome<> outcome;
    std::string bytes;
};

Result encrypt(const std::string& plain, const SyncKey& key) {
    const int in = memory_file(plain);
    const int out = memory_file("");
    // Braced initialisation evaluates left to right, so the snapshot call finishes before contents
    // reads its output.
    Result result{encrypt_snapshot(in, out, key), contents(out)};
    close(in);
    close(out);
    return result;
}

Result decrypt(const std::string& sealed, const SyncKey& key) {
    const int in = memory_file(sealed);
    const int out = memory_file("");
    Result result{decrypt_snapshot(in, out, key), contents(out)};
    close(in);
    close(out);
    return result;
}

// Letters 'a' to 'w' repeat with period 23, e.g. byte 25 is 'c'; 23 does not divide 65536, so each
// chunk starts at a different place in the cycle.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 23);
    return bytes;
}

class SnapshotFormat : public ::testing::Test {
  protected:
    // A fresh derive_sync_key call per test, with the parameters cheapest_snapshot_kdf returns;
    // value() takes the key out of the outcome.
    SyncKey key = derive_sync_key("correct horse", cheapest_snapshot_kdf()).value();
};

TEST_F(SnapshotFormat, RoundTripsEverySizeAroundTheChunksAndShowsNothingInTheClear) {
    // Sizes on both sides of one chunk boundary, plus empty input and several chunks with a short
    // tail.
    for (const std::size_t size :
         {std::size_t(0), std::size_t(1), chunk - 1, chunk, chunk + 1, 3 * chunk + 5}) {
        const std::string plain = "LICENSE-KEY-XYZZY" + pattern(size);
        const Result sealed = encrypt(plain, key);
        ASSERT_TRUE(sealed.outcome) << size;
        // The marker from the plain text must not appear anywhere in the sealed bytes.
        EXPECT_EQ(sealed.bytes.find("XYZZY"), std::string::npos) << size;
        // The header must carry the stretching parameters the key was derived with, readable
        // without the key.
        EXPECT_EQ(read_snapshot_kdf(sealed.bytes).value(), key.kdf);
        const Result opened = decrypt(sealed.bytes, key);
        ASSERT_TRUE(opened.outcome) << size << ": " << opened.outcome.reason().text;
        EXPECT_EQ(opened.bytes, plain) << size;
    }
    // The same register twice gives two different files (a fresh stream header each time).
    EXPECT_NE(encrypt("same", key).bytes, encrypt("same", key).bytes);
}

TEST_F(SnapshotFormat, AWrongPassphraseIsToldApartFromDamage) {
    const std::string sealed = encrypt(pattern(1000), key).bytes;
    // Same stretching parameters and a passphrase one character longer, so only the passphrase
    // differs; the refusal must say so and no plain text may reach the output.
    const SyncKey wrong = derive_sync_key("correct horse!", key.kdf).value();
    const Result opened = decrypt(sealed, wrong);
    EXPECT_EQ(opened.outcome.kind(), OutcomeKind::refused);
    EXPECT_NE(opened.outcome.reason().text.find("passphrase is wrong"), std::string::npos);
    EXPECT_TRUE(opened.bytes.empty());
    // A key stretched with another salt is another passphrase's.
    const SyncKey other_salt = derive_sync_key("correct horse", cheapest_snapshot_kdf()).value();
    // A fresh cheapest_snapshot_kdf gives parameters that differ from the header's, and the
    // message must name that case apart from a wrong passphrase.
    EXPECT_NE(decrypt(sealed, other_salt).outcome.reason().text.find("another passphrase"),
              std::string::npos);
}

TEST_F(SnapshotFormat, EveryFlippedByteIsRefused) {
    const std::string sealed = encrypt(pattern(300), key).bytes;
    // Each byte, header included, is flipped first in its lowest bit and then in its highest, so
    // every sealed byte gets two decrypts, each expected to be refused.
    for (std::size_t at = 0; at < sealed.size(); ++at) {
        for (const unsigned char flip : {0x01, 0x80}) {
            std::string changed = sealed;
            changed[at] = char(changed[at] ^ flip);
            const Result opened = decrypt(changed, key);
            EXPECT_EQ(opened.outcome.kind(), OutcomeKind::refused) << "byte " << at;
        }
    }
}

TEST_F(SnapshotFormat, ACutSwappedOrLengthenedFileIsRefused) {
    const std::string sealed = encrypt(pattern(3 * chunk + 5), key).bytes;
    // Each sealed chunk is taken to be its 65536 plain bytes plus 17, i.e. 65553, following the
    // header.
    const std::size_t sealed_chunk = chunk + 17;
    // Cuts at zero, inside the header, just past it, at each chunk boundary and one byte short of
    // the end; even a cut exactly between chunks must be refused.
    for (const std::size_t length :
         {std::size_t(0), std::size_t(40), snapshot_header_size, snapshot_header_size + 1,
          snapshot_header_size + sealed_chunk, snapshot_header_size + 2 * sealed_chunk,
          snapshot_header_size + 3 * sealed_chunk, sealed.size() - 1}) {
        const Result opened = decrypt(sealed.substr(0, length), key);
        EXPECT_EQ(opened.outcome.kind(), OutcomeKind::refused) << length;
    }
    // A file ending cleanly after its first chunk must be reported as cut short, not merely as
    // damaged.
    EXPECT_NE(decrypt(sealed.substr(0, snapshot_header_size + sealed_chunk), key)
                  .outcome.reason()
                  .text.find("cut short"),
              std::string::npos);
    EXPECT_EQ(decrypt(sealed + "x", key).outcome.kind(), OutcomeKind::refused);
    // Exactly one full chunk of plain text; a byte appended after it must be reported as trailing
    // data.
    const std::string one_chunk = encrypt(pattern(chunk), key).bytes;
    EXPECT_NE(decrypt(one_chunk + "x", key).outcome.reason().text.find("more after its end"),
              std::string::npos);
    // Chunks two and three trade places; each is intact on its own, so a refusal shows that their
    // order is checked too.
    std::string swapped = sealed;
    swapped.replace(snapshot_header_size + sealed_chunk, sealed_chunk,
                    sealed.substr(snapshot_header_size + 2 * sealed_chunk, sealed_chunk));
    swapped.replace(snapshot_header_size + 2 * sealed_chunk, sealed_chunk,
                    sealed.substr(snapshot_header_size + sealed_chunk, sealed_chunk));
    EXPECT_EQ(decrypt(swapped, key).outcome.kind(), OutcomeKind::refused);
}

TEST_F(SnapshotFormat, ANewerFormatIsRefusedByNameAndAnUnknownOneAsDamaged) {
    const std::string sealed = encrypt("x", key).bytes;
    std::string newer = sealed;
    // The test expects byte 8 to hold the format number: setting it to 2 must produce a message
    // naming format 2.
    newer[8] = 2;
    const Outcome<SnapshotKdf> read = read_snapshot_kdf(newer);
    EXPECT_EQ(read.kind(), OutcomeKind::refused);
    EXPECT_NE(read.reason().text.find("newer Tessaroll (snapshot format 2)"), std::string::npos);
    // decrypt_snapshot must refuse with exactly the message read_snapshot_kdf gives.
    EXPECT_EQ(decrypt(newer, key).outcome.reason().text, read.reason().text);
    std::string unknown = sealed;
    // A format number of 0 is not taken for a newer format but is reported as damage.
    unknown[8] = 0;
    EXPECT_EQ(read_snapshot_kdf(unknown).problem(), Problem::damaged);
    // Bytes that do not start like a snapshot get their own message.
    EXPECT_NE(read_snapshot_kdf("SQLite format 3").reason().text.find("no Tessaroll snapshot"),
              std::string::npos);
    // A stretching that would take this machine's memory is refused before it is tried.
    std::string greedy = sealed;
    // Byte 21 is overwritten; read_snapshot_kdf must call the result damaged without running the
    // stretching.
    greedy[16 + 5] = 0x10;
    EXPECT_EQ(read_snapshot_kdf(greedy).problem(), Problem::damaged);
}

} // namespace
} // namespace tessaroll::testing
