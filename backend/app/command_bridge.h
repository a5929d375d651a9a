// The command bridge: the backend's single entry for calls from the interface.
// A table maps each command name to its declared parameters and a handler. The
// bridge reads every argument by the camelCase of its parameter name, checks its
// JSON type, and stops at the first missing or mistyped one with an argument error
// that names the key and the command; unknown names are declined. A reply is the
// result as compact JSON or one error text.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace oq {

struct AppContext;

enum class ArgType { Text, Flag };

struct ParamSpec {
    std::string name;  // snake_case, as the handler names it; sent as camelCase
    ArgType type;
};

// Arguments after checking, in the declared order.
class CommandArgs {
public:
    explicit CommandArgs(std::vector<nlohmann::json> values) : m_values(std::move(values)) {}
    const std::string& text(size_t i) const { return m_values.at(i).get_ref<const std::string&>(); }
    bool flag(size_t i) const { return m_values.at(i).get<bool>(); }

private:
    std::vector<nlohmann::json> m_values;
};

// A handler returns its result already serialised as compact JSON ("null" for nothing).
using CommandHandler = std::function<Result<std::string>(AppContext&, const CommandArgs&)>;

struct Reply {
    bool ok = false;
    std::string body;  // compact JSON on success, the error text on failure
};

std::string camel_case(std::string_view snake);

class CommandTable {
public:
    void add(std::string name, std::vector<ParamSpec> params, CommandHandler handler);
    bool has(const std::string& name) const;
    std::vector<std::string> names() const;
    // The declared parameters of `name`, in order; null for an unknown name.
    const std::vector<ParamSpec>* params(const std::string& name) const;

    // Runs one call to completion on the calling thread. `args_json` is the raw
    // argument text (an empty text counts as an empty object).
    Reply call(const std::string& name, const std::string& args_json, AppContext& ctx) const;
    Reply call_json(const std::string& name, const nlohmann::json& args, AppContext& ctx) const;

private:
    struct Entry {
        std::vector<ParamSpec> params;
        CommandHandler handler;
    };
    std::map<std::string, Entry> m_entries;
};

}  // namespace oq
