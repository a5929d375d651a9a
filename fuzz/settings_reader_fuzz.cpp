// The settings reader against any file text: parse_settings on its own, then the store
// reading the same bytes from a settings file and running a command over it.
//
// Invariants: nothing throws; an error has a text; a parsed record has no leftover
// `vault_path`, and its file form and its interface form both read back to the same
// record; the store agrees with the parser (or refuses bytes that are not UTF-8); a
// command over a malformed file fails with the reader's error and leaves the file's
// bytes as they were; a command over a good file writes a file that reads back to the
// command's own result.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "common/text.h"
#include "fuzz_support.h"
#include "vault/settings.h"

using namespace oq;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const Result<Settings> parsed = fuzz::no_throw("parse_settings", [&] { return parse_settings(text); });
    if (!parsed) {
        FUZZ_CHECK(!parsed.error().empty());
    } else {
        FUZZ_CHECK(!parsed->vault_path);
        const std::string file_form = settings_file_text(*parsed);
        const std::string interface_form = settings_json(*parsed);
        FUZZ_CHECK(nlohmann::json::accept(interface_form));
        const auto from_file = parse_settings(file_form);
        FUZZ_CHECK(from_file && *from_file == *parsed);
        const auto from_interface = parse_settings(interface_form);
        FUZZ_CHECK(from_interface && *from_interface == *parsed);
    }

    // The same bytes as the settings file of a configuration folder.
    const ConfigDir config = fuzz::temp_root() + "/config";
    const std::string file = fuzz::temp_root() + "/config/settings.json";
    (void)settings_file(config);  // creates the folder
    fuzz::write_plain(file, text);

    const Result<Settings> read = fuzz::no_throw("read_settings", [&] { return read_settings(config); });
    if (!utf8_valid(text)) {
        FUZZ_CHECK(!read && read.error() == kNotUtf8);
    } else {
        FUZZ_CHECK(read.ok() == parsed.ok());
        if (read) FUZZ_CHECK(*read == *parsed);
        else FUZZ_CHECK(read.error() == parsed.error());
    }

    const Result<Settings> changed =
        fuzz::no_throw("set_sync_mode", [&] { return set_sync_mode(config, "manual"); });
    if (!read) {
        FUZZ_CHECK(!changed && changed.error() == read.error());
        FUZZ_CHECK(fuzz::read_plain(file) == text);  // a bad file loses nothing
        return 0;
    }
    FUZZ_CHECK(changed);
    FUZZ_CHECK(changed->sync_mode == std::optional<std::string>("manual"));
    FUZZ_CHECK(changed->vaults == read->vaults && changed->active == read->active);
    const Result<Settings> again = read_settings(config);
    FUZZ_CHECK(again && *again == *changed);
    return 0;
}
