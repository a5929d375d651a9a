/*
 * Runs the shell services the page may call, answers requests for interface files and turns
 * note-list bodies into requests. A service call is offered to the backend first, then looked up
 * in a fixed table whose rows work on the door. Refusals also go through done, so the caller gets
 * a reply either way. JSON is parsed without exceptions, so malformed input becomes an error
 * answer.
 */
#include "shell/front_door.h"

#include <tuple>

#include <nlohmann/json.hpp>

#include "common/media_type.h"
#include "shell/embedded_files.h"
#include "shell/opener.h"

namespace oq {

namespace {

// One row of the service table; run gets an empty arg when text_arg is null.
struct ShellService {
    std::string_view name;
    const char* text_arg;  // the one text argument it takes, or null
    void (*run)(FrontDoor& door, const std::string& arg, ReplyDone done);
};

const Reply kNull{true, "null"};

constexpr ShellService kShellServices[] = {
    {"open_url", "url",
     [](FrontDoor&, const std::string& url, ReplyDone done) {
         auto opened = open_external_url(url);
         done(opened ? kNull : Reply{false, opened.error()});
     }},
    {"pick_folder", "title", [](FrontDoor& door, const std::string& title, ReplyDone done) { door.pick_folder(title, std::move(done)); }},
    {"exit", nullptr,
     [](FrontDoor& door, const std::string&, ReplyDone done) {
         // done comes before quit, so the reply is handed over while the program is still up.
         done(kNull);
         door.quit(false);
     }},
    {"restart", nullptr,
     [](FrontDoor& door, const std::string&, ReplyDone done) {
         done(kNull);
         door.quit(true);
     }},
    {"start_drag", nullptr, [](FrontDoor& door, const std::string&, ReplyDone done) { door.start_drag(std::move(done)); }},
    {"toggle_maximize", nullptr,
     [](FrontDoor& door, const std::string&, ReplyDone done) { door.toggle_maximize(std::move(done)); }},
    {"stream_token", nullptr, [](FrontDoor& door, const std::string&, ReplyDone done) { door.stream_token(std::move(done)); }},
};

const ShellService* find_service(std::string_view name) {
    for (const ShellService& s : kShellServices)
        if (s.name == name) return &s;
    return nullptr;
}

}  // namespace

bool is_shell_service(std::string_view service) { return find_service(service) != nullptr; }

void call_shell_service(FrontDoor& door, BackendPort& backend, const std::string& service,
                        const std::string& args_json, ReplyDone done) {
    // The backend wins over a table row of the same name, and its services skip both the door's
    // offers check and the argument checks below.
    if (backend.provides_service(service)) return backend.call_service_async(service, args_json, std::move(done));
    const ShellService* s = find_service(service);
    if (!s || !door.offers(service))
        return done(Reply{false, "shell service `" + service + "` is not available" + std::string(door.where())});
    // Empty text counts as {}, so exit works without arguments. Text that fails to parse gives a
    // discarded value, which is not an object and is refused below.
    const nlohmann::json args =
        args_json.empty() ? nlohmann::json::object() : nlohmann::json::parse(args_json, nullptr, /*allow_exceptions=*/false);
    if (!args.is_object()) return done(Reply{false, "invalid arguments for shell service `" + service + "`"});
    std::string arg;
    if (s->text_arg) {
        auto it = args.find(s->text_arg);
        if (it == args.end() || !it->is_string())
            return done(Reply{false, "invalid argument `" + std::string(s->text_arg) + "` for shell service `" + service +
                                         "`: expected a string"});
        arg = it->get<std::string>();
    }
    s->run(door, arg, std::move(done));
}

bool is_page_path(std::string_view url_path) { return url_path.empty() || url_path == "/" || url_path == "/index.html"; }

StaticAnswer static_answer(std::string_view url_path) {
    const auto files = embedded_files();
    if (const EmbeddedFile* f = find_embedded_file(files, url_path))
        return {200, media_type_for(f->path), {reinterpret_cast<const char*>(f->data), f->size}};
    // The fallback page needs a wholly empty bundle; with other files embedded but no index.html,
    // the entry path gets the 404.
    if (files.empty() && is_page_path(url_path))
        return {200, "text/html; charset=utf-8", interface_missing_page()};
    return {404, "text/plain; charset=utf-8", "not found\n"};
}

Result<NoteStreamRequest> note_list_request(std::string_view body, NoteStream what) {
    const auto args = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (!args.is_object()) return error("invalid argument `vaultPath`: expected a string");
    NoteStreamRequest request;
    request.what = what;
    // Each tuple holds a key, the field it fills and whether it must be present. An optional key
    // may be absent but not null: "before": null is an error.
    for (auto [name, into, needed] : {std::tuple{"vaultPath", &request.vault_path, true},
                                      std::tuple{"from", &request.from, false},
                                      std::tuple{"before", &request.before, false}}) {
        const auto it = args.find(name);
        if (it == args.end() && !needed) continue;
        if (it == args.end() || !it->is_string()) return error(std::string("invalid argument `") + name + "`: expected a string");
        *into = it->get<std::string>();
    }
    if (const auto it = args.find("parts"); it != args.end()) {
        // The type test comes first, so -1, 2.0 and "2" are refused before the value is read. The
        // range is tested on the wide value, so the cast below cannot cut off a large number.
        if (!it->is_number_unsigned() || it->get<unsigned long long>() < 1 || it->get<unsigned long long>() > kMaxNoteParts)
            return error("invalid argument `parts`: expected a whole number from 1 to " + std::to_string(kMaxNoteParts));
        request.parts = static_cast<unsigned>(it->get<unsigned long long>());
    }
    return request;
}

}  // namespace oq
