/*
 * Exercises EventQueue through Push, Pop and Size alone, with a fresh queue for each scenario.
 * Tests fill it, then compare what comes out, usually through Drain, which relies on Pop answering
 * a None event once nothing waits. Together they pin down order, merging of repeats, the capacity
 * limit and reuse of slots.
 */
#include "app/event_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const Event CanvasEvent{Event::Kind::Control, 0};
const Event Slider1Event{Event::Kind::Control, 1};
const Event Slider2Event{Event::Kind::Control, 2};
const Event CloseEvent{Event::Kind::Close, 0};

std::vector<Event> Drain(EventQueue& q) {
    std::vector<Event> out;
    // None is the end mark, so a None event stored in the queue would cut the result short; the
    // "no event" case would then fail.
    for (Event ev = q.Pop(); ev.kind != Event::Kind::None; ev = q.Pop()) out.push_back(ev);
    return out;
}

struct QueueCase {
    const char* name;
    std::vector<Event> pushed;
    std::vector<Event> popped;
};

TEST(EventQueueTest, HandsOutOldestFirstAndDropsOnlyWhatAddsNothing) {
    const QueueCase cases[] = {
        {"empty", {}, {}},
        {"in order",
         {Slider1Event, CanvasEvent, CloseEvent},
         {Slider1Event, CanvasEvent, CloseEvent}},
        {"equal to the newest waiting", {Slider1Event, Slider1Event, Slider1Event}, {Slider1Event}},
        {"equal but not newest",
         {Slider1Event, Slider2Event, Slider1Event},
         {Slider1Event, Slider2Event, Slider1Event}},
        {"second close", {CloseEvent, Slider1Event, CloseEvent}, {CloseEvent, Slider1Event}},
        {"no event", {Event{}, CanvasEvent, Event{}}, {CanvasEvent}},
    };
    for (const auto& c : cases) {
        EventQueue q;
        // Nothing is popped between pushes, so repeats meet their equals still waiting.
        for (const Event& ev : c.pushed) q.Push(ev);
        EXPECT_EQ(Drain(q), c.popped) << c.name;
    }
}

// Repeats are judged against what still waits, not against what was pushed last: each Pop here
// empties the queue first.
TEST(EventQueueTest, EqualEventsAreQueuedAgainOnceTheFirstIsTaken) {
    EventQueue q;
    q.Push(Slider1Event);
    EXPECT_EQ(q.Pop(), Slider1Event);
    q.Push(Slider1Event);
    EXPECT_EQ(q.Pop(), Slider1Event);
    q.Push(CloseEvent);
    EXPECT_EQ(q.Pop(), CloseEvent);
    q.Push(CloseEvent);
    EXPECT_EQ(q.Pop(), CloseEvent);
    EXPECT_EQ(q.Pop().kind, Event::Kind::None);
}

// A full queue keeps what it holds, drops later events, and still takes the close event: the
// last slot is kept for it.
TEST(EventQueueTest, IsBoundedAndAFullQueueStillTakesTheCloseEvent) {
    EventQueue q;
    // Alternating keeps each event different from the newest waiting; equal ones would merge and
    // the queue would never fill.
    for (int i = 0; i < 10000; ++i) q.Push(i % 2 == 0 ? Slider1Event : Slider2Event);
    EXPECT_EQ(q.Size(), EventQueue::Capacity - 1);
    q.Push(CloseEvent);
    // Dropped as a second close; the canvas event after it finds no slot.
    q.Push(CloseEvent);
    q.Push(CanvasEvent);
    EXPECT_EQ(q.Size(), EventQueue::Capacity);
    const std::vector<Event> out = Drain(q);
    // Stops here on a wrong size, since back() needs a non-empty vector.
    ASSERT_EQ(out.size(), EventQueue::Capacity);
    for (size_t i = 0; i + 1 < out.size(); ++i)
        EXPECT_EQ(out[i], i % 2 == 0 ? Slider1Event : Slider2Event) << "the oldest are kept: " << i;
    EXPECT_EQ(out.back(), CloseEvent);
}

// While a close event waits the others may fill every slot; once it is taken, its slot is
// kept free again for the next one.
TEST(EventQueueTest, TheSlotForTheCloseEventIsKeptAfterItIsTaken) {
    EventQueue q;
    q.Push(CloseEvent);
    for (int i = 0; i < 10000; ++i) q.Push(i % 2 == 0 ? Slider1Event : Slider2Event);
    EXPECT_EQ(q.Size(), EventQueue::Capacity);
    EXPECT_EQ(q.Pop(), CloseEvent);
    // Capacity - 1 events still wait, so this one is refused and the size stays.
    q.Push(CanvasEvent);
    EXPECT_EQ(q.Size(), EventQueue::Capacity - 1);
    q.Push(CloseEvent);
    EXPECT_EQ(q.Size(), EventQueue::Capacity);
    EXPECT_EQ(Drain(q).back(), CloseEvent);
}

TEST(EventQueueTest, WrapsRoundItsStorage) {
    EventQueue q;
    // At most two events wait at once, yet 6 * Capacity pass through, so positions must be reused.
    for (int round = 0; round < 3 * static_cast<int>(EventQueue::Capacity); ++round) {
        q.Push(Slider1Event);
        q.Push(CanvasEvent);
        ASSERT_EQ(q.Pop(), Slider1Event);
        ASSERT_EQ(q.Pop(), CanvasEvent);
    }
    EXPECT_EQ(q.Size(), 0u);
}

}  // namespace
