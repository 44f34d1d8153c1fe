/*
 * Keeps waiting events in a ring, the oldest at head_.
 */
#include "app/event_queue.h"

void EventQueue::Push(const Event& ev) {
    if (ev.kind == Event::Kind::None) return;
    const bool close = ev.kind == Event::Kind::Close;
    if (close ? closeWaiting_ : size_ >= RoomForOthers()) return;
    if (size_ > 0 && Back() == ev) return;
    // Grows first, because Back() counts from size_: head_ 62 with size_ now 3 gives slot 0.
    ++size_;
    Back() = ev;
    closeWaiting_ = closeWaiting_ || close;
}

Event EventQueue::Pop() {
    if (size_ == 0) return {};
    const Event ev = slots_[head_];
    head_ = (head_ + 1) % Capacity;
    --size_;
    if (ev.kind == Event::Kind::Close) closeWaiting_ = false;
    return ev;
}
