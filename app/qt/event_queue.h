#pragma once
// The backend's own queue of control and close events, oldest first, of bounded size.
//
// Dropping an event never loses anything the loop acts on:
// - an event equal to the newest one still waiting adds nothing (the shell reads the sliders
//   when it takes the event, so one waiting slider event covers any number of changes);
// - a second close event while one waits adds nothing (the first ends the loop);
// - when the queue is full it holds at most one close event and no two equal neighbours, so
//   most of it is slider events, each re-reading all three sliders later than the dropped
//   event would have; a close event then takes the newest slot instead of being dropped.

#include <array>
#include <cstddef>

#include "app/toolkit.h"

class EventQueue {
public:
    static constexpr size_t kCapacity = 64;

    void Push(const Event& ev);
    // The oldest event, or Kind::None when the queue is empty.
    Event Pop();
    size_t Size() const { return size_; }
    bool CloseWaiting() const { return closeWaiting_; }

private:
    Event& Back() { return slots_[(head_ + size_ - 1) % kCapacity]; }

    std::array<Event, kCapacity> slots_{};
    size_t head_ = 0, size_ = 0;
    bool closeWaiting_ = false;
};
