#pragma once
// The backend's queue of control and close events, oldest first.

#include <cstddef>
#include <deque>
#include <optional>

#include "app/toolkit.h"

class EventQueue {
public:
    // Enough for every event a burst of window messages can raise before the loop takes them.
    static constexpr size_t kCapacity = 64;

    // Queues `ev`, unless it is identical to the newest event still waiting (a drag or a mouse
    // move raises the same event many times) or the queue is full (the event is dropped, the
    // older ones are kept).
    void Raise(const Event& ev) {
        if (!events_.empty() && events_.back() == ev) return;
        if (events_.size() >= kCapacity) return;
        events_.push_back(ev);
    }

    std::optional<Event> Take() {
        if (events_.empty()) return std::nullopt;
        const Event ev = events_.front();
        events_.pop_front();
        return ev;
    }

private:
    std::deque<Event> events_;
};
