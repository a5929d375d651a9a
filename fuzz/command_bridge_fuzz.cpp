// The bridge's argument extraction for every registered command: the input is a
// command name, a newline, and the raw argument text as a page would send it.
//
// Each call goes through a table with the registered names and parameter lists whose
// handlers only read their arguments back. Invariants: nothing throws; a handler runs
// exactly when the text is empty or a JSON object holding every declared key with
// its declared type, and then sees those values in the declared order; otherwise the
// reply is an error naming the command. The settings commands also run for real,
// against a settings file in a temporary configuration folder: their replies must
// match the checking table's errors, and a success is a settings record that the
// file on disk agrees with.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app_context.h"
#include "app/commands.h"
#include "fuzz_support.h"
#include "vault/settings.h"

using namespace oq;
using nlohmann::json;

namespace {

const std::set<std::string> kSettingsCommands = {"get_settings", "add_vault", "set_active_vault", "remove_vault",
                                                 "set_sync_mode"};
const char* const kStartSettings =
    R"({"vaults":[{"name":"Notes","path":"/v/notes"},{"name":"Work","path":"/v/work"}],"active":"/v/notes","sync_mode":null})";

struct Seen {
    bool ran = false;
    std::vector<json> values;
};

struct Fixture {
    AppContext ctx;
    CommandTable real = make_command_table();
    CommandTable checking;
    Seen seen;

    Fixture() {
        for (const std::string& name : real.names()) {
            const std::vector<ParamSpec> params = *real.params(name);
            checking.add(name, params, [this, params](AppContext&, const CommandArgs& args) -> Result<std::string> {
                seen.ran = true;
                for (size_t i = 0; i < params.size(); ++i)
                    seen.values.push_back(params[i].type == ArgType::Text ? json(args.text(i)) : json(args.flag(i)));
                return std::string("null");
            });
        }
    }
};

Fixture* fixture = nullptr;

// What the page's text should give: the argument object, or nothing when the text is
// not an object.
std::optional<json> argument_object(const std::string& body) {
    if (body.empty()) return json::object();
    json doc = json::parse(body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    return doc;
}

bool has_declared_types(const json& args, const std::vector<ParamSpec>& params) {
    for (const ParamSpec& p : params) {
        auto it = args.find(camel_case(p.name));
        if (it == args.end() || (p.type == ArgType::Text ? !it->is_string() : !it->is_boolean())) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The real settings commands find their file under XDG_CONFIG_HOME.
    ::setenv("XDG_CONFIG_HOME", (fuzz::temp_root() + "/config").c_str(), 1);
    fixture = new Fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string name = input.substr(0, newline);
    const std::string body = newline == std::string::npos ? std::string() : input.substr(newline + 1);

    Fixture& f = *fixture;
    f.seen = Seen{};
    const Reply reply = fuzz::no_throw("CommandTable::call", [&] { return f.checking.call(name, body, f.ctx); });

    const std::vector<ParamSpec>* params = f.real.params(name);
    if (!params) {
        FUZZ_CHECK(!f.seen.ran && !reply.ok);
        FUZZ_CHECK(reply.body == "unknown command `" + name + "`");
        FUZZ_CHECK(f.real.call(name, body, f.ctx).body == reply.body);
        return 0;
    }

    const std::optional<json> args = argument_object(body);
    const bool acceptable = args && has_declared_types(*args, *params);
    FUZZ_CHECK(f.seen.ran == acceptable);
    if (acceptable) {
        FUZZ_CHECK(reply.ok && reply.body == "null");
        FUZZ_CHECK(f.seen.values.size() == params->size());
        for (size_t i = 0; i < params->size(); ++i)
            FUZZ_CHECK(f.seen.values[i] == args->at(camel_case((*params)[i].name)));
    } else {
        FUZZ_CHECK(!reply.ok);
        FUZZ_CHECK(reply.body.starts_with("invalid argument"));
        FUZZ_CHECK(reply.body.find("command `" + name + "`") != std::string::npos);
    }

    if (!kSettingsCommands.count(name)) return 0;
    const std::string file = *f.ctx.config_dir() + "/settings.json";
    (void)settings_file(f.ctx.config_dir());
    fuzz::write_plain(file, kStartSettings);
    const Reply real = fuzz::no_throw("settings command", [&] { return f.real.call(name, body, f.ctx); });
    if (!acceptable) {
        FUZZ_CHECK(!real.ok && real.body == reply.body);
        FUZZ_CHECK(fuzz::read_plain(file) == kStartSettings);
        return 0;
    }
    FUZZ_CHECK(real.ok);
    const Result<Settings> answered = parse_settings(real.body);
    FUZZ_CHECK(answered);
    const Result<Settings> stored = read_settings(f.ctx.config_dir());
    FUZZ_CHECK(stored && *stored == *answered);
    return 0;
}
