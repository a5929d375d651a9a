/*
 * Takes a command name and its JSON argument text through to one reply. The raw-text entry parses
 * and hands over to the JSON entry, which checks the declared parameters, lines their values up in
 * declared order and runs the handler, which reads them by index. Each refusal, handler error or
 * standard exception on the way ends as a failed reply. Calls leave the table unchanged, so it is
 * to be filled before they start.
 */
#include "app/command_bridge.h"

#include <exception>

namespace oq {

// Drops each underscore and raises the letter right after it: "vault_path" gives "vaultPath",
// "a__b" gives "aB". A digit uses up the raise, so "a_1b" gives "a1b".
std::string camel_case(std::string_view snake) {
    std::string out;
    out.reserve(snake.size());
    bool upper = false;
    for (char c : snake) {
        if (c == '_') {
            // Leading underscores raise nothing: "_path" gives "path".
            upper = !out.empty();
            continue;
        }
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        out.push_back(c);
        upper = false;
    }
    return out;
}

void CommandTable::add(std::string name, std::vector<ParamSpec> params, CommandHandler handler) {
    // Adding a name again replaces its parameters and handler.
    m_entries[std::move(name)] = Entry{std::move(params), std::move(handler)};
}

bool CommandTable::has(const std::string& name) const { return m_entries.count(name) != 0; }

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    // The map keeps its keys sorted, so the names come out in that order and not as they were
    // added.
    for (const auto& [name, entry] : m_entries) out.push_back(name);
    return out;
}

const std::vector<ParamSpec>* CommandTable::params(const std::string& name) const {
    auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : &it->second.params;
}

Reply CommandTable::call(const std::string& name, const std::string& args_json, AppContext& ctx) const {
    // An unknown name is reported as such even when its argument text is not valid JSON.
    if (!has(name)) return call_json(name, nlohmann::json::object(), ctx);
    nlohmann::json args = nlohmann::json::object();
    if (!args_json.empty()) {
        try {
            args = nlohmann::json::parse(args_json, nullptr, /*allow_exceptions=*/false);
        } catch (const std::exception& e) {  // out of memory: the caller still gets its reply
            return Reply{false, std::string("internal error in `") + name + "`: " + e.what()};
        }
        if (args.is_discarded())
            return Reply{false, "invalid arguments for command `" + name + "`: not valid JSON"};
    }
    return call_json(name, args, ctx);
}

Reply CommandTable::call_json(const std::string& name, const nlohmann::json& args, AppContext& ctx) const {
    auto it = m_entries.find(name);
    if (it == m_entries.end()) return Reply{false, "unknown command `" + name + "`"};
    const Entry& entry = it->second;
    // Valid JSON of another kind, such as [1], gets this far and is refused before keys are looked
    // up.
    if (!args.is_object())
        return Reply{false, "invalid arguments for command `" + name + "`: expected a JSON object"};

    std::vector<nlohmann::json> values;
    values.reserve(entry.params.size());
    // Goes by the declared parameters, so extra keys in the call are ignored.
    for (const ParamSpec& p : entry.params) {
        const std::string key = camel_case(p.name);
        auto found = args.find(key);
        if (found == args.end())
            return Reply{false, "invalid argument `" + key + "` for command `" + name + "`: missing required key"};
        // Types are not converted: the text "true" is no flag, and a null counts as mistyped, not
        // as missing.
        const bool ok = p.type == ArgType::Text ? found->is_string() : found->is_boolean();
        if (!ok) {
            const char* want = p.type == ArgType::Text ? "a string" : "a boolean";
            return Reply{false, "invalid argument `" + key + "` for command `" + name + "`: expected " + want +
                                    ", got " + found->type_name()};
        }
        values.push_back(*found);
    }

    // Handlers report failures as values; an exception that escapes one anyway (out of
    // memory, no threads left) becomes an error reply instead of ending the process.
    try {
        Result<std::string> result = entry.handler(ctx, CommandArgs(std::move(values)));
        if (!result.ok()) return Reply{false, result.error()};
        return Reply{true, std::move(result).value()};
    } catch (const std::exception& e) {
        return Reply{false, std::string("internal error in `") + name + "`: " + e.what()};
    }
}

}  // namespace oq
