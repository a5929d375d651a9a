/*
 * Keeps the key in an optional and checks `fail_with` before touching it, so a forced failure
 * leaves the value unchanged.
 */
#include "secrets/secret_store.h"

namespace oq {

Result<std::optional<std::string>> MemorySecretStore::get() {
    if (fail_with) return error(*fail_with);
    return value;
}

Result<void> MemorySecretStore::set(const std::string& key) {
    if (fail_with) return error(*fail_with);
    value = key;
    return {};
}

Result<void> MemorySecretStore::remove() {
    if (fail_with) return error(*fail_with);
    value.reset();
    return {};
}

}  // namespace oq
