// Where updates come from and who must have signed them, fixed when the program is
// built (CMake cache settings ORVO_UPDATE_ENDPOINTS and ORVO_UPDATE_PUBKEY; see README).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace oq {

struct UpdateConfig {
    std::vector<std::string> endpoints;  // HTTPS addresses of "latest.json", asked in order
    std::string public_key;              // the minisign public key: Base64 of the key file's text
    std::optional<std::string> ca_file;  // a PEM file trusted instead of the system's store (tests only)
};

// The configuration the build was made with. In a build with ORVO_UPDATE_TEST_SETTINGS
// on, the test settings of the environment are applied too (`with_test_settings`).
UpdateConfig build_update_config();

// Whether this build honours the test settings.
bool update_test_settings_enabled();

// The test settings, for end-to-end tests against a local release server:
//   ORVO_TEST_UPDATE_ENDPOINT  one manifest address replacing the configured ones
//   ORVO_TEST_UPDATE_CA        a PEM certificate file trusted instead of the system's store
//   ORVO_TEST_UPDATE_PUBKEY    the update key (Base64 of the key file's text)
// Empty or unset variables change nothing.
UpdateConfig with_test_settings(UpdateConfig config, const std::function<const char*(const char*)>& getenv);

}  // namespace oq
