/*
 * A mutex-guarded queue links callers of post to one worker thread, which sleeps on the condition
 * variable until a job or the stop flag appears.
 */
#include "app/command_thread.h"

namespace oq {

// m_thread is declared last, so the queue, mutex and flag exist before loop uses them.
CommandThread::CommandThread() : m_thread([this] { loop(); }) {}

CommandThread::~CommandThread() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_one();
    if (m_thread.joinable()) m_thread.join();
}

void CommandThread::post(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_cv.notify_one();
}

void CommandThread::loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            // Stop alone does not end the loop: with two jobs queued at destruction, both run
            // first.
            if (m_jobs.empty()) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

}  // namespace oq
