#include "app/toolkit.h"

#include <algorithm>
#include <utility>

#include "app/layout.h"

static_assert(kSliderCount <= 32, "Toolkit::slidersMade_ has a bit for each slider");

bool Toolkit::Initialise() {
    if (stage_ != Stage::kDown) return OutOfOrder("Initialise");
    if (!BackendInitialise()) return false;
    stage_ = Stage::kInitialised;
    return true;
}

bool Toolkit::InitialiseAccelerated() {
    if (stage_ != Stage::kInitialised) return OutOfOrder("InitialiseAccelerated");
    if (!BackendInitialiseAccelerated()) return false;
    stage_ = Stage::kAccelerated;
    return true;
}

bool Toolkit::OpenWindow(int32_t width, int32_t height, const std::string& caption) {
    if (stage_ != Stage::kAccelerated) return OutOfOrder("OpenWindow");
    if (width <= 0 || height <= 0) return Fail(ToolkitFailure::kOpenWindow);
    if (!BackendOpenWindow(width, height, caption)) return false;
    stage_ = Stage::kWindowOpen;
    clientWidth_ = width, clientHeight_ = height;
    return true;
}

DrawSurface* Toolkit::CreateCanvas(Rect where) {
    if (stage_ != Stage::kWindowOpen) {
        OutOfOrder("CreateCanvas");
        return nullptr;
    }
    if (canvasMade_ || !InClientArea(where)) {
        Fail(ToolkitFailure::kCreateCanvas);
        return nullptr;
    }
    DrawSurface* canvas = BackendCreateCanvas(where);
    canvasMade_ = canvas != nullptr;
    return canvas;
}

bool Toolkit::CreateSlider(int32_t number, Rect where, int32_t minimum, int32_t maximum) {
    if (stage_ != Stage::kWindowOpen) return OutOfOrder("CreateSlider");
    if (number < 1 || number > kSliderCount || HasSlider(number) || !InClientArea(where) ||
        minimum > maximum)
        return Fail(ToolkitFailure::kCreateSlider, std::to_string(number));
    if (!BackendCreateSlider(number, where, minimum, maximum)) return false;
    slidersMade_ |= 1u << (number - 1);
    return true;
}

Event Toolkit::PollEvent() {
    return stage_ == Stage::kWindowOpen ? BackendPollEvent() : Event{};
}

int32_t Toolkit::SliderPosition(int32_t number) {
    return HasSlider(number) ? BackendSliderPosition(number) : 0;
}

void Toolkit::SetWindowTitle(const std::string& text) {
    if (stage_ == Stage::kWindowOpen) BackendSetWindowTitle(text);
}

bool Toolkit::EscapeHeld() {
    return stage_ != Stage::kDown && BackendEscapeHeld();
}

void Toolkit::Sleep(int32_t milliseconds) {
    BackendSleep(std::max(milliseconds, 0));
}

void Toolkit::ShutDown() {
    BackendShutDown();
    stage_ = Stage::kDown;
    clientWidth_ = clientHeight_ = 0;
    canvasMade_ = false;
    slidersMade_ = 0;
}

bool Toolkit::Fail(ToolkitFailure failure, std::string detail) {
    failure_ = failure;
    failureDetail_ = std::move(detail);
    return false;
}

bool Toolkit::OutOfOrder(const char* operation) {
    return Fail(ToolkitFailure::kOutOfOrder, operation);
}

bool Toolkit::InClientArea(const Rect& where) const {
    return where.width > 0 && where.height > 0 && where.x >= 0 && where.y >= 0 &&
           where.x <= clientWidth_ - where.width && where.y <= clientHeight_ - where.height;
}

bool Toolkit::HasSlider(int32_t number) const {
    return number >= 1 && number <= kSliderCount && (slidersMade_ >> (number - 1) & 1u) != 0;
}
