/*
 * Queues pushed chunks behind a GInputStream and hands them to one reader. A read that finds
 * nothing is parked in ChunkState, and settle() answers it once a push, the end or a cancellation
 * changes the state. Queued bytes go out before an error or the end is reported. Two atomics are
 * shared with the writer: `abandoned` is raised when the reader leaves early, `unread` is lowered
 * as bytes are taken. The queue and the parked read have no lock, so they must be touched from one
 * thread.
 */
#include "shell/chunk_stream.h"

#include <cstring>
#include <deque>
#include <optional>

namespace oq {

namespace {

struct PendingRead {
    GTask* task = nullptr;
    void* buffer = nullptr;
    gsize count = 0;
    GCancellable* cancellable = nullptr;
    gulong cancel_handler = 0;
};

struct ChunkState {
    std::deque<std::string> chunks;
    size_t offset = 0;  // into chunks.front()
    bool ended = false;
    std::optional<std::string> error;
    PendingRead pending;
    std::shared_ptr<std::atomic<bool>> abandoned;
    std::shared_ptr<std::atomic<size_t>> unread;
};

}  // namespace

struct OqChunkStream {
    GInputStream parent;
    // A pointer because GObject allocates the instance as zeroed memory and runs no C++
    // constructors; init creates the state and finalize deletes it.
    ChunkState* state;
};

struct OqChunkStreamClass {
    GInputStreamClass parent_class;
};

G_DEFINE_TYPE(OqChunkStream, oq_chunk_stream, G_TYPE_INPUT_STREAM)

namespace {

OqChunkStream* cast(GInputStream* s) { return reinterpret_cast<OqChunkStream*>(s); }

// Copies what is buffered into `buffer`; the number of bytes.
gsize take(ChunkState& st, void* buffer, gsize count) {
    gsize done = 0;
    auto* out = static_cast<char*>(buffer);
    // With chunks "abcde" and "fg" and a count of 6, the first pass copies 5 bytes and drops the
    // chunk, the second copies "f" and leaves offset at 1, so "g" starts the next read.
    while (done < count && !st.chunks.empty()) {
        const std::string& front = st.chunks.front();
        const gsize n = std::min<gsize>(count - done, front.size() - st.offset);
        std::memcpy(out + done, front.data() + st.offset, n);
        done += n;
        st.offset += n;
        if (st.offset == front.size()) {
            st.chunks.pop_front();
            st.offset = 0;
        }
    }
    if (st.unread) *st.unread -= done;
    return done;
}

// Leaves the task's own reference alone: settle() copies the task pointer first and releases it
// after answering.
void clear_pending(ChunkState& st) {
    PendingRead& p = st.pending;
    if (p.cancellable) {
        if (p.cancel_handler) g_signal_handler_disconnect(p.cancellable, p.cancel_handler);
        g_object_unref(p.cancellable);
    }
    p = PendingRead{};
}

// Answers the waiting read, if any, from what is there now.
void settle(ChunkState& st) {
    PendingRead& p = st.pending;
    if (!p.task) return;
    GTask* task = p.task;
    // Cancellation is checked before the queue, so a cancelled read consumes no bytes and they
    // stay for a later one.
    if (p.cancellable && g_cancellable_is_cancelled(p.cancellable)) {
        clear_pending(st);
        g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_CANCELLED, "the read was cancelled");
    } else if (!st.chunks.empty()) {
        const gsize n = take(st, p.buffer, p.count);
        // Cleared before the task returns, since its callback may run at once and start the next
        // read, which would otherwise be refused as a second one.
        clear_pending(st);
        g_task_return_int(task, static_cast<gssize>(n));
    } else if (st.error) {
        clear_pending(st);
        g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", st.error->c_str());
    } else if (st.ended) {
        clear_pending(st);
        g_task_return_int(task, 0);
    } else {
        return;
    }
    g_object_unref(task);
}

void on_cancelled(GCancellable*, gpointer data) {
    // Runs where cancel() was called; answer from the main loop, outside the signal.
    auto* stream = static_cast<GInputStream*>(g_object_ref(data));
    // The reference taken on the stream keeps it alive until the idle source is removed.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer d) -> gboolean {
            ChunkState& st = *cast(static_cast<GInputStream*>(d))->state;
            if (!st.ended && !st.error) st.abandoned->store(true);
            settle(st);
            return G_SOURCE_REMOVE;
        },
        stream, g_object_unref);
}

void read_async(GInputStream* stream, void* buffer, gsize count, int, GCancellable* cancellable,
                GAsyncReadyCallback callback, gpointer user_data) {
    ChunkState& st = *cast(stream)->state;
    GTask* task = g_task_new(stream, cancellable, callback, user_data);
    // Only one read can wait; a second fails at once and leaves the first parked.
    if (st.pending.task) {
        g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_PENDING, "a read is already waiting");
        g_object_unref(task);
        return;
    }
    // The reference from g_task_new now belongs to `pending`, until settle() drops it.
    st.pending.task = task;
    st.pending.buffer = buffer;
    st.pending.count = count;
    if (cancellable) {
        st.pending.cancellable = G_CANCELLABLE(g_object_ref(cancellable));
        st.pending.cancel_handler = g_signal_connect(cancellable, "cancelled", G_CALLBACK(on_cancelled), stream);
    }
    // Answers at once from queued data, a recorded end or error, or a cancellable that was already
    // cancelled and will not signal again.
    settle(st);
}

gssize read_finish(GInputStream*, GAsyncResult* result, GError** error) {
    return g_task_propagate_int(G_TASK(result), error);
}

// Blocking reads are not offered: what is buffered, the end, or "would block".
gssize read_fn(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
    ChunkState& st = *cast(stream)->state;
    if (!st.chunks.empty()) return static_cast<gssize>(take(st, buffer, count));
    if (st.error) {
        g_set_error(error, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", st.error->c_str());
        return -1;
    }
    if (st.ended) return 0;
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK, "no data yet");
    return -1;
}

gboolean close_fn(GInputStream* stream, GCancellable*, GError**) {
    ChunkState& st = *cast(stream)->state;
    // Once the writer has finished, closing does not count as abandoning, even with chunks still
    // unread.
    if (!st.ended && !st.error) st.abandoned->store(true);
    return TRUE;
}

}  // namespace

static void oq_chunk_stream_finalize(GObject* object) {
    auto* self = reinterpret_cast<OqChunkStream*>(object);
    if (!self->state->ended && !self->state->error) self->state->abandoned->store(true);
    clear_pending(*self->state);
    delete self->state;
    // Chained last, because the parent's finalize ends the object that `self` points into.
    G_OBJECT_CLASS(oq_chunk_stream_parent_class)->finalize(object);
}

static void oq_chunk_stream_class_init(OqChunkStreamClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = oq_chunk_stream_finalize;
    GInputStreamClass* input = G_INPUT_STREAM_CLASS(klass);
    input->read_fn = read_fn;
    input->read_async = read_async;
    input->read_finish = read_finish;
    input->close_fn = close_fn;
}

static void oq_chunk_stream_init(OqChunkStream* self) { self->state = new ChunkState(); }

GInputStream* chunk_stream_new(std::shared_ptr<std::atomic<bool>> abandoned,
                               std::shared_ptr<std::atomic<size_t>> unread) {
    auto* stream = static_cast<OqChunkStream*>(g_object_new(oq_chunk_stream_get_type(), nullptr));
    stream->state->abandoned = std::move(abandoned);
    stream->state->unread = std::move(unread);
    return G_INPUT_STREAM(stream);
}

void chunk_stream_push(GInputStream* stream, std::string&& chunk) {
    // An empty chunk would make a waiting read return 0 bytes, which a reader takes for the end.
    if (chunk.empty()) return;
    ChunkState& st = *cast(stream)->state;
    st.chunks.push_back(std::move(chunk));
    settle(st);
}

void chunk_stream_push(GInputStream* stream, std::string_view chunk) { chunk_stream_push(stream, std::string(chunk)); }

void chunk_stream_end(GInputStream* stream, const std::string* error_text) {
    ChunkState& st = *cast(stream)->state;
    if (error_text)
        st.error = *error_text;
    else
        st.ended = true;
    // Wakes a read that is already waiting; without this it would stay parked, as no further push
    // need come.
    settle(st);
}

}  // namespace oq
