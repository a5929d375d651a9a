// The credential store for the one secret the application keeps: the AI gateway
// key. An interface with the system's store (libsecret's Secret Service on Linux)
// and an in-memory fake for tests. The key never appears in an error text.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/result.h"

namespace oq {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored key, or nothing when none is stored.
    virtual Result<std::optional<std::string>> get() = 0;
    virtual Result<void> set(const std::string& key) = 0;
    // Removing a key that is not stored succeeds.
    virtual Result<void> remove() = 0;
};

// The operating system's credential store. Its calls block (they go over D-Bus), so
// they belong on the command thread. Without a Secret Service each call fails with
// "credential store unavailable: <reason>".
std::shared_ptr<SecretStore> make_system_secret_store();

// Keeps the key in memory; `fail_with` makes every call fail with that text.
class MemorySecretStore final : public SecretStore {
public:
    Result<std::optional<std::string>> get() override;
    Result<void> set(const std::string& key) override;
    Result<void> remove() override;

    std::optional<std::string> value;
    std::optional<std::string> fail_with;
};

}  // namespace oq
