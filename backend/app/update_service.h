// The updater as the shell offers it to the interface, beside the command table:
//
//   update_check {}                      → null, or the update handle
//        {"rid", "version", "currentVersion", "date", "body", "rawJson"}
//   update_download_and_install {rid}    → null once the new version is in place;
//        meanwhile the event "update-progress" carries {"rid", "event", "data"}:
//        "Started" {contentLength?}, "Progress" {chunkLength}, "Finished" {}
//   update_close {rid}                   → null; forgets the handle
//   app_info {}                          → {"name", "version", "instance"} (instance: an
//        id of this run of the program, new after every restart)
//
// Update work runs on its own thread, never on the command thread or the GUI thread;
// the reply comes through `done` from that thread. Restarting is process control's
// job (the front doors' `restart`).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app/command_bridge.h"
#include "app/command_thread.h"
#include "common/event_sink.h"
#include "update/updater.h"

namespace oq {

class UpdateService {
public:
    // The build's configuration, the application's version and running executable, and
    // HTTPS through libcurl.
    explicit UpdateService(EventSink& events);
    // For tests: any configuration, version, executable and HTTP client.
    UpdateService(EventSink& events, UpdateConfig config, std::string version, Result<std::string> executable,
                  std::unique_ptr<HttpClient> http);
    ~UpdateService();  // abandons a running download, then joins
    UpdateService(const UpdateService&) = delete;
    UpdateService& operator=(const UpdateService&) = delete;

    static bool provides(std::string_view service);
    void call_async(const std::string& service, const std::string& args_json, std::function<void(Reply)> done);

private:
    Reply check();
    Reply download_and_install(std::uint64_t rid);

    EventSink& m_events;
    std::atomic<bool> m_cancel{false};
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<Updater> m_updater;  // null when the executable is unknown
    std::string m_unavailable;           // why, then
    std::mutex m_mutex;
    std::map<std::uint64_t, UpdateOffer> m_offers;
    std::uint64_t m_next_rid = 1;
    CommandThread m_worker;  // declared last: joins before the rest goes
};

}  // namespace oq
