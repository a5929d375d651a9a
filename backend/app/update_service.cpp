/*
 * Answers the page's update calls and app_info. The call is parsed on the caller's thread, where
 * app_info, update_close and argument errors are also answered; checks and installs are posted to
 * the worker and answer from there. A check that finds a new version stores the offer under a
 * fresh number, and a later install or close names the offer by that number. The map of offers is
 * used from both threads, so m_mutex guards it.
 */
#include "app/update_service.h"

#include <cstdio>
#include <random>

#include <nlohmann/json.hpp>

#include "common/identity.h"
#include "common/process.h"

namespace oq {

namespace {

using json = nlohmann::ordered_json;

// Without the replace handler, dump throws on text that is not valid UTF-8, such as a stray byte
// in release notes; with it the bad bytes become U+FFFD.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

Reply ok_json(const json& j) { return Reply{true, dump(j)}; }
Reply failed(std::string text) { return Reply{false, std::move(text)}; }

json text_or_null(const std::string& s) { return s.empty() ? json(nullptr) : json(s); }

const char* event_name(DownloadEventKind kind) {
    switch (kind) {
        case DownloadEventKind::Started: return "Started";
        case DownloadEventKind::Progress: return "Progress";
        case DownloadEventKind::Finished: return "Finished";
    }
    return "";
}

// Tells this run of the program from the next one (a restart keeps address and token).
const std::string& instance_id() {
    // Built once, on first use, and thread-safe as a function-local static. Four 32-bit values at
    // eight hex digits each give 32 characters; `part` has a ninth byte for the terminating NUL.
    static const std::string id = [] {
        std::random_device random;
        std::string s;
        for (int i = 0; i < 4; ++i) {
            char part[9];
            std::snprintf(part, sizeof part, "%08x", random());
            s += part;
        }
        return s;
    }();
    return id;
}

}  // namespace

UpdateService::UpdateService(EventSink& events) : m_events(events) {
    UpdateConfig config = build_update_config();
    CurlOptions curl;
    // Copied here because `config` is moved into the updater below.
    curl.ca_file = config.ca_file;
    // The client gets the flag's address, so m_cancel must outlive it: it is declared before
    // m_http and therefore destroyed after it.
    curl.cancel = &m_cancel;
    m_http = make_curl_http_client(std::move(curl));
    auto executable = running_executable();
    if (executable) m_updater = std::make_unique<Updater>(std::move(config), kVersion, *executable, *m_http);
    else m_unavailable = executable.error();
}

UpdateService::UpdateService(EventSink& events, UpdateConfig config, std::string version,
                             Result<std::string> executable, std::unique_ptr<HttpClient> http)
    : m_events(events), m_http(std::move(http)) {
    if (executable) m_updater = std::make_unique<Updater>(std::move(config), std::move(version), *executable, *m_http);
    else m_unavailable = executable.error();
}

// The body runs before any member is destroyed, so the flag is already up when m_worker, the first
// member to go, joins its thread.
UpdateService::~UpdateService() { m_cancel = true; }

bool UpdateService::provides(std::string_view service) {
    return service == "update_check" || service == "update_download_and_install" || service == "update_close" ||
           service == "app_info";
}

void UpdateService::call_async(const std::string& service, const std::string& args_json,
                               std::function<void(Reply)> done) {
    // Malformed text yields a discarded value instead of an exception. That is not an object
    // either, so it gets the same error as valid JSON of the wrong kind, such as `[1]`.
    json args = args_json.empty() ? json::object() : json::parse(args_json, nullptr, /*allow_exceptions=*/false);
    if (!args.is_object()) return done(failed("invalid arguments for shell service `" + service + "`"));

    if (service == "app_info") return done(ok_json({{"name", kProductName}, {"version", std::string(kVersion)}, {"instance", instance_id()}}));

    // Stays 0 for update_check, which ignores it; real handles start at 1.
    std::uint64_t rid = 0;
    if (service != "update_check") {
        auto it = args.find("rid");
        // Whole numbers from 0 up pass; -1, 1.5 and "1" are refused.
        if (it == args.end() || !it->is_number_unsigned())
            return done(failed("invalid argument `rid` for shell service `" + service + "`: expected a number"));
        rid = it->get<std::uint64_t>();
    }
    if (service == "update_close") {
        std::lock_guard lock(m_mutex);
        // Erasing an unknown number does nothing, so closing a handle twice also answers null.
        m_offers.erase(rid);
        return done(Reply{true, "null"});
    }
    // `this` stays valid inside the task because the worker is joined before the other members are
    // destroyed.
    m_worker.post([this, service, rid, done = std::move(done)] {
        done(service == "update_check" ? check() : download_and_install(rid));
    });
}

Reply UpdateService::check() {
    if (!m_updater) return failed("updates are unavailable: " + m_unavailable);
    auto offer = m_updater->check();
    if (!offer) return failed(offer.error());
    // Two layers: an empty outer result was a failed check, an empty inner one means there is
    // nothing to offer.
    if (!*offer) return Reply{true, "null"};
    const UpdateOffer& o = **offer;
    std::uint64_t rid;
    {
        std::lock_guard lock(m_mutex);
        rid = m_next_rid++;
        m_offers.emplace(rid, o);
    }
    // Parsed again so that the reply carries it as nested JSON and not as a quoted string. Text
    // that does not parse becomes null and the check still succeeds.
    json raw = json::parse(o.raw_json, nullptr, /*allow_exceptions=*/false);
    return ok_json({{"rid", rid},
                    {"version", o.version},
                    {"currentVersion", o.current_version},
                    {"date", text_or_null(o.date)},
                    {"body", text_or_null(o.body)},
                    {"rawJson", raw.is_discarded() ? json(nullptr) : raw}});
}

Reply UpdateService::download_and_install(std::uint64_t rid) {
    // Works on a copy, so the lock is not held through the download and update_close can drop the
    // entry meanwhile. The entry is not removed here, so a failed install can be tried again with
    // the same number.
    UpdateOffer offer;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_offers.find(rid);
        if (it == m_offers.end()) return failed("unknown update " + std::to_string(rid) + ": check for updates again");
        offer = it->second;
    }
    if (!m_updater) return failed("updates are unavailable: " + m_unavailable);
    auto installed = m_updater->download_and_install(offer, [&](const DownloadEvent& e) {
        json data = json::object();
        // The length is left out when it is not known, so the page must cope with a "Started"
        // without it.
        if (e.kind == DownloadEventKind::Started && e.content_length) data["contentLength"] = *e.content_length;
        if (e.kind == DownloadEventKind::Progress) data["chunkLength"] = e.chunk_length;
        m_events.emit("update-progress", dump({{"rid", rid}, {"event", event_name(e.kind)}, {"data", data}}));
    });
    if (!installed) return failed(installed.error());
    return Reply{true, "null"};
}

}  // namespace oq
