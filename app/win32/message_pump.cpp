#include "app/win32/message_pump.h"

namespace {

// GCC takes the TEB read of GetCurrentFiber for an access past an empty array.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
void* CurrentFiber() {
    return GetCurrentFiber();
}
#pragma GCC diagnostic pop

}  // namespace

bool MessagePump::Start() {
    if (pumpFiber_ != nullptr) return true;
    if (IsThreadAFiber()) {
        loopFiber_ = CurrentFiber();
    } else {
        loopFiber_ = ConvertThreadToFiber(nullptr);
        convertedThread_ = loopFiber_ != nullptr;
    }
    // The default stack size: the program's own, which the window procedures run on today.
    if (loopFiber_ != nullptr) pumpFiber_ = CreateFiber(0, PumpFiber, this);
    if (pumpFiber_ == nullptr) Stop();
    return pumpFiber_ != nullptr;
}

void MessagePump::Stop() {
    if (pumpFiber_ != nullptr && !OnPumpFiber()) DeleteFiber(pumpFiber_);
    pumpFiber_ = nullptr;
    if (convertedThread_) ConvertFiberToThread();
    convertedThread_ = false;
    loopFiber_ = nullptr;
    onPump_ = false;
    modalDepth_ = 0;
}

void CALLBACK MessagePump::PumpFiber(void* pump) {
    auto* self = static_cast<MessagePump*>(pump);
    for (;;) {
        self->dispatchOne_(self->context_);
        self->SwitchTo(false);
    }
}

void MessagePump::Dispatch() {
    if (pumpFiber_ == nullptr) {
        dispatchOne_(context_);
    } else if (modalDepth_ == 0 && !OnPumpFiber()) {
        SwitchTo(true);
    }
}

void MessagePump::WaitInModalLoop(HWND window, DWORD milliseconds) {
    if (modalDepth_ == 0 || OnPumpFiber()) return;
    SetTimer(window, WakeTimer, milliseconds, nullptr);
    SwitchTo(true);  // back at the timer, or when the modal loop ends
    KillTimer(window, WakeTimer);
}

bool MessagePump::Handle(HWND window, UINT message, WPARAM wp) {
    switch (message) {
        case WM_ENTERSIZEMOVE:
        case WM_ENTERMENULOOP:
            if (!OnPumpFiber()) return false;
            ++modalDepth_;
            SwitchTo(false);  // the loop goes on; the modal loop starts at its wait
            return false;     // the system's handling too
        case WM_EXITSIZEMOVE:
        case WM_EXITMENULOOP:
            if (!OnPumpFiber() || modalDepth_ == 0) return false;
            --modalDepth_;
            return false;
        case WM_TIMER:
            if (wp != WakeTimer) return false;
            KillTimer(window, WakeTimer);
            if (OnPumpFiber()) SwitchTo(false);
            return true;
        default:
            return false;
    }
}
