// The Secret Service (gnome-keyring, KWallet, ...) through libsecret: one item in
// the default collection, found by the schema and its one attribute.
#include <libsecret/secret.h>

#include "secrets/secret_store.h"

namespace oq {

namespace {

const SecretSchema* gateway_key_schema() {
    // Static, so the pointer handed to libsecret stays valid. The entry with a null name ends the
    // attribute list.
    static const SecretSchema schema = {
        "digital.orvo.quirn.gateway-key",
        SECRET_SCHEMA_NONE,
        {
            {"item", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// Part of the search: with another value, a key already stored would no longer be found. The label
// below is only for display.
constexpr const char* kItem = "ai-gateway-key";
constexpr const char* kLabel = "Orvo Quirn AI Gateway key";

// Takes over `e` and frees it, after copying its message. Null is allowed and gives "unknown
// error".
Error unavailable(GError* e) {
    std::string text = "credential store unavailable: ";
    text += e && e->message ? e->message : "unknown error";
    if (e) g_error_free(e);
    return error(std::move(text));
}

class LibsecretStore final : public SecretStore {
public:
    Result<std::optional<std::string>> get() override {
        GError* e = nullptr;
        // The attribute pairs are variadic and must end with nullptr. A null result means "not
        // stored" only when `e` is unset too, so the error is checked first.
        gchar* found = secret_password_lookup_sync(gateway_key_schema(), nullptr, &e, "item", kItem, nullptr);
        if (e) return unavailable(e);
        if (!found) return std::optional<std::string>{};
        std::string key(found);
        secret_password_free(found);
        return std::optional<std::string>{std::move(key)};
    }

    Result<void> set(const std::string& key) override {
        GError* e = nullptr;
        // An item with the same attributes is replaced, not doubled.
        const gboolean ok = secret_password_store_sync(gateway_key_schema(), SECRET_COLLECTION_DEFAULT, kLabel,
                                                       key.c_str(), nullptr, &e, "item", kItem, nullptr);
        if (e || !ok) return unavailable(e);
        return {};
    }

    Result<void> remove() override {
        GError* e = nullptr;
        // The returned false can also mean that nothing matched, so only `e` counts as failure.
        secret_password_clear_sync(gateway_key_schema(), nullptr, &e, "item", kItem, nullptr);
        if (e) return unavailable(e);
        return {};
    }
};

}  // namespace

std::shared_ptr<SecretStore> make_system_secret_store() { return std::make_shared<LibsecretStore>(); }

}  // namespace oq
