// Where backend events go: the desktop window, the browser-mode event stream, or a
// test's recorder. Emitting never blocks on the interface and never fails loudly.
#pragma once

#include <string>

namespace oq {

class EventSink {
public:
    virtual ~EventSink() = default;
    // `payload_json` is compact JSON ("null" for events without data).
    virtual void emit(const std::string& event, const std::string& payload_json) = 0;
};

}  // namespace oq
