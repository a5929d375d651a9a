// The command thread: every command runs here, one at a time, in arrival order, so
// the GUI thread never waits on a long scan or a network-bound child process.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace oq {

class CommandThread {
public:
    CommandThread();
    ~CommandThread();  // finishes queued work, then joins
    CommandThread(const CommandThread&) = delete;
    CommandThread& operator=(const CommandThread&) = delete;

    void post(std::function<void()> job);

private:
    void loop();
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_jobs;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace oq
