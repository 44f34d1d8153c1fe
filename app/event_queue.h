#pragma once
// The backends' queue of control and close events, handed out oldest first, of bounded size.
// This is the one place the queue's policy is decided; every backend fills its queue from its
// own window messages and hands out one event per poll.
//
// Nothing the loop acts on is ever lost:
// - an event equal to the newest one still waiting adds nothing (the shell reads all three
//   sliders when it takes a slider event, so one waiting event covers any number of changes,
//   and the canvas's events carry nothing);
// - a close event while one waits adds nothing (the first one ends the loop);
// - one slot is kept for the close event: other events are dropped once they fill the rest,
//   so a close request always finds room and never replaces an event already queued.

#include <array>
#include <cstddef>

#include "app/toolkit.h"

class EventQueue {
public:
    static constexpr size_t Capacity = 64;

    void Push(const Event& ev);
    // The oldest event, or Kind::None when the queue is empty.
    Event Pop();
    size_t Size() const { return size_; }

private:
    Event& Back() { return slots_[(head_ + size_ - 1) % Capacity]; }
    // The slots other events may take: all but the one kept for a close event not yet queued.
    size_t RoomForOthers() const { return closeWaiting_ ? Capacity : Capacity - 1; }

    std::array<Event, Capacity> slots_{};
    size_t head_ = 0, size_ = 0;
    bool closeWaiting_ = false;
};
