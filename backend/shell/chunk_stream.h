// A GInputStream fed chunk by chunk from the GTK main loop, for answers of the app://
// scheme that arrive over time (the forwarded AI gateway stream). WebKit reads a
// scheme response with asynchronous reads and hands each read to the page at once,
// so every chunk pushed here reaches the page's fetch body as it comes.
//
// All calls on the main loop's thread. `abandoned` turns true when the reader went
// away before the end (the page aborted the request, or WebKit dropped the stream).
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace oq {

// A new stream (full reference). `unread`, when given, is lowered by every byte the
// reader takes, so a writer on another thread that raises it by what it pushes can
// tell how much is still waiting.
GInputStream* chunk_stream_new(std::shared_ptr<std::atomic<bool>> abandoned,
                               std::shared_ptr<std::atomic<size_t>> unread = nullptr);
void chunk_stream_push(GInputStream* stream, std::string_view chunk);
void chunk_stream_push(GInputStream* stream, std::string&& chunk);
// Ends the stream: reads then see the end, or with `error_text` fail with that text.
void chunk_stream_end(GInputStream* stream, const std::string* error_text);

}  // namespace oq
