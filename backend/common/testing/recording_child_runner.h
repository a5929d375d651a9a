// A ChildRunner for unit tests: records every request and answers from a queue of
// scripted outcomes (or from a responder function once the queue is empty). Test
// code only.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/process.h"

namespace oq::testing {

class RecordingChildRunner final : public ChildRunner {
public:
    using Responder = std::function<ChildOutcome(const ChildRequest&)>;

    ChildOutcome run(const ChildRequest& request) override {
        Responder responder;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
            if (!m_outcomes.empty()) {
                ChildOutcome next = std::move(m_outcomes.front());
                m_outcomes.pop_front();
                return next;
            }
            responder = m_responder;
        }
        if (responder) return responder(request);
        ChildOutcome none;
        none.start_error = "no outcome scripted for " + request.program;
        return none;
    }

    // Queues the answer to the next request.
    void push(ChildOutcome outcome) {
        std::lock_guard lock(m_mutex);
        m_outcomes.push_back(std::move(outcome));
    }
    // Queues an exit with `code` and the given output.
    void push_exit(int code, std::string out = {}, std::string err = {}) { push(exited(code, std::move(out), std::move(err))); }

    // Answers requests once the queue is empty.
    void set_responder(Responder responder) {
        std::lock_guard lock(m_mutex);
        m_responder = std::move(responder);
    }

    std::vector<ChildRequest> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    size_t pending() const {
        std::lock_guard lock(m_mutex);
        return m_outcomes.size();
    }

    static ChildOutcome exited(int code, std::string out = {}, std::string err = {}) {
        ChildOutcome o;
        o.status = ChildOutcome::Status::Exited;
        o.exit_code = code;
        o.out = std::move(out);
        o.err = std::move(err);
        return o;
    }
    static ChildOutcome not_started(std::string start_error) {
        ChildOutcome o;
        o.start_error = std::move(start_error);
        return o;
    }
    static ChildOutcome timed_out(std::string out = {}, std::string err = {}) {
        ChildOutcome o;
        o.status = ChildOutcome::Status::TimedOut;
        o.out = std::move(out);
        o.err = std::move(err);
        return o;
    }

private:
    mutable std::mutex m_mutex;
    std::deque<ChildOutcome> m_outcomes;
    Responder m_responder;
    std::vector<ChildRequest> m_requests;
};

}  // namespace oq::testing
