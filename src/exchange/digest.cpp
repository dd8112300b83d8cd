/*
 * Computes MD5 hex digests and Base64 text with libcrypto functions that are looked up at run time
 * instead of linked. crypto() opens the library once and resolves every entry point the three
 * public functions need. Each public function asks crypto() first and gives an empty result (an
 * empty string or nothing) when the library or any of its symbols is missing. The decoder works
 * through an EVP encode context, which a unique_ptr frees on every path out.
 */
#include "exchange/digest.h"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <climits>
#include <memory>
#include <optional>

// Stringizes its argument. It is used through TESSAROLL_CRYPTO_LIBRARY so that
// OPENSSL_VERSION_MAJOR expands to its number before it is quoted.
#define TESSAROLL_TEXT(x) #x
// The soname carries the major version of the headers compiled against: a major of 3 gives
// "libcrypto.so.3". The functions found then match the declarations their pointer types are taken
// from.
#define TESSAROLL_CRYPTO_LIBRARY(major) "libcrypto.so." TESSAROLL_TEXT(major)

namespace tessaroll {

namespace {

// Only the attachments need libcrypto: it is loaded on their first use, so that no other command
// pays for its loading (about as much as a listing's own work).
struct Crypto {
    // Each pointer's type comes from the header's declaration, so calls through it are checked as
    // a direct call would be.
    decltype(&EVP_Digest) digest = nullptr;
    decltype(&EVP_md5) md5 = nullptr;
    decltype(&EVP_EncodeBlock) encode_block = nullptr;
    decltype(&EVP_ENCODE_CTX_new) context_new = nullptr;
    decltype(&EVP_ENCODE_CTX_free) context_free = nullptr;
    decltype(&EVP_DecodeInit) decode_init = nullptr;
    decltype(&EVP_DecodeUpdate) decode_update = nullptr;
    decltype(&EVP_DecodeFinal) decode_final = nullptr;
};

template <typename Function> bool find(void* library, const char* name, Function& function) {
    // True only when the symbol was found. FUNCTION holds what dlsym gave, cast to its type.
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Nothing when the library cannot be loaded; it stays loaded until the process ends.
const Crypto* crypto() {
    // A function-local static: the lambda runs once, on the first call. A failed load is kept as
    // nothing and is not tried again.
    static const std::optional<Crypto> loaded = []() -> std::optional<Crypto> {
        // RTLD_NOW resolves everything at load. RTLD_LOCAL keeps the library's symbols out of the
        // global namespace.
        void* library = dlopen(TESSAROLL_CRYPTO_LIBRARY(OPENSSL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        Crypto c;
        if (library == nullptr || !find(library, "EVP_Digest", c.digest) ||
            !find(library, "EVP_md5", c.md5) || !find(library, "EVP_EncodeBlock", c.encode_block) ||
            !find(library, "EVP_ENCODE_CTX_new", c.context_new) ||
            !find(library, "EVP_ENCODE_CTX_free", c.context_free) ||
            !find(library, "EVP_DecodeInit", c.decode_init) ||
            !find(library, "EVP_DecodeUpdate", c.decode_update) ||
            !find(library, "EVP_DecodeFinal", c.decode_final))
            return std::nullopt;
        return c;
    }();
    return loaded ? &*loaded : nullptr;
}

} // namespace

std::string md5_hex(std::string_view bytes) {
    const Crypto* c = crypto();
    // Room for any digest. MD5 writes 16 bytes, which become 32 digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (c == nullptr || c->digest(bytes.data(), bytes.size(), digest, &length, c->md5(), nullptr) != 1)
        return {};
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first: the byte 0xA7 gives "a7".
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 0x0f]);
    }
    return text;
}

std::string base64_encode(std::string_view bytes) {
    const Crypto* c = crypto();
    // The output length, 4 for every 3 bytes, must fit the int that EVP_EncodeBlock takes and
    // returns.
    if (c == nullptr || bytes.size() > static_cast<std::size_t>(INT_MAX / 4 * 3))
        return {};
    // Four characters per three bytes rounded up, plus one for the NUL that EVP_EncodeBlock
    // writes. For example, 5 bytes need 8 + 1. The resize below drops that NUL, since the count
    // returned leaves it out.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written =
        c->encode_block(reinterpret_cast<unsigned char*>(text.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(written < 0 ? 0 : static_cast<std::size_t>(written));
    return text;
}

std::optional<std::string> base64_decode(std::string_view text) {
    const Crypto* c = crypto();
    if (c == nullptr || text.size() > static_cast<std::size_t>(INT_MAX / 2))
        return std::nullopt;
    // EVP_DecodeBlock would count the padding as zero bytes; the streaming decoder does not.
    std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)> context(c->context_new(),
                                                                            c->context_free);
    if (!context)
        return std::nullopt;
    c->decode_init(context.get());
    // Three bytes per four characters, with 3 to spare. For example, 8 characters get 9 bytes of
    // room.
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    int length = 0;
    // A negative result means the text holds characters that are not Base64.
    if (c->decode_update(context.get(), out, &length, reinterpret_cast<const unsigned char*>(text.data()),
                         static_cast<int>(text.size())) < 0)
        return std::nullopt;
    int tail = 0;
    if (c->decode_final(context.get(), out + length, &tail) != 1)
        return std::nullopt;
    // What the update and the final call wrote, together.
    bytes.resize(static_cast<std::size_t>(length + tail));
    return bytes;
}

} // namespace tessaroll
