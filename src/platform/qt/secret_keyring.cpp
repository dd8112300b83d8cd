/*
 * Reads and stores the sync folder key in the desktop keyring with libsecret's blocking password
 * calls, under one schema whose only attribute is the salt, so each salt has a key of its own.
 * Both calls give up at once without a session bus address. Errors are freed and read as no key or
 * as false.
 */
#include "platform/qt/secret_keyring.h"

#include <libsecret/secret.h>

#include <cstdlib>

namespace tessaroll {

namespace {

const SecretSchema* sync_key_schema() {
    // The schema is static, so the pointer stays valid for every call; the entry with a null name
    // ends the attribute list.
    static const SecretSchema schema = {
        "com.ovel.Tessaroll.SyncKey",
        SECRET_SCHEMA_NONE,
        {{"salt", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

bool session_bus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // An empty address counts as no bus.
    return address != nullptr && *address != '\0';
}

} // namespace

std::optional<std::string> SecretKeyring::sync_key(const std::string& salt) {
    if (!session_bus())
        return std::nullopt;
    GError* error = nullptr;
    gchar* found =
        secret_password_lookup_sync(sync_key_schema(), nullptr, &error, "salt", salt.c_str(), nullptr);
    // The error is dropped, so a lookup that fails reads the same as a key that is not there.
    if (error != nullptr)
        g_error_free(error);
    if (found == nullptr)
        return std::nullopt;
    // The key is copied before secret_password_free releases libsecret's string.
    std::string key(found);
    secret_password_free(found);
    return key;
}

bool SecretKeyring::keep_sync_key(const std::string& salt, const std::string& key) {
    if (!session_bus())
        return false;
    GError* error = nullptr;
    const gboolean kept =
        secret_password_store_sync(sync_key_schema(), SECRET_COLLECTION_DEFAULT, "Tessaroll sync folder key",
                                   key.c_str(), nullptr, &error, "salt", salt.c_str(), nullptr);
    if (error != nullptr)
        g_error_free(error);
    return kept != FALSE;
}

} // namespace tessaroll
