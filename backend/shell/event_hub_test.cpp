/*
 * Exercises framing, fan-out, the subscriber limit, waking and the queue bound. Most tests emit
 * and wait on one thread, which works because events stay queued until read; only the wake-up test
 * needs other threads.
 */
#include "shell/event_hub.h"

#include <gtest/gtest.h>

#include <thread>

namespace oq {
namespace {

using std::chrono::milliseconds;

TEST(SseFrame, NamesTheEventAndCarriesThePayload) {
    EXPECT_EQ(sse_frame({"vault-changed", "null"}), "event: vault-changed\ndata: null\n\n");
    // The newline inside the JSON splits the payload into two data lines, which an event-stream
    // client joins again with a newline.
    EXPECT_EQ(sse_frame({"x", "{\"a\":1,\n\"b\":2}"}), "event: x\ndata: {\"a\":1,\ndata: \"b\":2}\n\n");
}

TEST(EventHub, DeliversToEveryOpenStreamAndForgetsClosedOnes) {
    EventHub hub(4);
    auto a = hub.subscribe();
    auto b = hub.subscribe();
    hub.emit("vault-changed", "null");
    for (auto* s : {a.get(), b.get()}) {
        auto e = s->wait(milliseconds(100));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->name, "vault-changed");
        EXPECT_EQ(e->payload_json, "null");
        EXPECT_FALSE(s->wait(milliseconds(1)));
    }
    b.reset();
    EXPECT_EQ(hub.open_count(), 1u);
}

TEST(EventHub, LimitsOpenStreamsAndFreesASlotWhenOneCloses) {
    EventHub hub(2);
    auto a = hub.subscribe(), b = hub.subscribe();
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(hub.subscribe());
    a.reset();
    EXPECT_TRUE(hub.subscribe());
}

TEST(EventHub, WakesAWaitingStreamOnEventAndOnClose) {
    EventHub hub(2);
    auto s = hub.subscribe();
    std::thread emitter([&] {
        // The delay makes it likely that the main thread is already blocked in wait; if it is not,
        // the queued event is found anyway.
        std::this_thread::sleep_for(milliseconds(20));
        hub.emit("vault-changed", "null");
    });
    EXPECT_TRUE(s->wait(milliseconds(5000)));
    emitter.join();

    std::thread closer([&] {
        std::this_thread::sleep_for(milliseconds(20));
        hub.close();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(s->wait(milliseconds(5000)));
    // A timeout also returns nothing, so the elapsed time is what shows that close ended the 5000
    // ms wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(4000));
    EXPECT_TRUE(s->closed());
    closer.join();
    EXPECT_FALSE(hub.subscribe());
}

TEST(EventHub, KeepsOnlyTheNewestEventsForAStreamThatStoppedReading) {
    EventHub hub(1);
    auto s = hub.subscribe();
    for (int i = 0; i < 1000; ++i) hub.emit("e", std::to_string(i));
    int got = 0;
    std::string last;
    while (auto e = s->wait(milliseconds(0))) {
        ++got;
        last = e->payload_json;
    }
    // With 1000 events and room for 64, events 936 to 999 remain, so the last one read is the
    // newest.
    EXPECT_LE(got, 64);
    EXPECT_EQ(last, "999");
}

}  // namespace
}  // namespace oq
