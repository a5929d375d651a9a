/*
 * Checks the filter case by case, then runs the loop on the test's own thread with no real delay.
 * The callbacks push to the queue themselves, which fixes exactly when each arrival happens. Each
 * script must close the queue, or the loop's last pop would block forever.
 */
#include "vault/watch_loop.h"

#include <gtest/gtest.h>

namespace oq {
namespace {

Notification event(std::vector<std::string> paths) { return WatchEvent{std::move(paths), false}; }

TEST(NotificationCounts, OnlyMarkdownPathsOrAnOverflow) {
    const std::pair<Notification, bool> cases[] = {
        {event({"/v/a.md"}), true},
        {event({"/v/.git/x.md"}), true},  // paths are not filtered
        {event({"/v/img.png", "/v/b.md"}), true},
        {event({"/v/img.png"}), false},
        {event({"/v/Notes.MD"}), false},
        {event({"/v/folder"}), false},
        {event({"/v/.md"}), false},
        {event({"/v/a.md.swp"}), false},
        {event({}), false},
        {WatchEvent{{}, true}, true},
        {WatchError{"/v/a.md went away"}, false},
    };
    for (const auto& [n, counts] : cases) {
        const auto* e = std::get_if<WatchEvent>(&n);
        EXPECT_EQ(notification_counts(n), counts) << (e && !e->paths.empty() ? e->paths.back() : "other");
    }
}

TEST(WatchLoop, CoalescesEachBurstIntoOneEmission) {
    NotificationQueue q;
    std::vector<std::string> log;
    int settles = 0, emits = 0;
    // These first two are popped and skipped without settling. "a.md" opens the first cycle, and
    // "b.md" is drained with whatever the settle callback adds.
    q.push(event({"/v/pic.png"}));
    q.push(WatchError{"lost"});
    q.push(event({"/v/a.md"}));
    q.push(event({"/v/b.md"}));
    run_watch_loop(
        q,
        [&] {
            log.push_back("settle");
            if (++settles == 1) {  // arrivals during the delay belong to the same burst
                q.push(event({"/v/c.md"}));
                q.push(WatchError{"ignored"});
            }
        },
        [&] {
            log.push_back("emit");
            if (++emits == 1) {  // later arrivals start a new cycle; a non-counting one alone does not
                q.push(event({"/v/pic.png"}));
                q.push(event({"/v/d.md"}));
            } else {
                // The third emission gets here too, but its push is ignored because the queue is
                // already closed, so the next pop finds nothing and the loop returns.
                q.push(event({"/v/e.md"}));
                q.close();  // what was queued before closing is still taken
            }
        });
    // The three pairs stem from "a.md", "d.md" and "e.md".
    EXPECT_EQ(log, (std::vector<std::string>{"settle", "emit", "settle", "emit", "settle", "emit"}));
}

TEST(WatchLoop, EndsWhenClosedWithoutCountingEvents) {
    NotificationQueue q;
    q.push(event({"/v/x.png"}));
    // Closing beforehand keeps the run from blocking: "x.png" is still popped, then pop returns
    // nothing.
    q.close();
    q.push(event({"/v/late.md"}));  // ignored after closing
    int emits = 0;
    run_watch_loop(q, [] {}, [&] { ++emits; });
    EXPECT_EQ(emits, 0);
}

}  // namespace
}  // namespace oq
