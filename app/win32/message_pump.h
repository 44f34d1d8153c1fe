#pragma once
// The window messages dispatched on a fiber of their own, so that the program's loop keeps its
// cadence while one of Windows' modal loops runs. Dragging the caption or sizing the window
// (WM_ENTERSIZEMOVE ... WM_EXITSIZEMOVE) and an open menu, the system menu among them
// (WM_ENTERMENULOOP ... WM_EXITMENULOOP), each run a message loop of the system's inside the
// dispatch of the message that began them, which returns only when they end: a loop that
// dispatched on its own stack would stand still meanwhile.
//
// The loop's fiber hands each dispatch to the pump's fiber (Dispatch), which switches back
// when the message is handled, or as soon as a modal loop begins on it. While that modal loop
// runs, the loop's waits are spent in it (WaitInModalLoop): a timer at the wait's end brings
// the loop back, and the modal loop goes on at the loop's next wait. A modal loop begun on the
// loop's own fiber (by a message sent to the window while the loop waits) holds the loop as
// before. Without fibers (none to be had), messages are dispatched on the loop's stack.

// clang-format off
#include <windows.h>
// clang-format on

class MessagePump {
public:
    // `dispatchOne` handles at most one queued message, on whichever fiber calls it.
    using DispatchOne = void (*)(void* context);
    MessagePump(DispatchOne dispatchOne, void* context)
        : dispatchOne_(dispatchOne), context_(context) {}
    ~MessagePump() { Stop(); }
    MessagePump(const MessagePump&) = delete;
    MessagePump& operator=(const MessagePump&) = delete;

    // Makes the fibers, from the thread that runs the loop; false (and dispatching on the
    // loop's stack) when the system gives none.
    bool Start();
    // Ends the pump's fiber, from the loop's; a modal loop it holds is abandoned.
    void Stop();

    // Handles at most one queued message; returns at once when a modal loop runs.
    void Dispatch();
    // Whether a modal loop runs on the pump's fiber, to be served by WaitInModalLoop.
    bool InModalLoop() const { return modalDepth_ > 0; }
    // Lets the modal loop run for `milliseconds` (window: the loop's timer's), then returns.
    void WaitInModalLoop(HWND window, DWORD milliseconds);
    // The pump's part of the window's messages: true when `message` was the pump's own.
    bool Handle(HWND window, UINT message, WPARAM wp);

private:
    static constexpr UINT_PTR WakeTimer = 0x504D;
    static void CALLBACK PumpFiber(void* pump);
    bool OnPumpFiber() const { return onPump_; }
    void SwitchTo(bool pump) {
        onPump_ = pump;
        SwitchToFiber(pump ? pumpFiber_ : loopFiber_);
    }

    DispatchOne dispatchOne_;
    void* context_;
    void* loopFiber_ = nullptr;
    void* pumpFiber_ = nullptr;
    bool convertedThread_ = false;
    bool onPump_ = false;  // which of the two runs now
    int modalDepth_ = 0;   // modal loops running on the pump's fiber
};
