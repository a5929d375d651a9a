// The desktop window: one GTK window ("main") holding a WebKit web view that loads
// the embedded interface from the app:// scheme.
//
// The page reaches the backend through two script-message handlers with replies:
//   window.webkit.messageHandlers.oqInvoke.postMessage({cmd, args}) → a promise of the
//     command's compact JSON reply (as a string), rejected with the error text;
//   window.webkit.messageHandlers.oqShell.postMessage({service, args}) → the shell
//     services of shell/front_door.h: open_url {url}, pick_folder {title}, exit {},
//     restart {}, the backend's (the updater's, app_info), and for the page's drag
//     regions start_drag {} and toggle_maximize {}.
// Commands run on the command thread; their replies come back through the GTK main
// loop. Backend events reach the page as window.__oqEmit(name, payload).
// The page's AI gateway client posts to app://main/api/gateway; the request is
// forwarded on a thread of its own and the answer streams back through the scheme
// response as it arrives (common/gateway_forward.h).
// The note list comes from app://main/api/notes (POST {vaultPath}) as a streamed answer
// (app/note_stream.h, BackendPort::stream_notes_async), not as one script message; the route needs the per-run
// token that only the page's own script-message bridge hands out (`stream_token`).
#include "shell/desktop.h"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/identity.h"
#include "common/process.h"
#include "shell/chunk_stream.h"
#include "shell/deflate_pack.h"
#include "shell/embedded_files.h"
#include "shell/font_stacks.h"
#include "shell/front_door.h"
#include "shell/gateway_route.h"
#include "shell/guards.h"
#include "shell/opener.h"
#include "shell/page_scripts.h"
#include "shell/window_chrome.h"

namespace oq {

namespace {

constexpr const char* kScheme = "app";
constexpr const char* kEntryUrl = "app://main/index.html";
constexpr int kWidth = 1400, kHeight = 900, kMinWidth = 900, kMinHeight = 600;

enum class Ending { Exit, Restart };

class DesktopDoor final : public FrontDoor {
public:
    bool offers(std::string_view service) const override { return is_shell_service(service); }
    void quit(bool restart) override;
    void pick_folder(const std::string& title, ReplyDone done) override;
    void start_drag(ReplyDone done) override;
    void toggle_maximize(ReplyDone done) override;
    void stream_token(ReplyDone done) override;
};

struct Desktop {
    std::unique_ptr<BackendPort> backend;
    DesktopDoor door;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    Ending ending = Ending::Exit;
    std::string stream_token;  // required by the note-list route
};

// The one desktop of this process; cleared before it goes so that late callbacks
// (an event from the watch thread, a reply after the window closed) find nothing.
Desktop* g_desktop = nullptr;

std::string js_string(const std::string& s) {
    return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// ---- events to the page ----------------------------------------------------------

struct PendingEvent {
    std::string script;
};

class DesktopEvents final : public EventSink {
public:
    void emit(const std::string& event, const std::string& payload_json) override {
        auto* pending = new PendingEvent{"window.__oqEmit && window.__oqEmit(" + js_string(event) + ", " +
                                         payload_json + ");"};
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* e = static_cast<PendingEvent*>(data);
                if (g_desktop && g_desktop->view)
                    webkit_web_view_evaluate_javascript(g_desktop->view, e->script.c_str(), -1, nullptr, nullptr,
                                                        nullptr, nullptr, nullptr);
                return G_SOURCE_REMOVE;
            },
            pending, [](gpointer data) { delete static_cast<PendingEvent*>(data); });
    }
};

// ---- replies -----------------------------------------------------------------------

// A script-message reply that is answered later, on the main loop.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    Reply result;
};

PendingReply* hold_reply(WebKitScriptMessageReply* reply, JSCValue* message) {
    return new PendingReply{webkit_script_message_reply_ref(reply),
                            JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))), {}};
}

void answer_now(PendingReply* p) {
    if (p->result.ok) {
        JSCValue* value = jsc_value_new_string(p->context, p->result.body.c_str());
        webkit_script_message_reply_return_value(p->reply, value);
        g_object_unref(value);
    } else {
        webkit_script_message_reply_return_error_message(p->reply, p->result.body.c_str());
    }
    webkit_script_message_reply_unref(p->reply);
    g_object_unref(p->context);
    delete p;
}

// Answers from any thread: the reply is sent from the main loop.
void answer_later(PendingReply* p, Reply result) {
    p->result = std::move(result);
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            answer_now(static_cast<PendingReply*>(data));
            return G_SOURCE_REMOVE;
        },
        p, nullptr);
}

void answer_error(WebKitScriptMessageReply* reply, const std::string& text) {
    webkit_script_message_reply_return_error_message(reply, text.c_str());
}

// The message's `name_key` text and its `args` as JSON text ("{}" when absent).
bool read_message(JSCValue* message, const char* name_key, std::string& name, std::string& args_json) {
    if (!jsc_value_is_object(message)) return false;
    JSCValue* n = jsc_value_object_get_property(message, name_key);
    const bool has_name = n && jsc_value_is_string(n);
    if (has_name) {
        gchar* s = jsc_value_to_string(n);
        name = s;
        g_free(s);
    }
    if (n) g_object_unref(n);
    if (!has_name) return false;
    JSCValue* a = jsc_value_object_get_property(message, "args");
    if (!a || jsc_value_is_undefined(a) || jsc_value_is_null(a)) {
        args_json = "{}";
    } else {
        gchar* json = jsc_value_to_json(a, 0);
        args_json = json ? json : "";
        g_free(json);
    }
    if (a) g_object_unref(a);
    return !args_json.empty();
}

// ---- oqInvoke: the command bridge ------------------------------------------------------

gboolean on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
    std::string cmd, args;
    if (!read_message(message, "cmd", cmd, args)) {
        answer_error(reply, "invalid call: expected {cmd: <command name>, args: {...}}");
        return TRUE;
    }
    if (!g_desktop) {
        answer_error(reply, "the application is shutting down");
        return TRUE;
    }
    PendingReply* pending = hold_reply(reply, message);
    g_desktop->backend->call_async(std::move(cmd), std::move(args),
                                   [pending](Reply r) { answer_later(pending, std::move(r)); });
    return TRUE;
}

// ---- oqShell: the shell services ---------------------------------------------------------

void DesktopDoor::quit(bool restart) {
    if (!g_desktop) return;
    g_desktop->ending = restart ? Ending::Restart : Ending::Exit;
    g_idle_add(
        [](gpointer) -> gboolean {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

void on_folder_chosen(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<ReplyDone> done(static_cast<ReplyDone*>(data));
    std::string reply = "null";
    if (response == GTK_RESPONSE_ACCEPT) {
        gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        if (path) reply = js_string(path);
        g_free(path);
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
    (*done)(Reply{true, reply});
}

void DesktopDoor::pick_folder(const std::string& title, ReplyDone done) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        title.c_str(), GTK_WINDOW(g_desktop->window), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
        GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    // Open on the home folder rather than the recent-files list, which holds no folders.
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), g_get_home_dir());
    g_signal_connect(dialog, "response", G_CALLBACK(on_folder_chosen), new ReplyDone(std::move(done)));
    gtk_widget_show(dialog);
}

// Moves the window from the page's drag regions (the page script asks on a primary
// press there). Answers whether a move started: not when the button was already up.
void DesktopDoor::start_drag(ReplyDone done) {
    const MoveStart started = begin_window_move(GTK_WINDOW(g_desktop->window));
    done(Reply{true, started == MoveStart::Started ? "true" : "false"});
}

void DesktopDoor::toggle_maximize(ReplyDone done) {
    toggle_window_maximized(GTK_WINDOW(g_desktop->window));
    done(Reply{true, "null"});
}

// The note-list route's token, as a JSON string ("null" when there is none).
void DesktopDoor::stream_token(ReplyDone done) {
    const std::string& token = g_desktop->stream_token;
    done(Reply{true, token.empty() ? "null" : js_string(token)});
}

gboolean on_shell(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
    std::string service, args_json;
    if (!read_message(message, "service", service, args_json)) {
        answer_error(reply, "invalid call: expected {service: <service name>, args: {...}}");
        return TRUE;
    }
    if (!g_desktop) {
        answer_error(reply, "the application is shutting down");
        return TRUE;
    }
    PendingReply* pending = hold_reply(reply, message);
    call_shell_service(g_desktop->door, *g_desktop->backend, service, args_json, [pending](Reply r) {
        // The window's own services finish here, on the GTK thread, and are answered at
        // once, before the next input event is handled; the backend's finish on a thread
        // of its own and are answered through the main loop.
        if (g_main_context_is_owner(g_main_context_default())) {
            pending->result = std::move(r);
            answer_now(pending);
        } else {
            answer_later(pending, std::move(r));
        }
    });
    return TRUE;
}

// ---- the AI gateway route ----------------------------------------------------------------

void run_on_main(std::function<void()> work) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void finish_scheme_request(WebKitURISchemeRequest* request, guint status, const char* type, GInputStream* stream,
                           gint64 length, const HeaderList& extra) {
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    const char* phrase = soup_status_get_phrase(status);
    webkit_uri_scheme_response_set_status(response, status, phrase && *phrase ? phrase : "Status");
    webkit_uri_scheme_response_set_content_type(response, type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    for (const auto& [name, value] : extra) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

// The backend's own answer on the route (a refusal, the gateway out of reach): JSON
// {"ok":false,"error":…} without the forwarded mark.
void finish_gateway_failure(WebKitURISchemeRequest* request, guint status, const std::string& text) {
    auto* body = new std::string(nlohmann::ordered_json{{"ok", false}, {"error", text}}.dump(
        -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    GInputStream* stream = g_memory_input_stream_new_from_data(body->data(), static_cast<gssize>(body->size()),
                                                               [](gpointer) {});
    g_object_set_data_full(G_OBJECT(stream), "oq-body", body, [](gpointer b) { delete static_cast<std::string*>(b); });
    finish_scheme_request(request, status, "application/json; charset=utf-8", stream,
                          static_cast<gint64>(body->size()), {});
    g_object_unref(stream);
}

// One forwarded answer: the forwarding thread's calls are carried to the main loop,
// where the scheme request is answered once the head is known and the body is fed
// to the page's stream chunk by chunk.
class SchemeGatewayStream final : public GatewayStream {
public:
    explicit SchemeGatewayStream(WebKitURISchemeRequest* request)
        : m_request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))),
          m_abandoned(std::make_shared<std::atomic<bool>>(false)),
          m_body(chunk_stream_new(m_abandoned)) {}
    ~SchemeGatewayStream() override {
        // Unreferenced on the main loop, where WebKit's objects live.
        WebKitURISchemeRequest* request = m_request;
        GInputStream* body = m_body;
        run_on_main([request, body] {
            g_object_unref(request);
            g_object_unref(body);
        });
    }

    void head(int status, const HeaderList& headers) override {
        m_head_sent = true;
        WebKitURISchemeRequest* request = m_request;
        GInputStream* body = m_body;
        g_object_ref(request);
        g_object_ref(body);
        run_on_main([request, body, status, headers] {
            std::string type = "application/octet-stream";
            HeaderList extra = {{kGatewayForwardedHeader, "1"}};
            for (const auto& [name, value] : headers) {
                if (name == "content-type")
                    type = value;
                else
                    extra.emplace_back(name, value);
            }
            finish_scheme_request(request, static_cast<guint>(status), type.c_str(), body, -1, extra);
            g_object_unref(request);
            g_object_unref(body);
        });
    }
    bool data(std::string_view chunk) override {
        GInputStream* body = G_INPUT_STREAM(g_object_ref(m_body));
        run_on_main([body, text = std::string(chunk)] {
            chunk_stream_push(body, text);
            g_object_unref(body);
        });
        return !m_abandoned->load();
    }
    bool stopped() const override { return m_abandoned->load(); }
    void end(const Result<void>& outcome) override {
        WebKitURISchemeRequest* request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(m_request));
        GInputStream* body = G_INPUT_STREAM(g_object_ref(m_body));
        const bool head_sent = m_head_sent;
        std::optional<std::string> failure;
        if (!outcome) failure = outcome.error();
        run_on_main([request, body, head_sent, failure] {
            if (!head_sent)
                finish_gateway_failure(request, 502, failure.value_or("the AI gateway sent no answer"));
            else
                chunk_stream_end(body, failure ? &*failure : nullptr);
            g_object_unref(request);
            g_object_unref(body);
        });
    }

private:
    WebKitURISchemeRequest* m_request;
    std::shared_ptr<std::atomic<bool>> m_abandoned;
    GInputStream* m_body;
    bool m_head_sent = false;  // touched on the forwarding thread only
};

bool read_request_body(WebKitURISchemeRequest* request, std::string& out) {
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    if (!body) return true;
    char buffer[64 * 1024];
    bool ok = true;
    for (;;) {
        const gssize n = g_input_stream_read(body, buffer, sizeof buffer, nullptr, nullptr);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
        if (out.size() > kMaxGatewayRequestBody) break;  // refused by the envelope check
    }
    g_object_unref(body);
    return ok;
}

void serve_gateway(WebKitURISchemeRequest* request) {
    const gchar* method = webkit_uri_scheme_request_get_http_method(request);
    if (!method || std::strcmp(method, "POST") != 0)
        return finish_gateway_failure(request, 405, "the gateway route takes POST requests only");
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* envelope = headers ? soup_message_headers_get_one(headers, kGatewayEnvelopeHeader) : nullptr;
    if (!envelope) return finish_gateway_failure(request, 400, "invalid gateway request: the envelope header is missing");
    std::string body;
    if (!read_request_body(request, body))
        return finish_gateway_failure(request, 400, "invalid gateway request: the body could not be read");
    auto parsed = parse_gateway_envelope(envelope, std::move(body));
    if (!parsed) return finish_gateway_failure(request, 400, parsed.error());
    if (!start_gateway_forward(std::move(*parsed), std::make_shared<SchemeGatewayStream>(request)))
        finish_gateway_failure(request, 503, "too many AI gateway requests at once");
}

// ---- the streamed note list -----------------------------------------------------------------

constexpr const char* kStreamTokenHeader = "X-Oq-Token";
// How far the note list's writer may run ahead of the page, and how long the page may
// stop reading before the stream is dropped.
constexpr size_t kNoteStreamAhead = 8 * 1024 * 1024;
constexpr int kNoteStreamStallSeconds = 60;

void serve_note_list(WebKitURISchemeRequest* request, NoteStream what) {
    const gchar* method = webkit_uri_scheme_request_get_http_method(request);
    if (!method || std::strcmp(method, "POST") != 0)
        return finish_gateway_failure(request, 405, "the note list takes POST requests only");
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* token = headers ? soup_message_headers_get_one(headers, kStreamTokenHeader) : nullptr;
    if (!g_desktop || g_desktop->stream_token.empty() || !token || !tokens_equal(token, g_desktop->stream_token))
        return finish_gateway_failure(request, 403, "wrong or missing token");
    std::string body;
    if (!read_request_body(request, body)) return finish_gateway_failure(request, 400, "the body could not be read");
    auto asked = note_list_request(body, what);
    if (!asked) return finish_gateway_failure(request, 400, asked.error());
    const char* packing = soup_message_headers_get_one(headers, kPackingHeader);
    // Made and used on the writing thread only, piece by piece.
    std::shared_ptr<DeflatePacker> packer;
    if (packing && std::strcmp(packing, kPackingDeflateRaw) == 0) packer = std::make_shared<DeflatePacker>();
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    auto unread = std::make_shared<std::atomic<size_t>>(0);
    GInputStream* stream = chunk_stream_new(abandoned, unread);
    HeaderList answer_headers;
    if (packer) answer_headers.emplace_back(kPackingHeader, kPackingDeflateRaw);
    finish_scheme_request(request, 200, "application/x-ndjson; charset=utf-8", stream, -1, answer_headers);
    // The command thread writes; each piece is handed to the page's stream on the main
    // loop. The writer keeps at most a few pieces ahead of the page, so the list is not
    // held a second time in the stream's buffer; a page that stops reading for long is
    // taken to have gone.
    auto hand_over = [stream, unread](std::string piece) {
        if (piece.empty()) return;
        *unread += piece.size();
        GInputStream* s = G_INPUT_STREAM(g_object_ref(stream));
        run_on_main([s, piece = std::move(piece)]() mutable {
            chunk_stream_push(s, std::move(piece));
            g_object_unref(s);
        });
    };
    g_desktop->backend->stream_notes_async(
        std::move(*asked),
        [abandoned, unread, packer, hand_over](std::string piece) {
            using namespace std::chrono;
            const auto stalled_after = steady_clock::now() + seconds(kNoteStreamStallSeconds);
            while (unread->load() > kNoteStreamAhead && !abandoned->load()) {
                if (steady_clock::now() > stalled_after) abandoned->store(true);
                std::this_thread::sleep_for(milliseconds(2));
            }
            if (abandoned->load()) return false;
            try {
                hand_over(packer ? packer->pack(piece) : std::move(piece));
            } catch (const std::exception&) {
                // Packing failed (no memory): the list stops here and the page sees it cut off.
                abandoned->store(true);
                return false;
            }
            return true;
        },
        [stream, abandoned, packer, hand_over] {
            if (packer && !abandoned->load()) {
                try {
                    hand_over(packer->finish());
                } catch (const std::exception&) {
                    // the packed stream lacks its end: the page sees the list cut off
                }
            }
            run_on_main([stream] {
                chunk_stream_end(stream, nullptr);
                g_object_unref(stream);
            });
        });
}

// ---- the app:// scheme -------------------------------------------------------------------

void serve_app_scheme(WebKitURISchemeRequest* request, gpointer) {
    const gchar* path = webkit_uri_scheme_request_get_path(request);
    if (path && std::strcmp(path, "/api/gateway") == 0) return serve_gateway(request);
    if (path && std::strcmp(path, "/api/notes") == 0) return serve_note_list(request, NoteStream::Notes);
    if (path && std::strcmp(path, "/api/listing") == 0) return serve_note_list(request, NoteStream::Listing);
    if (g_desktop && g_desktop->backend && is_page_path(path ? path : "")) g_desktop->backend->page_starting();
    const StaticAnswer answer = static_answer(path ? path : "");
    GInputStream* stream = g_memory_input_stream_new_from_data(answer.body.data(),
                                                               static_cast<gssize>(answer.body.size()), nullptr);
    const gint64 size = static_cast<gint64>(answer.body.size());
    const std::string type(answer.content_type);
    const guint status = static_cast<guint>(answer.status);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_status(response, status, status == 200 ? "OK" : "Not Found");
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(kContentSecurityPolicy).c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// ---- navigation --------------------------------------------------------------------------

bool is_app_url(const char* uri) {
    return uri && (g_str_has_prefix(uri, "app://main/") || std::strcmp(uri, "app://main") == 0 ||
                   std::strcmp(uri, "about:blank") == 0);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (is_app_url(uri)) return FALSE;
    // The window never leaves the app. A link the user clicked that would have left it
    // goes to the system's handler instead, if its scheme is one we open.
    if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        webkit_navigation_action_is_user_gesture(action) && uri && is_openable_url(uri))
        (void)open_external_url(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// ---- automation ------------------------------------------------------------------------------

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer) {
    return g_desktop ? g_desktop->view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, kProductName);
    webkit_application_info_set_version(info, kVersionMajor, kVersionMinor, kVersionPatch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), nullptr);
}

// ---- building the window ---------------------------------------------------------------------

WebKitWebContext* make_context(Desktop& d, bool automation) {
    WebKitWebsiteDataManager* data = nullptr;
    auto dir = d.backend->data_dir();
    if (dir) {
        const std::string base = *dir + "/webkit";
        data = webkit_website_data_manager_new("base-data-directory", (base + "/data").c_str(),
                                               "base-cache-directory", (base + "/cache").c_str(), nullptr);
    } else {
        data = webkit_website_data_manager_new_ephemeral();
    }
    WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    webkit_web_context_register_uri_scheme(ctx, kScheme, serve_app_scheme, nullptr, nullptr);

    if (automation) {
        webkit_web_context_set_automation_allowed(ctx, TRUE);
        g_signal_connect(ctx, "automation-started", G_CALLBACK(on_automation_started), nullptr);
    }
    return ctx;
}

void add_page_script(WebKitUserContentManager* ucm, const char* source) {
    WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, script);
    webkit_user_script_unref(script);
}

WebKitUserContentManager* make_content_manager(bool software_paint) {
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "oqInvoke", nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "oqShell", nullptr);
    g_signal_connect(ucm, "script-message-with-reply-received::oqInvoke", G_CALLBACK(on_invoke), nullptr);
    g_signal_connect(ucm, "script-message-with-reply-received::oqShell", G_CALLBACK(on_shell), nullptr);
    for (const char* source : {kLinkOpenerScript, kUndoShortcutsScript, kDragRegionScript})
        add_page_script(ucm, source);
    if (software_paint) add_page_script(ucm, kSoftwarePaintScript);
    if (const std::string fonts = font_stack_overrides(embedded_files(), fontconfig_lookup()); !fonts.empty()) {
        WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(fonts.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                                  WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
        webkit_user_content_manager_add_style_sheet(ucm, sheet);
        webkit_user_style_sheet_unref(sheet);
    }
    return ucm;
}

// Whether the machine has a graphics device this user may draw with (a DRM render node
// it can open). Without one the engine still composites every frame, through a software
// GL rasteriser, and a small looping animation then keeps more than a core busy on an
// idle window (160 % of a core measured under a virtual display, against 15 % drawn
// without compositing).
bool has_render_node() {
    try {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
            if (entry.path().filename().string().starts_with("renderD") &&
                ::access(entry.path().c_str(), R_OK | W_OK) == 0)
                return true;
    } catch (const std::filesystem::filesystem_error&) {
        // the device list could not be read: take it that there is no device
    }
    return false;
}

WebKitSettings* make_settings(bool software_paint) {
    const char* devtools = std::getenv("ORVO_QUIRN_DEVTOOLS");
    const bool dev = devtools && std::strcmp(devtools, "1") == 0;
    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", dev ? TRUE : FALSE,                  //
        "allow-file-access-from-file-urls", FALSE,                      //
        "allow-universal-access-from-file-urls", FALSE,                 //
        "javascript-can-open-windows-automatically", FALSE,             //
        "enable-back-forward-navigation-gestures", FALSE,               //
        nullptr);
    if (software_paint)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return settings;
}

GtkWidget* on_create_view(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;  // one window only; external links go through the opener
}

void on_window_destroyed(GtkWidget*, gpointer) {
    if (!g_desktop) return;
    g_desktop->view = nullptr;
    gtk_main_quit();
}

void build_window(Desktop& d, bool automation) {
    WebKitWebContext* ctx = make_context(d, automation);
    const bool software_paint = !has_render_node();
    WebKitUserContentManager* ucm = make_content_manager(software_paint);
    WebKitSettings* settings = make_settings(software_paint);
    d.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", ucm,
                                          "settings", settings, "is-controlled-by-automation",
                                          automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    g_object_unref(ucm);
    g_object_unref(ctx);
    g_signal_connect(d.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(d.view, "create", G_CALLBACK(on_create_view), nullptr);

    d.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(d.window, "main");
    gtk_window_set_title(GTK_WINDOW(d.window), kProductName);
    gtk_window_set_default_size(GTK_WINDOW(d.window), kWidth, kHeight);
    GdkGeometry hints{};
    hints.min_width = kMinWidth;
    hints.min_height = kMinHeight;
    gtk_window_set_geometry_hints(GTK_WINDOW(d.window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    install_window_chrome(GTK_WINDOW(d.window), GTK_WIDGET(d.view));
    g_signal_connect(d.window, "destroy", G_CALLBACK(on_window_destroyed), nullptr);
}

}  // namespace

int run_desktop(int argc, char** argv, const FrontDoorOptions& o, const BackendFactory& make_backend) {
    const std::vector<std::string> args(argv, argv + argc);  // for a restart, before GTK takes its options
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool has_display = (display && *display) || (wayland && *wayland);
    if (!has_display || !gtk_init_check(&argc, &argv)) {
        std::cerr << "orvo-quirn: " << (has_display ? "cannot open the display" : "no display found")
                  << ": the desktop window needs a graphical session.\n"
                     "Run \"orvo-quirn --serve\" to use the interface in a browser instead.\n";
        return 1;
    }
    g_set_prgname(kIdentifier);
    g_set_application_name(kProductName);

    int status = 0;
    Ending ending = Ending::Exit;
    {
        Desktop d;
        d.backend = make_backend();
        if (auto token = random_token()) d.stream_token = *token;  // none: the page loads the list by message
        g_desktop = &d;
        DesktopEvents events;
        d.backend->attach_events(&events);
        if (o.vault) d.backend->add_start_vault(*o.vault);

        build_window(d, o.automation);
        webkit_web_view_load_uri(d.view, kEntryUrl);
        gtk_widget_show_all(d.window);
        gtk_widget_grab_focus(GTK_WIDGET(d.view));

        gtk_main();

        ending = d.ending;
        d.backend->attach_events(nullptr);
        const bool window_open = d.view != nullptr;
        g_desktop = nullptr;
        if (window_open) gtk_widget_destroy(d.window);
    }  // the command thread finishes what is queued before the backend goes

    if (ending == Ending::Restart) {
        // The executable as it was found at start: after an update the file there is the
        // new version, while /proc/self/exe would still name the replaced one.
        auto executable = running_executable();
        std::vector<char*> exec_args;
        for (const std::string& a : args) exec_args.push_back(const_cast<char*>(a.c_str()));
        exec_args.push_back(nullptr);
        if (executable) execv(executable->c_str(), exec_args.data());
        std::cerr << "orvo-quirn: cannot restart: "
                  << (executable ? std::string(std::strerror(errno)) : executable.error()) << "\n";
        status = 1;
    }
    return status;
}

}  // namespace oq
