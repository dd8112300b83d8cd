// The reader of sync folder snapshots, on whatever a folder shared with others may hold.

#include "base/file_handles.h"
#include "exchange/sync_snapshot.h"
#include "fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

using namespace tessaroll;
using namespace tessaroll::fuzzing;

namespace {

// The seeds are sealed under this key: a zero salt at the cheapest stretching.
const SyncKey& fuzz_key() {
    static const SyncKey key = [] {
        SnapshotKdf kdf = cheapest_snapshot_kdf();
        kdf.salt.fill(0);
        return derive_sync_key("fuzz passphrase", kdf).value();
    }();
    return key;
}

std::string read_back(int fd) {
    std::string bytes;
    lseek(fd, 0, SEEK_SET);
    char buffer[8192];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, std::size_t(n));
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const int in = memfd_create("in", MFD_CLOEXEC);
    const int out = memfd_create("out", MFD_CLOEXEC);
    check(in >= 0 && out >= 0, "no memory file");
    check(write_all(in, input), "cannot write a memory file");
    lseek(in, 0, SEEK_SET);
    const Outcome<> opened = decrypt_snapshot(in, out, fuzz_key());
    const Outcome<SnapshotKdf> kdf = read_snapshot_kdf(input);
    check(opened || opened.kind() == OutcomeKind::refused, "a reading failed rather than refused");
    check(kdf || !opened, "opened a snapshot whose header is refused");
    if (opened) {
        // What passed every check seals again and opens to the same bytes.
        const std::string plain = read_back(out);
        check(plain.size() + snapshot_header_size < size, "opened more than was sealed");
        const int again = memfd_create("again", MFD_CLOEXEC);
        lseek(out, 0, SEEK_SET);
        check(encrypt_snapshot(out, again, fuzz_key()) ? true : false, "cannot seal again");
        const int back = memfd_create("back", MFD_CLOEXEC);
        lseek(again, 0, SEEK_SET);
        check(decrypt_snapshot(again, back, fuzz_key()) && read_back(back) == plain, "a round trip differs");
        close(again);
        close(back);
    }
    close(in);
    close(out);
    return 0;
}
