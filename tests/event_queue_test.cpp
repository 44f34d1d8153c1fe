/*
 * Checks the order, merging and capacity rules of EventQueue by pushing events and comparing what
 * Pop hands back. An event is dropped when it equals the newest one waiting, when it is a second
 * close, when it is of kind None, or when no slot is open to it. One slot is held back for a close
 * event, so the capacity tests count up to kCapacity - 1 without one and kCapacity with one.
 */
#include "app/event_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const Event kCanvas{Event::Kind::Control, 0};
const Event kSlider1{Event::Kind::Control, 1};
const Event kSlider2{Event::Kind::Control, 2};
const Event kClose{Event::Kind::Close, 0};

// Pop reports an empty queue with an event of kind None, which ends the loop. A None event that
// had been queued would end it early and hide whatever came after.
std::vector<Event> Drain(EventQueue& q) {
    std::vector<Event> out;
    for (Event ev = q.Pop(); ev.kind != Event::Kind::None; ev = q.Pop()) out.push_back(ev);
    return out;
}

struct QueueCase {
    const char* name;
    std::vector<Event> pushed;
    std::vector<Event> popped;
};

// Merging looks at the newest waiting event alone: slider 1, 2, 1 stays three events, while 1, 1,
// 1 becomes one. A close is dropped if another waits anywhere, even with a slider event behind it.
TEST(EventQueueTest, HandsOutOldestFirstAndDropsOnlyWhatAddsNothing) {
    const QueueCase cases[] = {
        {"empty", {}, {}},
        {"in order", {kSlider1, kCanvas, kClose}, {kSlider1, kCanvas, kClose}},
        {"equal to the newest waiting", {kSlider1, kSlider1, kSlider1}, {kSlider1}},
        {"equal but not newest", {kSlider1, kSlider2, kSlider1}, {kSlider1, kSlider2, kSlider1}},
        {"second close", {kClose, kSlider1, kClose}, {kClose, kSlider1}},
        {"no event", {Event{}, kCanvas, Event{}}, {kCanvas}},
    };
    for (const auto& c : cases) {
        EventQueue q;
        for (const Event& ev : c.pushed) q.Push(ev);
        EXPECT_EQ(Drain(q), c.popped) << c.name;
    }
}

// Duplicates are judged against waiting events, not against those already popped, so a repeat
// after Pop must come through.
TEST(EventQueueTest, EqualEventsAreQueuedAgainOnceTheFirstIsTaken) {
    EventQueue q;
    q.Push(kSlider1);
    EXPECT_EQ(q.Pop(), kSlider1);
    q.Push(kSlider1);
    EXPECT_EQ(q.Pop(), kSlider1);
    q.Push(kClose);
    EXPECT_EQ(q.Pop(), kClose);
    q.Push(kClose);
    EXPECT_EQ(q.Pop(), kClose);
    EXPECT_EQ(q.Pop().kind, Event::Kind::None);
}

// A full queue keeps what it holds, drops later events, and still takes the close event: the
// last slot is kept for it.
TEST(EventQueueTest, IsBoundedAndAFullQueueStillTakesTheCloseEvent) {
    EventQueue q;
    // Alternating two events keeps each push different from the newest one waiting, so the limit
    // stops the queue growing, not merging.
    for (int i = 0; i < 10000; ++i) q.Push(i % 2 == 0 ? kSlider1 : kSlider2);
    EXPECT_EQ(q.Size(), EventQueue::kCapacity - 1);
    q.Push(kClose);
    // The first close took the reserved slot; this one is a duplicate and the canvas event after
    // it finds no slot, so the size stays at kCapacity.
    q.Push(kClose);
    q.Push(kCanvas);
    EXPECT_EQ(q.Size(), EventQueue::kCapacity);
    const std::vector<Event> out = Drain(q);
    ASSERT_EQ(out.size(), EventQueue::kCapacity);
    // The last element is left out because it is the close event, checked separately below.
    for (size_t i = 0; i + 1 < out.size(); ++i)
        EXPECT_EQ(out[i], i % 2 == 0 ? kSlider1 : kSlider2) << "the oldest are kept: " << i;
    EXPECT_EQ(out.back(), kClose);
}

// While a close event waits the others may fill every slot; once it is taken, its slot is
// kept free again for the next one.
TEST(EventQueueTest, TheSlotForTheCloseEventIsKeptAfterItIsTaken) {
    EventQueue q;
    q.Push(kClose);
    for (int i = 0; i < 10000; ++i) q.Push(i % 2 == 0 ? kSlider1 : kSlider2);
    EXPECT_EQ(q.Size(), EventQueue::kCapacity);
    EXPECT_EQ(q.Pop(), kClose);
    // Taking the close leaves kCapacity - 1 events and one free slot. That slot is reserved again,
    // so this event is dropped although there is room.
    q.Push(kCanvas);
    EXPECT_EQ(q.Size(), EventQueue::kCapacity - 1);
    q.Push(kClose);
    EXPECT_EQ(q.Size(), EventQueue::kCapacity);
    EXPECT_EQ(Drain(q).back(), kClose);
}

TEST(EventQueueTest, WrapsRoundItsStorage) {
    EventQueue q;
    // Two events pass through per round, six times kCapacity in total, while at most two wait at
    // once, so positions in the storage must be reused.
    for (int round = 0; round < 3 * static_cast<int>(EventQueue::kCapacity); ++round) {
        q.Push(kSlider1);
        q.Push(kCanvas);
        ASSERT_EQ(q.Pop(), kSlider1);
        ASSERT_EQ(q.Pop(), kCanvas);
    }
    EXPECT_EQ(q.Size(), 0u);
}

}  // namespace
