// The settings store: the registered vaults, the active one and the sync mode, kept
// in "settings.json" in the per-user configuration folder. Nothing is cached: every
// operation reads the file, applies its change and writes the whole record back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace oq {

struct Vault {
    std::string name;
    std::string path;  // the vault's identity, compared byte for byte
    bool operator==(const Vault&) const = default;
};

struct Settings {
    std::vector<Vault> vaults;
    std::optional<std::string> active;
    std::optional<std::string> sync_mode;
    std::optional<std::string> vault_path;  // an earlier version's single vault; never kept
    bool operator==(const Settings&) const = default;
};

// Where the configuration folder is, or why it could not be worked out.
using ConfigDir = Result<std::string>;

// The settings file's path; creates the folder and its parents first.
// Errors: "config dir: …", "create config dir: …".
Result<std::string> settings_file(const ConfigDir& config_dir);

// Parses the file's text (already known to be UTF-8) and migrates `vault_path`.
Result<Settings> parse_settings(const std::string& text);
// The file's form: two-space indent, no final newline.
std::string settings_file_text(const Settings& s);
// The record sent to the interface: the same keys, compact.
std::string settings_json(const Settings& s);

Result<Settings> read_settings(const ConfigDir& config_dir);
Result<void> write_settings(const ConfigDir& config_dir, const Settings& s);

// The five commands.
Result<Settings> get_settings(const ConfigDir& config_dir);
Result<Settings> add_vault(const ConfigDir& config_dir, const std::string& name, const std::string& path);
Result<Settings> set_active_vault(const ConfigDir& config_dir, const std::string& path);
Result<Settings> remove_vault(const ConfigDir& config_dir, const std::string& path);
Result<Settings> set_sync_mode(const ConfigDir& config_dir, const std::string& mode);

}  // namespace oq
